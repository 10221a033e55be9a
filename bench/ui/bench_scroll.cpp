// Scrolls a 600-card category grid (the demo site's "big" source) from top to bottom with the Down
// key, as a TV remote would, and reports how long each key takes to reach the screen (key press
// to the next frame) and the longest gap between frames while scrolling.

#include "common/bench_util.h"
#include "ui_bench_app.h"

#include "support/app_window.h"
#include "support/demo_site.h"
#include "support/test_env.h"
#include "support/ui_support.h"

#include "app/qml_plugins.h"
#include "core/store/f_strorage.h"
#include "features/setting/setting_box.h"
#include "features/setting/setting_controller.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QTest>

#include <algorithm>
#include <cstdio>


int main(int argc, char **argv) {
    UiBenchApp app(argc, argv);
    DemoSite::shared().useAsDeployment();
    TestEnv env;
    ui::skipWelcome();
    VideoHostSource big;
    big.api = DemoSite::shared().url("/vod/big/api.php/provide/vod");
    big.name = QStringLiteral("演示大片库");
    SettingController::updateSetting({.currentSource = big});

    QQmlApplicationEngine engine;
    QQuickWindow *window = ui::openApp(engine, QSize(1280, 720));
    if (!window) return 1;

    int frames = 0;
    QElapsedTimer clock;
    clock.start();
    qint64 lastFrame = 0, longestGap = 0;
    bool scrolling = false;
    QObject::connect(window, &QQuickWindow::frameSwapped, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (scrolling && lastFrame) longestGap = std::max(longestGap, now - lastFrame);
        lastFrame = now;
        ++frames;
    });

    if (!waitUntil([&] { return ui::shown(ui::find(window, "videoCard_0")); }, 15000)) {
        std::fprintf(stderr, "the grid did not load\n");
        return 1;
    }
    ui::key(window, Qt::Key_Down); // the header
    ui::key(window, Qt::Key_Down); // the tab bar
    ui::key(window, Qt::Key_Down); // the first card
    QTest::qWait(500);

    // --slow MS lists the presses that took longer than MS to reach the screen (which card, when).
    const QStringList args = QCoreApplication::arguments();
    const int slowMs = bench::intOption(args, QStringLiteral("--slow"), -1);
    // --interval MS spaces the presses like a held key's auto-repeat (the X server's default is
    // 25 per second: 40 ms); without it a press follows each frame at once.
    const int intervalMs = bench::intOption(args, QStringLiteral("--interval"), 0);
    std::vector<double> keyToFrame;
    int deepest = 0, stalled = 0;
    qint64 lastPress = 0;
    // BENCH_FOCUS_LOG=1 prints every focus change (where each press took the focus).
    if (qEnvironmentVariableIsSet("BENCH_FOCUS_LOG"))
        QObject::connect(window, &QQuickWindow::activeFocusItemChanged, [&] {
            QQuickItem *i = window->activeFocusItem();
            std::printf("  focus %s %s\n", i ? i->metaObject()->className() : "-", qPrintable(ui::focusName(window)));
        });
    scrolling = true;
    lastFrame = 0;
    QElapsedTimer total;
    total.start();
    while (deepest < 599 && stalled < 40) {
        if (const qint64 since = (clock.nsecsElapsed() - lastPress) / 1000000; lastPress && since < intervalMs)
            QTest::qWait(int(intervalMs - since));
        const int before = frames;
        const qint64 t0 = clock.nsecsElapsed();
        const double cpu0 = bench::threadCpuMs();
        lastPress = t0;
        QTest::keyClick(window, Qt::Key_Down);
        const double keyCpu = bench::threadCpuMs() - cpu0;
        // Wait for the frame that shows the move (or give up after 500 ms: nothing changed).
        QElapsedTimer wait;
        wait.start();
        while (frames == before && wait.elapsed() < 500) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const double cpu = bench::threadCpuMs() - cpu0;
        if (frames > before) keyToFrame.push_back(double(lastFrame - t0) / 1e6);
        const QString name = ui::focusName(window);
        const int index = name.startsWith("videoCard_") ? name.mid(10).toInt() : -1;
        if (slowMs >= 0 && frames > before && keyToFrame.back() > slowMs)
            std::printf("slow press: %.1f ms (%.1f ms on the interface thread's CPU, %.1f of it handling the key) to %s at %.2f s\n", keyToFrame.back(), cpu, keyCpu,
                        qPrintable(name.isEmpty() ? QStringLiteral("(none)") : name), double(total.elapsed()) / 1000.0);
        // MIVO_SHOT_DIR=DIR keeps a picture of the grid deep in the scroll, to look at.
        if (index >= 99 && deepest < 99) ui::shotIfAsked(window, QStringLiteral("scroll_deep"));
        if (index > deepest) {
            deepest = index;
            stalled = 0;
        } else {
            ++stalled; // at the end of what is loaded: the next page is on its way
            QTest::qWait(50);
        }
    }
    scrolling = false;
    std::sort(keyToFrame.begin(), keyToFrame.end());
    const auto pct = [&](double p) { return keyToFrame.empty() ? 0.0 : keyToFrame[size_t(p * double(keyToFrame.size() - 1))]; };
    std::printf("reached card %d of 600 with %zu key presses in %.1f s\n", deepest + 1, keyToFrame.size(), double(total.elapsed()) / 1000.0);
    std::printf("key press to frame: median %.1f ms, p99 %.1f ms, slowest %.1f ms\n", pct(0.5), pct(0.99), pct(1.0));
    std::printf("longest gap between frames while scrolling: %.1f ms\n", double(longestGap) / 1e6);
    return 0;
}
