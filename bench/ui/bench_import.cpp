// An import of 300 sources on the source screen against the demo site: the import panel opens and
// its rows change state as the checks finish (answers spread over the check by the per-source
// delay and the connection limit). Reports, per round, the event loop's longest stall while the
// list is fetched and the panel opens, then the longest stall and the longest frame while the rows
// update (goal: stall under 16 ms), the row updates (two per entry: checking, then its result) and
// the time until every entry passed or failed.
// Run under a display: xvfb-run -a build/bench/ui/bench_import [--entries N] [--delay MS] [--rounds N]

#include "common/bench_util.h"
#include "first_frame_watch.h"
#include "ui_bench_app.h"

#include "support/app_window.h"
#include "support/demo_site.h"
#include "support/test_env.h"
#include "support/ui_support.h"

#include "core/runtime/controller_registry.h"
#include "core/runtime/router.h"
#include "core/runtime/toast.h"
#include "core/store/f_strorage.h"
#include "features/home/home_controller.h"
#include "features/setting/setting_box.h"
#include "features/video_sources/video_sources_controller.h"

#include <QElapsedTimer>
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
    const int entries = std::clamp(intOption(args, "--entries", 300), 1, 1000);
    const int delayMs = intOption(args, "--delay", 100);
    const int rounds = intOption(args, "--rounds", 3);

    DemoSite::shared().useAsDeployment();
    TestEnv env;
    ui::skipWelcome();
    QProcess site;
    const QString base = bench::startDemoSite(site, QStringLiteral(MIVO_DEMO_SITE_BIN));
    if (base.isEmpty()) return 1;
    const QString link = base + QStringLiteral("/hostile/slow-sources.json?n=%1&ms=%2").arg(entries).arg(delayMs);

    QQmlApplicationEngine engine;
    QQuickWindow *window = ui::openApp(engine, QSize(1280, 720));
    if (!window) return 1;
    if (!waitUntil([&] { return ui::shown(ui::find(window, "classMainView")); }, 15000)) return 1;
    Router::instance()->push(QStringLiteral("/video-sources"));
    if (!waitUntil([&] { return ui::shown(ui::find(window, "videoSourcesView")); }, 15000)) return 1;
    auto *controller = getOrPutController<VideoSourcesController>();
    FirstFrameWatch watch(window, QStringLiteral("importRow_0"));

    std::printf("importing %d sources answering after %d ms each (%s)\n", entries, delayMs, qPrintable(base));
    std::printf("%-8s %16s %16s %14s %12s %14s\n", "round", "open stall ms", "rows stall ms", "rows frame ms", "row updates",
                "checked in ms");
    std::vector<double> openStalls, stalls, frames, totals;
    for (int r = 0; r <= rounds; ++r) {
        Toast::dismiss(VideoSourcesController::importPanelTag);
        QTest::qWait(300);
        int updates = 0;
        bool opened = false;
        // Two phases: fetching the list, the rows' reset and the panel opening; then the rows
        // changing state as their checks end.
        bench::StallMeter openMeter, rowsMeter;
        const auto counting = QObject::connect(controller->importList(), &QAbstractItemModel::dataChanged, [&] { ++updates; });
        const auto opening = QObject::connect(controller, &VideoSourcesController::importPanelRequested, [&] { opened = true; });
        watch.reset();
        openMeter.start();
        QElapsedTimer clock;
        clock.start();
        controller->importLink(link);
        if (!waitUntil([&] { return opened; }, 20000)) return 1;
        QTest::qWait(300); // the panel is open and drawn
        openMeter.stop();
        watch.reset();
        rowsMeter.start();
        if (!waitUntil([&] { return controller->checkComplete(); }, 60000)) {
            std::fprintf(stderr, "the check did not finish: %d + %d of %d\n", controller->successCount(), controller->errorCount(),
                         controller->importList()->count());
            return 1;
        }
        const double total = double(clock.nsecsElapsed()) / 1e6;
        QTest::qWait(100); // the last rows' frame
        rowsMeter.stop();
        QObject::disconnect(counting);
        QObject::disconnect(opening);
        std::printf("%-8s %16.1f %16.1f %14.1f %12d %14.0f\n", r == 0 ? "warm-up" : qPrintable(QString::number(r)), openMeter.longestMs(),
                    rowsMeter.longestMs(), watch.longestFrameMs(), updates, total);
        if (r == 0) continue;
        openStalls.push_back(openMeter.longestMs());
        stalls.push_back(rowsMeter.longestMs());
        frames.push_back(watch.longestFrameMs());
        totals.push_back(total);
    }
    std::printf("median   rows: max stall %.1f ms (goal < 16 ms), longest frame %.1f ms   opening: max stall %.1f ms   all checked in %.0f ms\n",
                median(stalls), median(frames), median(openStalls), median(totals));
    site.kill();
    site.waitForFinished(3000);
    return 0;
}
