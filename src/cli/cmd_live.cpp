// mivo-cli live ...: live channel lists and the user's live sources.

#include "cli/cli.h"

#include "core/net/http.h"
#include "core/runtime/controller_registry.h"
#include "features/live/live_controller.h"
#include "features/setting/setting_controller.h"

#include "core/runtime/async.h"
#include <QFile>
#include <QUrl>

namespace {

// Each element's own toJson is used, keeping the list's order.
Json groupsJson(const QList<LiveGroup> &groups) {
    Json arr = Json::array();
    for (const LiveGroup &g : groups) arr.push_back(g.toJson());
    return arr;
}

Json sourcesJson(const QList<LiveSource> &list) {
    Json arr = Json::array();
    for (const LiveSource &s : list) arr.push_back(s.toJson());
    return arr;
}

// The body is requested as raw bytes so readList returns web and file content in the same form.
HttpOptions bodyOnly() {
    HttpOptions options;
    options.responseType = HttpResponseType::bytes;
    return options;
}

bool isWebAddress(const QString &text) {
    const QString scheme = QUrl(text).scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// The list text of a file or of an http(s) address, as bytes.
QCoro::Task<QByteArray> readList(const QString &where) {
    if (isWebAddress(where)) {
        const HttpResult result = co_await Http::share().get(where, false, bodyOnly());
        if (!result.response) {
            // When result.error is absent, the message ends right after the colon.
            throw CliError(QStringLiteral("cannot fetch %1: %2").arg(where, result.error ? result.error->message : QString()));
        }
        co_return result.response->body;
    }
    // Any text that is not an http(s) address is opened as a local path, and the open error comes
    // from QFile's errorString.
    QFile f(where);
    if (!f.open(QIODevice::ReadOnly)) throw CliError(QStringLiteral("cannot read %1: %2").arg(where, f.errorString()));
    co_return f.readAll();
}

int checkedIndex(const QString &text, const QString &what, qsizetype count) {
    const int i = cli::parseIndex(text, what);
    // This adds the upper bound to parseIndex: an index equal to count or above throws, as in FROM
    // 3 with 3 sources giving "FROM 3 is outside the list of 3 live sources".
    if (i >= count) throw CliError(QStringLiteral("%1 %2 is outside the list of %3 live sources").arg(what).arg(i).arg(count));
    return i;
}

// The live source list without the controller's start-up load (no network access).
struct SourceList {
    // The controller is a plain member and is not put in the registry, so it lives only until the
    // branch that made it ends.
    LiveController controller;
    // getSource fills the list right after construction, and operator-> lets list->x() reach the
    // controller directly.
    SourceList() { controller.getSource(); }
    LiveController *operator->() { return &controller; }
};

QCoro::Task<int> live(CliArgs &args) {
    cli::ensureHome();
    const QString sub = args.at(0, QStringLiteral("subcommand (parse, sources, add, add-file, move, delete, current, channels)"));
    if (sub == QLatin1String("parse")) {
        const QByteArray text = co_await readList(args.at(1, QStringLiteral("FILE or URL")));
        // groupEntries is called through the class on the parsed bytes, so parse touches neither
        // the sources nor any controller's state.
        cli::print(groupsJson(LiveController::groupEntries(parseLiveM3U8(QByteArrayView(text)))));
    } else if (sub == QLatin1String("sources")) {
        SourceList list;
        cli::print(sourcesJson(list->liveSourceList()));
    } else if (sub == QLatin1String("add")) {
        const bool first = args.flag(QStringLiteral("first"));
        const QString name = args.at(1, QStringLiteral("NAME"));
        const QString url = args.at(2, QStringLiteral("URL"));
        // The address is checked before the list is loaded, so a rejected URL leaves the sources
        // untouched; add-file makes no such check.
        if (!isWebAddress(url)) throw CliError(QStringLiteral("URL must be an http or https address: %1").arg(url));
        SourceList list;
        list->addSource(name, url, first);
        cli::print(sourcesJson(list->liveSourceList()));
    } else if (sub == QLatin1String("add-file")) {
        const QString path = args.at(1, QStringLiteral("PATH"));
        SourceList list;
        // A false result from addLocalFile is reported as a file that could not be read as UTF-8.
        if (!list->addLocalFile(path)) throw CliError(QStringLiteral("cannot read %1 as UTF-8 text").arg(path));
        cli::print(sourcesJson(list->liveSourceList()));
    } else if (sub == QLatin1String("move")) {
        SourceList list;
        // FROM and TO are both bounded by the count taken before the move, so each must lie in [0,
        // count).
        const qsizetype count = list->liveSourceList().size();
        const int from = checkedIndex(args.at(1, QStringLiteral("FROM")), QStringLiteral("FROM"), count);
        const int to = checkedIndex(args.at(2, QStringLiteral("TO")), QStringLiteral("TO"), count);
        list->moveItem(from, to);
        cli::print(sourcesJson(list->liveSourceList()));
    } else if (sub == QLatin1String("delete")) {
        SourceList list;
        list->deleteItem(checkedIndex(args.at(1, QStringLiteral("INDEX")), QStringLiteral("INDEX"), list->liveSourceList().size()));
        cli::print(sourcesJson(list->liveSourceList()));
    } else if (sub == QLatin1String("current")) {
        // With no INDEX nothing is changed and only the current source is printed.
        if (args.size() > 1) {
            SourceList list;
            const int i = checkedIndex(args.at(1, QStringLiteral("INDEX")), QStringLiteral("INDEX"), list->liveSourceList().size());
            // What the live screen's choice does, minus the reload: no live screen runs here.
            SettingUpdate update;
            // A copy of the chosen entry becomes currentLiveSource through the static
            // updateSetting.
            update.currentLiveSource = list->liveSourceList()[i];
            SettingController::updateSetting(update);
        }
        // The value is read back from the registered SettingController, so the output shows the
        // stored setting after any change.
        cli::print(getOrPutController<SettingController>()->setModel().currentLiveSource.toJson());
    } else if (sub == QLatin1String("channels")) {
        // The registered controller loads the current source's channels from its init hook.
        LiveController *c = getOrPutController<LiveController>();
        while (c->loadState() == LoadStateEnum::loading) co_await nextSignal(static_cast<FBaseController *>(c), &FBaseController::loadStateChanged);
        // Reached once loadState has left loading (the wait follows loadStateChanged, not a
        // timer); an error state throws with the current source's url, and any other state prints
        // the groups.
        if (c->loadState() == LoadStateEnum::error)
            throw CliError(QStringLiteral("资源获取失败: %1").arg(LiveController::currentSource().url));
        // Groups come from the registered controller that did the load, not from a SourceList.
        cli::print(groupsJson(c->showGroupList()));
    } else {
        throw CliError(QStringLiteral("unknown subcommand \"live %1\"").arg(sub));
    }
    co_return 0;
}

// The help lines list each live subcommand with its arguments.
const CliRegistration registration(
    QStringLiteral("live"),
    QStringLiteral("  live parse FILE|URL               parse a channel list, print its groups\n"
                   "  live sources                      the live sources\n"
                   "  live add NAME URL [--first]       add a network live source (at the front with --first)\n"
                   "  live add-file PATH                add a local file as a live source named after the file\n"
                   "  live move FROM TO                 move the live source at FROM to TO\n"
                   "  live delete INDEX                 delete the live source at INDEX\n"
                   "  live current [INDEX]              print (or choose) the current live source\n"
                   "  live channels                     load the current live source, print its groups"),
    live);

} // namespace
