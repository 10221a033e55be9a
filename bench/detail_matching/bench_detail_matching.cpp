// The detail page's matching: a video of source a opened with 50 displayed sources, each on its own
// loopback host of the demo site and answering a's search after its own delay, spread evenly over
// 2 seconds. Reports the event loop's longest stall from opening the page until every source has
// answered (goal: under 16 ms), split into the detail's load (until the record is shown) and the
// matching after it, the time until all lines are in (goal: the slowest answer plus a little) and
// the number of lines accepted.
//
//   bench_detail_matching [--sources N] [--hosts N] [--spread-ms MS] [--rounds N] [--vod-id ID]

#include "common/bench_util.h"

#include "app/records/record_types.h"
#include "catalogue/api.h"
#include "core/player/mpv_engine.h"
#include "core/runtime/controller_registry.h"
#include "core/runtime/deployment.h"
#include "core/store/f_strorage.h"
#include "features/home/home_controller.h"
#include "features/video_detail/video_detail_controller.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using bench::intOption;
using bench::median;

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int count = std::max(1, intOption(args, "--sources", 50));
    const int hosts = std::clamp(intOption(args, "--hosts", 50), 1, 200);
    const int spreadMs = intOption(args, "--spread-ms", 2000);
    const int rounds = intOption(args, "--rounds", 3);
    const QString vodId = QString::number(intOption(args, "--vod-id", 1061)); // 繁花似锦, a series

    QProcess site;
    const QString base = bench::startDemoSiteOnHosts(site, QStringLiteral(MIVO_DEMO_SITE_BIN), hosts);
    if (base.isEmpty()) return 1;
    Deployment::initialise();
    registerRecordTypes();
    QTemporaryDir data;
    FDatabase::instance().setDefaultDirectory(data.path());
    MpvEngine::setOutputs("null", "null");

    QList<VideoHostSource> sources;
    for (int n = 0; n < count; ++n) {
        VideoHostSource s;
        s.name = QStringLiteral("源 %1").arg(n);
        const QString host = bench::onHost(base, n, hosts);
        const int delayMs = count > 1 ? spreadMs * n / (count - 1) : 0;
        s.api = host + QStringLiteral("/vod/delay%1-%2/api.php/provide/vod").arg(delayMs).arg(n);
        sources << s;
    }
    auto *home = getOrPutController<HomeController>();
    home->setSources(sources);
    home->saveSources();
    VideoHostSource a;
    a.name = QStringLiteral("演示影院");
    a.api = base + QStringLiteral("/vod/a/api.php/provide/vod");
    const auto detail = QCoro::waitFor(API::getDetailData(vodId, a));
    if (!detail) return 1;

    std::printf("matching \"%s\" over %d sources on %d hosts, answers spread over %d ms (%s)\n", qPrintable(detail->vod_name), count,
                hosts, spreadMs, qPrintable(base));
    std::printf("%-8s %14s %14s %16s %18s %8s\n", "round", "all lines ms", "max stall ms", "stall: load ms", "stall: matching ms",
                "lines");
    std::vector<double> completes, stalls, loadStalls, matchStalls;
    auto &registry = ControllerRegistry::instance();
    for (int r = 0; r <= rounds; ++r) {
        registry.remove<VideoDetailController>();
        auto *c = new VideoDetailController(a, vodId);
        QElapsedTimer clock;
        bench::StallMeter loadMeter, matchMeter;
        QEventLoop loop;
        QObject::connect(c, &VideoDetailController::matchFinished, &loop, &QEventLoop::quit);
        // The record is shown and the searches have just gone out: the matching part starts.
        QObject::connect(c, &VideoDetailController::detailChanged, &loop, [&] {
            loadMeter.stop();
            matchMeter.start();
        });
        loadMeter.start();
        clock.start();
        registry.put(c);
        loop.exec();
        const double complete = clock.nsecsElapsed() / 1e6;
        matchMeter.stop();
        const double longest = std::max(loadMeter.longestMs(), matchMeter.longestMs());
        std::printf("%-8s %14.1f %14.1f %16.1f %18.1f %8d\n", r == 0 ? "warm-up" : qPrintable(QString::number(r)), complete, longest,
                    loadMeter.longestMs(), matchMeter.longestMs(), c->sourceList()->rowCount());
        if (r == 0) continue;
        completes.push_back(complete);
        stalls.push_back(longest);
        loadStalls.push_back(loadMeter.longestMs());
        matchStalls.push_back(matchMeter.longestMs());
    }
    registry.removeAll();
    std::printf("median   all lines in %.0f ms (slowest answer %d ms)   max stall %.1f ms (goal < 16): load %.1f, matching %.1f\n",
                median(completes), spreadMs, median(stalls), median(loadStalls), median(matchStalls));
    site.kill();
    site.waitForFinished(3000);
    return 0;
}
