// The player adapter, measured in one run against the demo site on loopback:
//
//  (a) one position event: what the adapter does for each position report of the engine (the
//      position and video size written, saveVideoPosition, sectionSkip with three sections that
//      never apply), in microseconds per event. Events step by 33 ms (a 30 fps report rate), so
//      one event in about 30 writes the saved second to the store; that event is reported apart.
//  (b) the time from `play` to the first video frame of a demo episode (the engine's
//      playback-restart after the first frame), vo=null ao=null, against the standalone
//      `mpv --vo=null --ao=null --msg-time` reaching "first video frame after restart shown" on an
//      address of the same episode in the same run (goal: at most mpv's time + 50 ms). mpv's
//      time counts from its own start, so it includes its initialisation; the adapter's counts
//      from the call to play; the engine is created by the first play of each adapter (after the
//      first adapter of the process, the video library is already loaded).
//  (0) the first play of the process: the video library, which the first adapter starts loading,
//      is waited for and the engine created; then the same for a second adapter, library in.
//
// usage: bench_player [--rounds 7] [--events 20000]

#include "app/records/record_types.h"
#include "common/bench_util.h"
#include "core/runtime/app_paths.h"
#include "core/runtime/controller_registry.h"
#include "core/runtime/deployment.h"
#include "core/store/f_strorage.h"
#include "features/home/home_controller.h"
#include "player/player_adapter.h"
#include "player/player_boxes.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using bench::median;
using bench::mpvFirstFrame;
using bench::intOption;

bool spin(const std::function<bool()> &done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}


} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int rounds = intOption(args, "--rounds", 7);
    const int events = intOption(args, "--events", 20000);

    QProcess site;
    const QString base = bench::startDemoSite(site, QStringLiteral(MIVO_DEMO_SITE_BIN));
    if (base.isEmpty()) return 1;
    Deployment::initialise();
    QTemporaryDir dir;
    AppPaths::initialise(dir.path());
    FDatabase::instance().setDefaultDirectory(dir.path());
    registerRecordTypes();
    MpvEngine::initialise();
    MpvEngine::setOutputs("null", "null");

    // ---- (0) the first play of the process ----
    {
        QElapsedTimer t;
        t.start();
        StreamPlayerAdapter adapter;
        QCoro::waitFor(adapter.play(false, false, std::nullopt, std::nullopt, QStringLiteral("首次")));
        std::printf("(0) first play of the process, library load started with it: %.1f ms (library load + engine creation)\n",
                    double(t.nsecsElapsed()) / 1e6);
        t.start();
        StreamPlayerAdapter second;
        QCoro::waitFor(second.play(false, false, std::nullopt, std::nullopt, QStringLiteral("首次")));
        std::printf("    a play once the library is in: %.1f ms (engine creation)\n", double(t.nsecsElapsed()) / 1e6);
        QCoro::waitFor(adapter.release());
        QCoro::waitFor(second.release());
    }

    // ---- (a) one position event ----
    {
        FStrorage::timeSectionBox().put(
            "基准", Json::array({Json::array({5000, 5100}), Json::array({6000, 6100}), Json::array({99999999, 90})}));
        StreamPlayerAdapter adapter;
        // No address: sets the keys and sections and clears the resume wait, as after a resume.
        QCoro::waitFor(adapter.play(false, false, std::nullopt, std::nullopt, QStringLiteral("基准 第1集")));
        MpvEngine *engine = adapter.player();
        Q_EMIT engine->durationChanged(3600 * 1000);
        std::vector<double> plain, writing;
        qint64 position = 10 * 1000;
        QElapsedTimer t;
        for (int i = 0; i < events; ++i) {
            position += 33;
            const bool writes = position / 1000 != (position - 33) / 1000;
            t.start();
            Q_EMIT engine->positionChanged(position);
            const double us = double(t.nsecsElapsed()) / 1000.0;
            (writes ? writing : plain).push_back(us);
        }
        double total = 0;
        for (double v : plain)
            total += v;
        for (double v : writing)
            total += v;
        std::printf(
            "(a) position event: median %.2f us without a store write, %.2f us with one (1 in %d); mean %.2f us over %d events\n",
            median(plain), median(writing), int((plain.size() + writing.size()) / std::max<size_t>(1, writing.size())),
            total / events, events);
        QCoro::waitFor(adapter.release());
    }

    // ---- (b) play to first frame ----
    std::vector<double> ours, theirs, creates;
    std::printf("(b) %-8s %12s %12s %12s\n", "round", "adapter ms", "mpv ms", "new adapter ms");
    for (int r = 0; r <= rounds; ++r) {
        const QString tag = QStringLiteral("bench%1").arg(r);
        QElapsedTimer t;
        t.start();
        auto adapter = std::make_unique<StreamPlayerAdapter>();
        const double createMs = double(t.nsecsElapsed()) / 1e6;
        bool shown = false;
        QObject::connect(adapter.get(), &StreamPlayerAdapter::frameShown, [&] { shown = true; });
        t.start();
        QCoro::waitFor(adapter->play(false, false, std::nullopt, base + "/hls/plain/" + tag + "a/index.m3u8", "基准"));
        const bool ok = spin([&] { return shown; }, 20000);
        const double oursMs = double(t.nsecsElapsed()) / 1e6;
        QCoro::waitFor(adapter->release());
        adapter.reset();
        const double mpvMs = mpvFirstFrame(base + "/hls/plain/" + tag + "b/index.m3u8");
        std::printf("    %-8s %12.1f %12.1f %12.1f\n", r == 0 ? "warm-up" : qPrintable(QString::number(r)), ok ? oursMs : -1,
                    mpvMs, createMs);
        if (r == 0 || !ok || mpvMs < 0) continue;
        ours.push_back(oursMs);
        theirs.push_back(mpvMs);
        creates.push_back(createMs);
    }
    std::printf("    median   adapter %.1f ms   mpv %.1f ms   difference %+.1f ms (goal <= +50)   new adapter %.1f ms\n",
                median(ours), median(theirs), median(ours) - median(theirs), median(creates));
    std::printf("    (the adapter's time includes creating its engine, as mpv's includes its initialisation)\n");
    ControllerRegistry::instance().removeAll();
    site.kill();
    site.waitForFinished();
    return 0;
}
