// The download screen while 5 tasks download and 100 wait, against the demo site on loopback.
// Each running task has thousands of segments (the demo clips over and over), so the engine turns over
// segments as fast as loopback allows (or with --delay MS added to every answer). Reports, per
// round of --seconds:
//   - segments stored per second (how hard the list is driven);
//   - the UI thread's share spent on progress updates: the time from each change signal of the
//     controller to the end of the task list's row updates (the model's and the delegates'
//     bindings, which run inside it) over the wall time (goal: under 5 %), counted both as the UI
//     thread's CPU time (what the updates cost) and as wall time (which also counts the moments the
//     thread waited for a core: on a loaded machine it is the larger);
//   - the longest of those updates and the event loop's longest stall (goal: under 16 ms);
//   - for context, the UI thread's whole CPU share (downloads, decryption hand-offs, rendering).
// With --away the home screen stays on its first page (the download page is not built; the lists
// still follow the controller): the same downloads without the screen on display, as a baseline
// for the stall.
// Run under a display: xvfb-run -a build/bench/ui/bench_downloads_view [--running 5] [--waiting 100]
//   [--seconds 5] [--rounds 3] [--delay 0] [--away]

#include "common/bench_util.h"
#include "ui_bench_app.h"

#include "support/app_window.h"
#include "support/demo_site.h"
#include "support/test_env.h"
#include "support/ui_support.h"

#include "core/hls/parser_m3u8.h"
#include "core/net/download_manager.h"
#include "core/runtime/controller_registry.h"
#include "core/store/f_strorage.h"
#include "features/download/down_load_controller.h"
#include "features/download/download_boxes.h"
#include "features/download/download_list_models.h"
#include "features/setting/setting_box.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QTest>
#include <QTimer>

#include <functional>

#include <algorithm>
#include <cstdio>

using bench::intOption;
using bench::median;
using bench::threadCpuMs;
using bench::threadCpuNs;

namespace {

// A task over the demo site's plain program whose list repeats its six clips `segments` times
// in all, each under a file name of its own.
TaskInfo task(int n, int segments, int delayMs) {
    const QString tag = delayMs > 0 ? QStringLiteral("slow%1-t%2").arg(delayMs).arg(n) : QStringLiteral("t%1").arg(n);
    const QString url = DemoSite::shared().url(QStringLiteral("/hls/plain/%1/index.m3u8").arg(tag));
    TaskInfo t(segments, QString(), url, QStringLiteral("演示片 第%1集").arg(n + 1, 3, 10, QChar(u'0')));
    for (int i = 0; i < segments; ++i)
        t.waitList.append(TSInfo{ParserM3u8::getFrontTrueUrl(url) + QStringLiteral("seg%1.ts").arg(i % 6, 3, 10, QChar(u'0')),
                                 std::nullopt, QStringLiteral("s%1").arg(i, 5, 10, QChar(u'0'))});
    return t;
}

} // namespace

int main(int argc, char **argv) {
    UiBenchApp app(argc, argv);
    const QStringList args = app.arguments();
    const int running = std::clamp(intOption(args, "--running", 5), 1, 5);
    const int waiting = std::max(0, intOption(args, "--waiting", 100));
    const int seconds = std::max(1, intOption(args, "--seconds", 5));
    const int rounds = intOption(args, "--rounds", 3);
    const int delayMs = std::max(0, intOption(args, "--delay", 0));
    const bool away = args.contains(QStringLiteral("--away"));

    DemoSite::shared().useAsDeployment();
    TestEnv env;
    ui::skipWelcome();
    DownloadManager::initialise();
    QList<TaskInfo> tasks;
    // The running ones long enough to outlast the rounds, the waiting ones of an episode's usual size.
    for (int n = 0; n < running + waiting; ++n) tasks.append(task(n, n < running ? 3000 : 60, delayMs));
    FStrorage::videoWaitBox().replaceAllRecords(tasks);

    // The list's updates are timed between a receiver connected before the model's and one
    // connected after it, on each signal the model follows (most only start its timer).
    auto *c = getOrPutController<DownLoadController>();
    QElapsedTimer clock;
    clock.start();
    qint64 updateStart = 0, updateTotal = 0, updateLongest = 0, cpuStart = 0, cpuTotal = 0;
    int updates = 0, stored = 0;
    const auto signalsFollowed = {&DownLoadController::videoLoadSetChanged, &DownLoadController::videoWaitListChanged,
                                  &DownLoadController::refreshCountChanged};
    for (auto signal : signalsFollowed) QObject::connect(c, signal, c, [&] {
            updateStart = clock.nsecsElapsed();
            cpuStart = threadCpuNs();
        });
    DownLoadScreens::instance();
    for (auto signal : signalsFollowed)
        QObject::connect(c, signal, c, [&] {
            const qint64 spent = clock.nsecsElapsed() - updateStart;
            cpuTotal += threadCpuNs() - cpuStart;
            updateTotal += spent;
            updateLongest = std::max(updateLongest, spent);
            ++updates;
        });
    // Progress reaches the rows through the list's own timer: its update is timed from the timer
    // event (an event filter sees it before the timeout is emitted) to a receiver of the timeout
    // connected after the list's.
    struct TimerStart : QObject {
        std::function<void()> onTimer;
        bool eventFilter(QObject *, QEvent *e) override {
            if (e->type() == QEvent::Timer) onTimer();
            return false;
        }
    } timerStart;
    timerStart.onTimer = [&] {
        updateStart = clock.nsecsElapsed();
        cpuStart = threadCpuNs();
    };
    QTimer *progressSync = DownLoadScreens::instance()->tasks()->findChild<QTimer *>(QStringLiteral("progressSync"));
    if (progressSync) {
        progressSync->installEventFilter(&timerStart);
        QObject::connect(progressSync, &QTimer::timeout, c, [&] {
            const qint64 spent = clock.nsecsElapsed() - updateStart;
            cpuTotal += threadCpuNs() - cpuStart;
            updateTotal += spent;
            updateLongest = std::max(updateLongest, spent);
            ++updates;
        });
    }
    QObject::connect(c, &DownLoadController::segmentFinished, c, [&] { ++stored; });

    QQmlApplicationEngine engine;
    QQuickWindow *window = ui::openApp(engine, QSize(1280, 720));
    if (!window) return 1;
    if (!waitUntil([&] { return ui::shown(ui::find(window, QStringLiteral("tab_下载"))); }, 15000)) return 1;
    if (!away) {
        ui::click(window, ui::find(window, QStringLiteral("tab_下载")));
        if (!waitUntil([&] { return ui::shown(ui::find(window, "taskCell_0")); }, 15000)) return 1;
    }
    int frames = 0;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] { ++frames; }, Qt::DirectConnection);

    for (int n = 0; n < running; ++n) c->startTask(tasks[n].m3u8Url);
    std::printf("download screen %s: %d tasks running, %d waiting, %d ms added per answer (%s)\n", away ? "not shown" : "shown",
                running, waiting, delayMs, qPrintable(DemoSite::shared().base()));
    std::printf("%-8s %10s %9s %11s %10s %11s %14s %13s %9s %8s\n", "round", "segments/s", "updates", "update ms", "share cpu %",
                "share wall %", "longest upd ms", "max stall ms", "UI cpu %", "frames");
    std::vector<double> shares, wallShares, longest, stalls, cpus;
    for (int r = 0; r <= rounds; ++r) {
        updateTotal = updateLongest = cpuTotal = 0;
        updates = stored = frames = 0;
        bench::StallMeter meter;
        const double cpu0 = threadCpuMs();
        const qint64 wall0 = clock.nsecsElapsed();
        meter.start();
        QTest::qWait(seconds * 1000);
        meter.stop();
        const double wallMs = (clock.nsecsElapsed() - wall0) / 1e6;
        const double cpu = (threadCpuMs() - cpu0) / wallMs * 100;
        const double share = cpuTotal / 1e6 / wallMs * 100;
        const double wallShare = updateTotal / 1e6 / wallMs * 100;
        std::printf("%-8s %10.0f %9d %11.1f %11.2f %11.2f %14.2f %13.1f %9.1f %8d\n", r == 0 ? "warm-up" : qPrintable(QString::number(r)),
                    stored / (wallMs / 1000), updates, cpuTotal / 1e6, share, wallShare, updateLongest / 1e6, meter.longestMs(), cpu, frames);
        if (r == 0) continue;
        shares.push_back(share);
        wallShares.push_back(wallShare);
        longest.push_back(updateLongest / 1e6);
        stalls.push_back(meter.longestMs());
        cpus.push_back(cpu);
    }
    std::printf("median   progress updates %.2f %% of the UI thread's time in CPU (%.2f %% in wall time; goal < 5)   longest update %.2f ms"
                "   max stall %.1f ms (goal < 16)   UI thread cpu %.1f %%\n",
                median(shares), median(wallShares), median(longest), median(stalls), median(cpus));
    std::printf("running %lld, waiting %lld at the end\n", qlonglong(c->videoLoadSet().size()), qlonglong(c->videoWaitList().size()));
    return 0;
}
