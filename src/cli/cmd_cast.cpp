// mivo-cli cast ...: the casting panel's search and cast without a window.

#include "cli/cli.h"

#include "core/dlna/dlna_control_point.h"
#include "core/proxy/local_serve.h"
#include "core/runtime/async.h"
#include "features/casting/dlna_controller.h"

#include <QDeadlineTimer>
#include <QSet>
#include <QSocketNotifier>

#include <cstdio>

namespace {

// Only 1 to 3600 is accepted; "0", "-5" or "ten" end with a usage error.
int parseSeconds(const QString &text) {
    bool ok = false;
    const int seconds = text.toInt(&ok);
    if (!ok || seconds < 1 || seconds > 3600) throw CliError(QStringLiteral("--seconds takes a whole number from 1 to 3600"));
    return seconds;
}

// A failure the user reads as it stands (one line on standard error), exit status 1.
int failWith(const QString &line) {
    // Standard output is flushed first, so any JSON already printed appears before the error line
    // when both streams share a terminal.
    std::fflush(stdout);
    std::fputs((line + u'\n').toUtf8().constData(), stderr);
    std::fflush(stderr);
    return 1;
}

// Both subcommands search through a control point made this way; a search that cannot start ends
// the command with an error.
std::unique_ptr<DlnaControlPoint> startSearch() {
    std::unique_ptr<DlnaControlPoint> cp = createGupnpControlPoint();
    if (!cp->startSearch()) throw CliError(QStringLiteral("搜索失败~"));
    return cp;
}

QCoro::Task<int> devices(CliArgs &args) {
    const int seconds = parseSeconds(args.option(QStringLiteral("seconds"), QStringLiteral("10")));
    const std::unique_ptr<DlnaControlPoint> cp = startSearch();
    // A device is printed once, on the first change that lists it, even though every change
    // reports the whole device list again.
    QSet<QString> printed;
    // The connection's context is the control point, so the connection ends when cp is destroyed
    // and the lambda never outlives the locals it captures by reference.
    QObject::connect(cp.get(), &DlnaControlPoint::devicesChanged, cp.get(), [&] {
        for (const DlnaDevice &d : cp->devices()) {
            if (printed.contains(d.udn)) continue;
            printed.insert(d.udn);
            cli::printLine(d.toJson());
        }
    });
    // Devices are printed as they appear during this wait; the command always waits the full
    // period.
    co_await delay(std::chrono::seconds(seconds));
    cp->stopSearch();
    co_return 0;
}

QCoro::Task<int> play(CliArgs &args) {
    const QString to = args.option(QStringLiteral("to"));
    const bool live = args.flag(QStringLiteral("live"));
    const QString title = args.option(QStringLiteral("title"));
    const int seconds = parseSeconds(args.option(QStringLiteral("seconds"), QStringLiteral("10")));
    // The URL is at index 1 because index 0 is the word "play"; options are taken first so they no
    // longer shift the words.
    const QString url = args.at(1, QStringLiteral("URL"));
    if (to.isEmpty()) throw CliError(QStringLiteral("cast play needs --to NAME|UDN"));
    // Caught from the start: a signal while the cast is under way still ends the run cleanly.
    const std::unique_ptr<QSocketNotifier> terminated = cli::catchTermination();
    cli::ensureHome();

    const std::unique_ptr<DlnaControlPoint> cp = startSearch();
    auto find = [&]() -> std::optional<DlnaDevice> {
        for (const DlnaDevice &d : cp->devices())
            if (d.friendlyName == to || d.udn == to) return d;
        return std::nullopt;
    };
    const QDeadlineTimer deadline(std::chrono::seconds{seconds});
    std::optional<DlnaDevice> device = find();
    while (!device && !deadline.hasExpired()) {
        // Waits for the next device change, but no longer than what is left of the deadline; the
        // floor of 1 ms keeps the wait finite and non-zero as the deadline runs out. With
        // --seconds 10, a device found after 3 s ends the loop at once.
        co_await nextSignal(cp.get(), &DlnaControlPoint::devicesChanged,
                            std::chrono::milliseconds(qMax<qint64>(1, deadline.remainingTime())));
        device = find();
    }
    // The search stops whether or not the renderer was found.
    cp->stopSearch();
    if (!device) co_return failWith(QStringLiteral("未找到设备：") + to);

    const DlnaCastOutcome outcome = co_await DLNAController::castVideo(*cp, *device, url, live, title);
    if (outcome.kind == DlnaCastOutcome::NotCastable) co_return failWith(QStringLiteral("该设备不支持投屏"));
    if (outcome.kind == DlnaCastOutcome::Failed) co_return failWith(QStringLiteral("投屏失败：") + outcome.reason);

    Json line = Json::object();
    line["device"] = json::str(device->friendlyName);
    line["udn"] = json::str(device->udn);
    line["uri"] = json::str(outcome.uri);
    cli::printLine(line);
    // Without the proxy, the command returns as soon as the result line is printed.
    if (outcome.viaProxy) {
        // The renderer fetches the playlist from us: keep serving until told to stop.
        co_await nextSignal(terminated.get(), &QSocketNotifier::activated);
        // The local server is closed only after SIGINT or SIGTERM, since the renderer may keep
        // fetching until then.
        co_await LocalServe::instance().closeADFilterLocalServe();
    }
    co_return 0;
}

QCoro::Task<int> cast(CliArgs &args) {
    const QString sub = args.at(0, QStringLiteral("subcommand (devices, play)"));
    if (sub == QLatin1String("devices")) co_return co_await devices(args);
    if (sub == QLatin1String("play")) co_return co_await play(args);
    throw CliError(QStringLiteral("unknown cast subcommand \"%1\"").arg(sub));
}

const CliRegistration registration(
    QStringLiteral("cast"),
    QStringLiteral("  cast devices [--seconds N]        search the network for N seconds (10), one JSON line per device\n"
                   "  cast play URL --to NAME|UDN [--live] [--title T] [--seconds N]\n"
                   "                                    cast URL to that renderer as the app does (through the ad\n"
                   "                                    filter unless --live); serves it until SIGINT or SIGTERM"),
    cast);

} // namespace
