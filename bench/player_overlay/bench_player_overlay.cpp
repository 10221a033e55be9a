// The player's control overlay on the `--play` page, over a demo episode playing on loop, drawn
// with the scene graph the client picks (OpenGL with a GPU, software without; MIVO_RENDERER):
//  1. key press to the first frame that shows its effect (the remote's speed display for Up/Down,
//     the seek target for Right), median and p99;
//  2. frames mpv drops (frame-drop-count, and the decoder's) over the same length of playback with
//     the overlay hidden and then shown and animating (panels fading in and out, times running);
//  3. the UI thread's CPU time in both phases: the difference is the overlay's share.
// Run under a display: xvfb-run -a -s "-screen 0 1280x720x24" build/bench/player_overlay/bench_player_overlay [--seconds 20] [--keys 40] [--window 1280x720]

#include "common/bench_util.h"
#include "ui/ui_bench_app.h"

#include "support/app_window.h"
#include "support/demo_site.h"
#include "support/test_env.h"
#include "support/ui_support.h"

#include "core/runtime/router.h"
#include "core/store/f_strorage.h"
#include "features/setting/setting_box.h"
#include "features/setting/setting_controller.h"
#include "player/player_adapter.h"
#include "ui/player/player_controll_controller.h"

#include <mpv/client.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMutex>
#include <QQmlApplicationEngine>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace {

QElapsedTimer clockSinceStart;

// Frames as the render thread reports them: the number of the scene sync each frame was drawn
// from and when it reached the screen.
struct FrameLog {
    std::atomic<int> syncs{0};
    std::atomic<int> frames{0};
    std::atomic<bool> onRenderThread{false};
    int lastSync = 0;      // render thread only
    qint64 lastSyncAt = 0; // render thread only
    QList<double> renderMs; // sync to swap of each frame
    QMutex mutex;
    QList<QPair<int, qint64>> swaps;
};

qint64 mpvInt(StreamPlayerAdapter *adapter, const char *name) {
    char *text = mpv_get_property_string(adapter->player()->core()->handle(), name);
    const qint64 v = text ? QByteArray(text).toLongLong() : 0;
    mpv_free(text);
    return v;
}

void sendKey(QQuickWindow *window, QEvent::Type type, int key) {
    QKeyEvent event(type, key, Qt::NoModifier, QString(), false);
    QGuiApplication::sendEvent(window, &event);
}

double pct(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[size_t(p * double(v.size() - 1))];
}

} // namespace

int main(int argc, char **argv) {
    UiBenchApp app(argc, argv);
    int seconds = 20, keys = 40;
    QSize windowSize(1280, 720);
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == "--seconds") seconds = args[i + 1].toInt();
        if (args[i] == "--keys") keys = args[i + 1].toInt();
        if (args[i] == "--window") {
            const QStringList wh = args[i + 1].split('x');
            if (wh.size() == 2) windowSize = QSize(wh[0].toInt(), wh[1].toInt());
        }
    }
    clockSinceStart.start();
    MpvEngine::setOutputs(QStringLiteral("libmpv"), QStringLiteral("null"));
    DemoSite::shared().useAsDeployment();
    TestEnv env;
    ui::skipWelcome();
    SettingController::updateSetting({.isFilterAd = false});

    QQmlApplicationEngine engine;
    QQuickWindow *window = ui::openApp(engine, windowSize);
    if (!window) return 1;

    // Outlives the window: the render thread reports frames until the window is gone.
    static FrameLog log;
    QObject::connect(window, &QQuickWindow::afterSynchronizing, window, [&] {
        log.lastSync = ++log.syncs;
        log.lastSyncAt = clockSinceStart.nsecsElapsed();
    }, Qt::DirectConnection);
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
        const qint64 now = clockSinceStart.nsecsElapsed();
        ++log.frames;
        log.onRenderThread = QThread::currentThread() != QCoreApplication::instance()->thread();
        QMutexLocker lock(&log.mutex);
        log.swaps.append({log.lastSync, now});
        log.renderMs.append(double(now - log.lastSyncAt) / 1e6);
    }, Qt::DirectConnection);

    // The episode opens once the view draws (its video output exists from its first frame on).
    Router::instance()->push("/play", {{"url", ""}, {"title", "基准"}});
    const int pushedAt = log.syncs;
    StreamPlayerAdapter *adapter = nullptr;
    QQuickItem *overlay = nullptr;
    waitUntil([&] {
        QQuickItem *video = ui::find(window, "mpvVideo");
        adapter = video ? video->property("adapter").value<StreamPlayerAdapter *>() : nullptr;
        overlay = ui::find(window, "playerControllView");
        return adapter && overlay && ui::shown(video) && log.syncs > pushedAt + 3;
    }, 15000);
    if (adapter) adapter->playFromView(true, false, "", DemoSite::shared().url("/hls/plain/bench/index.m3u8"), "基准");
    if (!adapter || !waitUntil([&] { return adapter->playing() && adapter->position() > 500; }, 15000)) {
        std::fprintf(stderr, "the episode did not play\n");
        return 1;
    }
    {
        QMutexLocker lock(&log.mutex);
        log.swaps.clear();
        log.renderMs.clear();
    }
    auto *ctl = qobject_cast<PlayerControllController *>(overlay->property("controller").value<QObject *>());
    adapter->player()->setProperty(QStringLiteral("loop-file"), QStringLiteral("inf"));
    // Engine properties to compare (--mpv name=value,name=value), applied after the episode opens.
    QString mpvProps;
    for (int i = 1; i + 1 < args.size(); ++i)
        if (args[i] == "--mpv") mpvProps = args[i + 1];
    for (const QString &pair : mpvProps.split(',', Qt::SkipEmptyParts))
        adapter->player()->setProperty(pair.section('=', 0, 0), pair.section('=', 1));
    ctl->setProperty("hideDelay", 3600 * 1000);

    // 1. key press to the frame showing its effect.
    std::vector<double> toFrame;
    const auto measure = [&](int key, bool release) {
        const int syncBefore = log.syncs;
        const qint64 t0 = clockSinceStart.nsecsElapsed();
        sendKey(window, QEvent::KeyPress, key);
        qint64 shown = -1;
        QElapsedTimer wait;
        wait.start();
        while (shown < 0 && wait.elapsed() < 1000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            QMutexLocker lock(&log.mutex);
            for (const auto &s : log.swaps)
                if (s.first > syncBefore && s.second >= t0) {
                    shown = s.second;
                    break;
                }
        }
        if (release) sendKey(window, QEvent::KeyRelease, key);
        if (shown >= 0) toFrame.push_back(double(shown - t0) / 1e6);
        QTest::qWait(60);
        QMutexLocker lock(&log.mutex);
        log.swaps.clear();
    };
    for (int i = 0; i < keys; ++i) {
        measure(i % 2 ? Qt::Key_Down : Qt::Key_Up, true);
        measure(Qt::Key_Right, true);
    }
    const size_t missed = size_t(2 * keys) - toFrame.size();
    std::vector<double> renderMs;
    {
        QMutexLocker lock(&log.mutex);
        renderMs.assign(log.renderMs.begin(), log.renderMs.end());
    }

    // 2 and 3: the same length of playback hidden, then shown and animating.
    struct Phase {
        qint64 dropped = 0, decoderDropped = 0;
        int frames = 0;
        double uiCpuMs = 0, wallMs = 0;
    };
    const auto run = [&](bool shown) {
        ctl->hideControlls();
        QTest::qWait(600);
        Phase p;
        const qint64 d0 = mpvInt(adapter, "frame-drop-count"), dd0 = mpvInt(adapter, "decoder-frame-drop-count");
        const int frames0 = log.frames;
        QTimer toggle;
        // Panels fade in and out (400 ms each way) without a break, the times keep running.
        QObject::connect(&toggle, &QTimer::timeout, [&] { ctl->setShowControls(!ctl->showControls()); });
        if (shown) {
            ctl->setShowControls(true);
            toggle.start(450);
        }
        const double cpu0 = bench::threadCpuMs();
        QElapsedTimer wall;
        wall.start();
        QTest::qWait(seconds * 1000);
        p.uiCpuMs = bench::threadCpuMs() - cpu0;
        p.wallMs = double(wall.elapsed());
        toggle.stop();
        p.frames = log.frames - frames0;
        p.dropped = mpvInt(adapter, "frame-drop-count") - d0;
        p.decoderDropped = mpvInt(adapter, "decoder-frame-drop-count") - dd0;
        return p;
    };
    const Phase hidden = run(false);
    const Phase animating = run(true);

    std::printf("command: xvfb-run -a -s \"-screen 0 %dx%dx24\" %s --seconds %d --keys %d --window %dx%d%s\n", windowSize.width(),
                windowSize.height(), argv[0], seconds, keys, windowSize.width(), windowSize.height(),
                mpvProps.isEmpty() ? "" : qPrintable(" --mpv " + mpvProps));
    std::printf("render loop: %s\n", log.onRenderThread ? "threaded (frames swapped on the render thread)" : "basic (frames swapped on the UI thread)");
    std::printf("key press to first frame showing it (%zu presses, %zu without a frame in 1 s): median %.1f ms, p99 %.1f ms, slowest %.1f ms\n",
                toFrame.size(), missed, pct(toFrame, 0.5), pct(toFrame, 0.99), pct(toFrame, 1.0));
    std::printf("scene sync to swap of a frame while keys were pressed (%zu frames): median %.1f ms, p99 %.1f ms\n", renderMs.size(),
                pct(renderMs, 0.5), pct(renderMs, 0.99));
    for (const auto &[name, p] : {std::pair{"hidden", hidden}, std::pair{"shown, animating", animating}})
        std::printf("overlay %-17s %d s: mpv dropped %lld frames (decoder %lld), window frames %d, UI thread CPU %.1f %%\n", name, seconds,
                    (long long)p.dropped, (long long)p.decoderDropped, p.frames, 100.0 * p.uiCpuMs / p.wallMs);
    std::printf("overlay's share of the UI thread while playing: %.1f %% (shown and animating minus hidden)\n",
                100.0 * (animating.uiCpuMs / animating.wallMs - hidden.uiCpuMs / hidden.wallMs));
    std::fflush(stdout);
    return 0;
}
