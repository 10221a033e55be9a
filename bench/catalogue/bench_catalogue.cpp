// Searching 50 sources at once, each answering after a fixed delay (the demo site's
// /vod/delay{MS}-{N} sources on loopback), the way the search screen does: one request per source,
// all started together, each answer decoded on the UI thread as it arrives.
//
// Prints, per round and as the median over the rounds:
//   - wall time until the last answer, as a ratio to the delay (goal ≤ 1.1);
//   - time until the first answer, minus the delay (goal ≤ 10 ms);
//   - the longest gap between two ticks of a 1 ms timer meanwhile, i.e. the longest stall of the
//     event loop (goal < 16 ms).
//
// usage: bench_catalogue [--sources 50] [--delay-ms 200] [--rounds 5]

#include "catalogue/api.h"
#include "common/bench_util.h"
#include "core/runtime/deployment.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace std::chrono_literals;

namespace {

using bench::median;
using bench::intOption;

struct Round {
    double lastMs = 0;
    double firstMs = 0;
    double longestStallMs = 0;
    int answered = 0;
};

QCoro::Task<void> searchOne(VideoHostSource source, QElapsedTimer *clock, Round *round) {
    HttpOptions options;
    options.sendTimeout = 10s;
    options.receiveTimeout = 10s;
    const auto result = co_await API::getSearchData(QStringLiteral("长夜"), 1, source, options);
    const double at = clock->nsecsElapsed() / 1e6;
    if (result && !result->list.isEmpty()) ++round->answered;
    if (round->firstMs == 0) round->firstMs = at;
    round->lastMs = std::max(round->lastMs, at);
}

QCoro::Task<Round> searchAll(QList<VideoHostSource> sources) {
    Round round;
    QElapsedTimer clock;
    bench::StallMeter stalls;
    stalls.start();
    clock.start();
    std::vector<QCoro::Task<void>> running;
    for (const auto &s : sources) running.push_back(searchOne(s, &clock, &round));
    for (auto &t : running) co_await t;
    stalls.stop();
    round.longestStallMs = stalls.longestMs();
    co_return round;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int count = intOption(args, "--sources", 50);
    const int delayMs = intOption(args, "--delay-ms", 200);
    const int rounds = intOption(args, "--rounds", 5);
    // Real sources live on different hosts; the HTTP stack keeps at most six connections per host,
    // so each source gets its own loopback address (127.0.0.2, ...) unless --one-host is given.
    const bool oneHost = args.contains("--one-host");

    QProcess site;
    QStringList siteArgs;
    if (!oneHost)
        for (int n = 0; n < count; ++n) siteArgs << "--also-on" << QStringLiteral("127.0.0.%1").arg(2 + n);
    const QString base = bench::startDemoSite(site, QStringLiteral(MIVO_DEMO_SITE_BIN), siteArgs);
    if (base.isEmpty()) return 1;
    Deployment::initialise();

    QList<VideoHostSource> sources;
    for (int n = 0; n < count; ++n) {
        VideoHostSource s;
        s.name = QStringLiteral("delay %1").arg(n);
        QString host = base;
        if (!oneHost) host.replace("127.0.0.1", QStringLiteral("127.0.0.%1").arg(2 + n));
        s.api = QStringLiteral("%1/vod/delay%2-%3/api.php/provide/vod").arg(host).arg(delayMs).arg(n);
        sources.append(s);
    }

    std::printf("search over %d sources, each answering after %d ms (%s)\n", count, delayMs, qPrintable(base));
    std::printf("%-8s %10s %12s %14s %14s %9s\n", "round", "last ms", "last/delay", "first-delay ms", "max stall ms", "answered");
    std::vector<double> ratios, firsts, stalls;
    // Round 0 warms up (first connections); it is printed but not counted.
    for (int r = 0; r <= rounds; ++r) {
        const Round round = QCoro::waitFor(searchAll(sources));
        const double ratio = round.lastMs / delayMs;
        std::printf("%-8s %10.1f %12.2f %14.1f %14.1f %6d/%d\n", r == 0 ? "warm-up" : qPrintable(QString::number(r)),
                    round.lastMs, ratio, round.firstMs - delayMs, round.longestStallMs, round.answered, count);
        if (r == 0) continue;
        ratios.push_back(ratio);
        firsts.push_back(round.firstMs - delayMs);
        stalls.push_back(round.longestStallMs);
    }
    std::printf("median   last/delay %.2f (goal <= 1.1)   first-delay %.1f ms (goal <= 10)   max stall %.1f ms (goal < 16)\n",
                median(ratios), median(firsts), median(stalls));
    site.kill();
    site.waitForFinished(3000);
    return 0;
}
