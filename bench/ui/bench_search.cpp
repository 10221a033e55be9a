// One search on the search screen over 50 loopback sources (each on its own address of a second
// demo site) whose answers are spread evenly over 2 seconds. Reports, per round:
//   - how many frames after the first non-empty answer its section is on screen (goal: the next
//     frame) and how long that took;
//   - the event loop's longest stall while the sections arrive (goal: under 16 ms), and the longest
//     frame (synchronising, rendering and swapping on the render thread).
// Run under a display: xvfb-run -a build/bench/ui/bench_search [--sources N] [--spread MS] [--rounds N]

#include "common/bench_util.h"

#include "support/demo_site.h"
#include "support/test_env.h"
#include "support/ui_support.h"

#include "app/app_loader.h"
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
#include <atomic>
#include <cstdio>

using bench::intOption;
using bench::median;

int main(int argc, char **argv) {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QQuickWindow::setTextRenderType(QQuickWindow::NativeTextRendering);
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(MIVO_VERSION));
    const QStringList args = app.arguments();
    const int count = std::clamp(intOption(args, "--sources", 50), 1, 200);
    const int spreadMs = intOption(args, "--spread", 2000);
    const int rounds = intOption(args, "--rounds", 3);

    DemoSite::shared().useAsDeployment();
    TestEnv env;
    FStrorage::settingBox().put("welcome", json::str(QCoreApplication::applicationVersion()));

    // The 50 sources: one address each, answering after n * spread / count ms.
    QProcess site;
    QStringList siteArgs;
    for (int n = 0; n < count; ++n) siteArgs << "--also-on" << QStringLiteral("127.0.1.%1").arg(1 + n);
    const QString base = bench::startDemoSite(site, QStringLiteral(MIVO_DEMO_SITE_BIN), siteArgs);
    if (base.isEmpty()) return 1;
    QList<VideoHostSource> sources;
    for (int n = 0; n < count; ++n) {
        VideoHostSource s;
        s.name = QStringLiteral("源 %1").arg(n + 1);
        QString host = base;
        host.replace(QStringLiteral("127.0.0.1"), QStringLiteral("127.0.1.%1").arg(1 + n));
        s.api = host + QStringLiteral("/vod/delay%1-%2/api.php/provide/vod").arg(n * spreadMs / count).arg(n);
        sources << s;
    }
    auto *home = getOrPutController<HomeController>();
    home->setSources(sources);
    home->saveSources();

    QQmlApplicationEngine engine;
    QQuickWindow *window = AppLoader::load(engine);
    if (!window) return 1;
    window->resize(1280, 720);
    QTest::qWaitForWindowExposed(window);
    if (!waitUntil([&] { return ui::shown(ui::find(window, "classMainView")); }, 15000)) return 1;
    Router::instance()->push(QStringLiteral("/search-main"), {{QStringLiteral("isPush"), true}});
    if (!waitUntil([&] { return ui::shown(ui::find(window, "searchMainView")); }, 15000)) return 1;
    auto *main = getOrPutController<SearchMainController>();

    // Qt's threaded render loop: frames are synchronised and swapped on the render thread. The
    // GUI thread is blocked while a frame synchronises, so the scene can be read there: the first
    // synchronisation that finds the section is the frame that shows it.
    QElapsedTimer clock;
    clock.start();
    std::atomic<bool> measuring = false;
    std::atomic<int> syncs = 0, answerSync = -1, shownSync = -1;
    std::atomic<qint64> frameStart = 0, longestGap = 0, answerAt = -1, sectionAt = -1;
    QObject::connect(window, &QQuickWindow::beforeSynchronizing, window, [&] { frameStart = clock.nsecsElapsed(); }, Qt::DirectConnection);
    QObject::connect(window, &QQuickWindow::afterSynchronizing, window, [&] {
        ++syncs;
        if (answerSync >= 0 && shownSync < 0 && ui::shown(ui::find(window, "section_0"))) shownSync = syncs.load();
    }, Qt::DirectConnection);
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (measuring && frameStart) longestGap = std::max(longestGap.load(), now - frameStart);
        if (shownSync >= 0 && sectionAt < 0) sectionAt = now;
    }, Qt::DirectConnection);

    std::printf("one search over %d sources answering within %d ms (%s)\n", count, spreadMs, qPrintable(base));
    std::printf("%-8s %10s %14s %14s %14s %10s\n", "round", "frames", "answer->shown", "max stall ms", "max frame ms", "sections");
    std::vector<double> shownMs, stalls, gaps, frameCounts;
    for (int r = 0; r <= rounds; ++r) {
        main->setSearchWord(QString());
        QTest::qWait(200);
        answerAt = -1;
        sectionAt = -1;
        answerSync = -1;
        shownSync = -1;
        longestGap = 0;
        bench::StallMeter meter;
        meter.start();
        measuring = true;
        main->setSearchWord(QStringLiteral("长夜"));
        auto *c = getOrPutController<SearchListViewController>();
        QObject::connect(c, &SearchListViewController::resultSourcesChanged, c, [&] {
            if (answerAt < 0) {
                answerAt = clock.nsecsElapsed();
                answerSync = syncs.load();
            }
        });
        const QString done = QStringLiteral("%1/%1 ").arg(count);
        if (!waitUntil([&] { return c->statusLine().startsWith(done) && sectionAt >= 0; }, spreadMs + 15000)) {
            std::fprintf(stderr, "the search did not finish: %s\n", qPrintable(c->statusLine()));
            return 1;
        }
        QTest::qWait(100); // the last section's frame
        measuring = false;
        meter.stop();
        const double shown = double(sectionAt - answerAt) / 1e6;
        const int frameCount = shownSync - answerSync;
        std::printf("%-8s %10d %11.1f ms %14.1f %14.1f %10lld\n", r == 0 ? "warm-up" : qPrintable(QString::number(r)), frameCount, shown,
                    meter.longestMs(), double(longestGap.load()) / 1e6, qlonglong(c->resultSources().size()));
        if (r == 0) continue;
        shownMs.push_back(shown);
        frameCounts.push_back(frameCount);
        stalls.push_back(meter.longestMs());
        gaps.push_back(double(longestGap.load()) / 1e6);
    }
    std::printf("median   first section %.0f frame(s) / %.1f ms after its answer (goal: 1 frame)   max stall %.1f ms   longest frame %.1f ms\n",
                median(frameCounts), median(shownMs), median(stalls), median(gaps));
    site.kill();
    site.waitForFinished(3000);
    return 0;
}
