// Opening the web page view on a demo-site page: the time from the push to the first frame that
// shows the page (its first 100 px band painted on screen, found by reading the window back after
// each frame), for the first opening (Qt WebEngine loaded and Chromium started in the process)
// and the later ones; and the process's PSS before the first opening and after the last.
// Run under a display: xvfb-run -a build/bench/ui/bench_web_view [--rounds N]

#include "common/bench_util.h"
#include "ui_bench_app.h"

#include "support/app_window.h"
#include "support/demo_site.h"
#include "support/test_env.h"
#include "support/ui_support.h"

#include "core/runtime/router.h"
#include "core/store/f_strorage.h"
#include "features/setting/setting_box.h"

#include <QElapsedTimer>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QTest>

#include <cstdio>

namespace {

double selfPssMiB() {
    QFile f(QStringLiteral("/proc/self/smaps_rollup"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("Pss:")) return line.mid(4).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

} // namespace

int main(int argc, char **argv) {
    UiBenchApp app(argc, argv);
    const int rounds = bench::intOption(app.arguments(), "--rounds", 3);
    DemoSite::shared().useAsDeployment();
    TestEnv env;
    ui::skipWelcome();
    QQmlApplicationEngine engine;
    QQuickWindow *window = ui::openApp(engine, QSize(1280, 720));
    if (!window) return 1;
    if (!waitUntil([&] { return ui::shown(ui::find(window, "classMainView")); }, 15000)) return 1;
    QTest::qWait(3000); // the home page settles (posters, first frames)
    const double pssBefore = selfPssMiB();

    const QColor band(0xe3, 0xec, 0xfa);
    std::printf("%-8s %14s %16s\n", "opening", "loaded ms", "first paint ms");
    for (int r = 1; r <= rounds; ++r) {
        QElapsedTimer t;
        t.start();
        Router::instance()->push(QStringLiteral("/mivo-web-view"), {{QStringLiteral("url"), DemoSite::shared().url("/long")}});
        double loadedMs = -1, paintMs = -1;
        const bool painted = waitUntil(
            [&] {
                QQuickItem *web = ui::find(window, "webEngineView");
                if (!web) return false;
                if (loadedMs < 0 && web->property("loadProgress").toInt() == 100 && !web->property("loading").toBool())
                    loadedMs = double(t.nsecsElapsed()) / 1e6;
                const QPoint p = web->mapToScene(QPointF(30, 30)).toPoint();
                if (window->grabWindow().pixelColor(p) != band) return false;
                paintMs = double(t.nsecsElapsed()) / 1e6;
                return true;
            },
            60000);
        if (!painted) {
            std::fprintf(stderr, "the page was not painted within 60 s\n");
            return 1;
        }
        std::printf("%-8d %14.0f %16.0f\n", r, loadedMs, paintMs);
        Router::instance()->pop();
        if (!waitUntil([&] { return !ui::find(window, "mivoWebView"); }, 10000)) return 1;
        QTest::qWait(500);
    }
    QTest::qWait(2000);
    std::printf("PSS: %.1f MiB before the first opening, %.1f MiB after %d openings (the view closed)\n", pssBefore, selfPssMiB(), rounds);
    return 0;
}
