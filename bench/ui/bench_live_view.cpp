// The live page with a very large channel list (make one with `bench_live generate FILE 50000`):
//  1. the list's source chosen to the first frame showing the group tabs and the first channel,
//     the list served over loopback HTTP; the time to fetch the same list alone is reported too,
//     so the part after the text has arrived can be read off;
//  2. the longest group scrolled from top to bottom with the Down key, as a TV remote would: the
//     slowest frame (synchronisation to swap), the longest gap between frames and key-to-frame.
// Usage (under a display): xvfb-run -a -s "-screen 0 1280x720x24" build/bench/ui/bench_live_view FILE

#include "common/bench_util.h"
#include "first_frame_watch.h"
#include "ui_bench_app.h"

#include "support/app_window.h"
#include "support/demo_site.h"
#include "support/test_env.h"
#include "support/ui_support.h"

#include "core/net/http.h"
#include "core/runtime/async.h"
#include "core/runtime/controller_registry.h"
#include "core/store/f_strorage.h"
#include "features/home/home_controller.h"
#include "features/live/live_controller.h"
#include "features/setting/setting_box.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QTcpServer>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

int freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

using bench::median;

int main(int argc, char **argv) {
    UiBenchApp app(argc, argv);
    if (argc < 2 || !QFileInfo(QString::fromLocal8Bit(argv[1])).isFile()) {
        std::fprintf(stderr, "usage: bench_live_view LIST_FILE (make one with bench_live generate FILE 50000)\n");
        return 2;
    }
    const QFileInfo list(QString::fromLocal8Bit(argv[1]));

    // The list over loopback HTTP, from a separate process so serving it costs this one nothing.
    const int port = freePort();
    QProcess server;
    server.setProgram(QStringLiteral("python3"));
    server.setArguments({"-m", "http.server", "--bind", "127.0.0.1", "--directory", list.absolutePath(), QString::number(port)});
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start();
    const QString url = QStringLiteral("http://127.0.0.1:%1/%2").arg(port).arg(list.fileName());

    DemoSite::shared().useAsDeployment();
    TestEnv env;
    ui::skipWelcome();

    // The fetch alone, three times (the first also waits for the server to listen).
    std::vector<double> fetches;
    for (int i = 0; i < 4; ++i) {
        QElapsedTimer t;
        t.start();
        bool done = false, ok = false;
        // Named, so the closure outlives the suspended coroutine that uses its captures.
        auto fetch = [&]() -> QCoro::Task<void> {
            HttpOptions options;
            options.responseType = HttpResponseType::bytes;
            const HttpResult r = co_await Http::share().get(url, false, options);
            ok = r.response && r.response->body.size() == list.size();
            done = true;
        };
        spawn(fetch());
        waitUntil([&] { return done; }, 10000);
        if (!ok && i == 0) {
            QTest::qWait(300);
            --i;
            continue;
        }
        if (!ok) return std::fprintf(stderr, "the list server did not answer\n"), 1;
        if (i > 0) fetches.push_back(double(t.nsecsElapsed()) / 1e6);
    }

    QQmlApplicationEngine engine;
    QQuickWindow *window = ui::openApp(engine, QSize(1280, 720));
    if (!window) return 1;
    getOrPutController<HomeController>()->setTabIndex(2); // the "TV" tab of the default settings
    if (!waitUntil([&] { return ui::shown(ui::find(window, "liveView")); }, 10000)) return std::fprintf(stderr, "no live page\n"), 1;
    auto *live = getOrPutController<LiveController>();
    waitUntil([&] { return live->loadState() == LoadStateEnum::success; }, 10000);
    live->addSource(QStringLiteral("五万频道"), url);

    // 1. Choosing the source to the first frame with its tabs and first channel.
    std::vector<double> toFrame;
    double longestFrame = 0;
    FirstFrameWatch watch(window, QStringLiteral("liveChannel_0"));
    for (int run = 0; run < 3; ++run) {
        LiveController::setCurrentSource(live->liveSourceList().first());
        waitUntil([&] { return live->loadState() == LoadStateEnum::success && ui::shown(ui::find(window, "liveChannel_0")); }, 10000);
        QTest::qWait(200);
        watch.reset();
        watch.mark();
        LiveController::setCurrentSource(live->liveSourceList().last());
        if (!waitUntil([&] { return watch.done(); }, 20000)) return std::fprintf(stderr, "the big list did not show\n"), 1;
        toFrame.push_back(watch.ms());
        longestFrame = std::max(longestFrame, watch.longestFrameMs());
        QTest::qWait(300);
    }
    const auto &groups = live->showGroupList();
    qsizetype channels = 0;
    int longest = 0;
    for (int i = 0; i < groups.size(); ++i) {
        channels += groups[i].entries.size();
        if (groups[i].entries.size() > groups[longest].entries.size()) longest = i;
    }
    std::printf("list: %lld bytes, %lld channels in %lld groups; fetch alone median %.1f ms\n", qlonglong(list.size()),
                qlonglong(channels), qlonglong(groups.size()), median(fetches));
    std::printf("source chosen to first frame with tabs and channels: median %.1f ms (runs:", median(toFrame));
    for (double v : toFrame) std::printf(" %.1f", v);
    std::printf("), minus the fetch: %.1f ms; slowest frame meanwhile %.1f ms\n", median(toFrame) - median(fetches), longestFrame);

    // 2. The longest group from top to bottom with the Down key.
    const int rows = int(groups[longest].entries.size());
    const QString lastName = QStringLiteral("liveChannel_%1").arg(rows - 1);
    ui::find(window, QStringLiteral("liveTab_%1").arg(longest).toUtf8().constData())->forceActiveFocus();
    QTest::qWait(300);
    ui::key(window, Qt::Key_Down);
    QTest::qWait(300);
    if (ui::focusName(window) != QLatin1String("liveChannel_0")) return std::fprintf(stderr, "no channel focused: %s\n", qPrintable(ui::focusName(window))), 1;

    int frames = 0;
    QElapsedTimer clock;
    clock.start();
    qint64 lastFrame = 0;
    QObject::connect(window, &QQuickWindow::frameSwapped, [&] {
        lastFrame = clock.nsecsElapsed();
        ++frames;
    });
    watch.reset();
    std::vector<double> keyToFrame;
    int presses = 0;
    QElapsedTimer total;
    total.start();
    QString focused = ui::focusName(window);
    while (presses < 5000) {
        const int before = frames;
        const qint64 t0 = clock.nsecsElapsed();
        QTest::keyClick(window, Qt::Key_Down);
        ++presses;
        QElapsedTimer wait;
        wait.start();
        while (frames == before && wait.elapsed() < 500) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (frames > before) keyToFrame.push_back(double(lastFrame - t0) / 1e6);
        const QString now = ui::focusName(window);
        if (now == focused || !now.startsWith(QLatin1String("liveChannel_"))) break; // the last row
        focused = now;
    }
    std::sort(keyToFrame.begin(), keyToFrame.end());
    const auto pct = [&](double p) { return keyToFrame.empty() ? 0.0 : keyToFrame[size_t(p * double(keyToFrame.size() - 1))]; };
    std::printf("scrolled group \"%s\" (%d channels) to %s with %d presses in %.1f s\n", qPrintable(groups[longest].name), rows,
                qPrintable(focused), presses, double(total.elapsed()) / 1000.0);
    std::printf("slowest frame (sync to swap) %.1f ms; key press to frame: median %.1f ms, p99 %.1f ms, slowest %.1f ms\n",
                watch.longestFrameMs(), pct(0.5), pct(0.99), pct(1.0));
    server.kill();
    server.waitForFinished();
    return 0;
}
