// One search on the search screen over 50 loopback sources (each on its own address of a second
// demo site) whose answers are spread evenly over 2 seconds. Reports, per round:
//   - how many frames after the first non-empty answer its section is on screen (goal: the next
//     frame) and how long that took;
//   - the event loop's longest stall while the sections arrive (goal: under 16 ms), and the longest
//     frame (synchronising, rendering and swapping on the render thread).
// Run under a display: xvfb-run -a build/bench/ui/bench_search [--sources N] [--spread MS] [--rounds N]

#include "common/bench_util.h"
#include "first_frame_watch.h"
#include "ui_bench_app.h"

#include "support/app_window.h"
#include "support/demo_site.h"
#include "support/test_env.h"
#include "support/ui_support.h"

#include "core/runtime/controller_registry.h"
#include "core/runtime/router.h"
#include "core/store/f_strorage.h"
#include "features/home/home_controller.h"
#include "features/search/search_list_view_controller.h"
#include "features/search/search_main_controller.h"
#include "features/setting/setting_box.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QTest>

#include <algorithm>
#include <cstdio>

using bench::intOption;
using bench::median;

int main(int argc, char **argv) {
    UiBenchApp app(argc, argv);
    const QStringList args = app.arguments();
    const int count = std::clamp(intOption(args, "--sources", 50), 1, 200);
    const int spreadMs = intOption(args, "--spread", 2000);
    const int rounds = intOption(args, "--rounds", 3);

    DemoSite::shared().useAsDeployment();
    TestEnv env;
    ui::skipWelcome();

    // The 50 sources: one address each, answering after n * spread / count ms.
    QProcess site;
    const QString base = bench::startDemoSiteOnHosts(site, QStringLiteral(MIVO_DEMO_SITE_BIN), count);
    if (base.isEmpty()) return 1;
    QList<VideoHostSource> sources;
    for (int n = 0; n < count; ++n) {
        VideoHostSource s;
        s.name = QStringLiteral("源 %1").arg(n + 1);
        s.api = bench::onHost(base, n, count) + QStringLiteral("/vod/delay%1-%2/api.php/provide/vod").arg(n * spreadMs / count).arg(n);
        sources << s;
    }
    auto *home = getOrPutController<HomeController>();
    home->setSources(sources);
    home->saveSources();

    QQmlApplicationEngine engine;
    QQuickWindow *window = ui::openApp(engine, QSize(1280, 720));
    if (!window) return 1;
    if (!waitUntil([&] { return ui::shown(ui::find(window, "classMainView")); }, 15000)) return 1;
    Router::instance()->push(QStringLiteral("/search-main"), {{QStringLiteral("isPush"), true}});
    if (!waitUntil([&] { return ui::shown(ui::find(window, "searchMainView")); }, 15000)) return 1;
    auto *main = getOrPutController<SearchMainController>();

    FirstFrameWatch watch(window, QStringLiteral("section_0"));

    std::printf("one search over %d sources answering within %d ms (%s)\n", count, spreadMs, qPrintable(base));
    std::printf("%-8s %10s %14s %14s %14s %10s\n", "round", "frames", "answer->shown", "max stall ms", "max frame ms", "sections");
    std::vector<double> shownMs, stalls, gaps, frameCounts;
    for (int r = 0; r <= rounds; ++r) {
        main->setSearchWord(QString());
        QTest::qWait(200);
        watch.reset();
        bench::StallMeter meter;
        meter.start();
        main->setSearchWord(QStringLiteral("长夜"));
        auto *c = getOrPutController<SearchListViewController>();
        QObject::connect(c, &SearchListViewController::resultSourcesChanged, c, [&] { watch.mark(); });
        const QString done = QStringLiteral("%1/%1 ").arg(count);
        if (!waitUntil([&] { return c->statusLine().startsWith(done) && watch.done(); }, spreadMs + 15000)) {
            std::fprintf(stderr, "the search did not finish: %s\n", qPrintable(c->statusLine()));
            return 1;
        }
        QTest::qWait(100); // the last section's frame
        meter.stop();
        const double shown = watch.ms();
        const int frameCount = watch.frames();
        std::printf("%-8s %10d %11.1f ms %14.1f %14.1f %10lld\n", r == 0 ? "warm-up" : qPrintable(QString::number(r)), frameCount, shown,
                    meter.longestMs(), watch.longestFrameMs(), qlonglong(c->resultSources().size()));
        if (r == 0) continue;
        shownMs.push_back(shown);
        frameCounts.push_back(frameCount);
        stalls.push_back(meter.longestMs());
        gaps.push_back(watch.longestFrameMs());
    }
    std::printf("median   first section %.0f frame(s) / %.1f ms after its answer (goal: 1 frame)   max stall %.1f ms   longest frame %.1f ms\n",
                median(frameCounts), median(shownMs), median(stalls), median(gaps));
    site.kill();
    site.waitForFinished(3000);
    return 0;
}
