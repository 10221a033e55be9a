// The detail page against the demo site, in one run:
//  (a) opening a video's page: from the moment its detail answer is applied to the first frame that
//      shows the loaded page (goal: under 100 ms), and how many frames that took;
//  (b) the page's play (the controller's playVideo, through the ad-filter proxy as for any plain
//      source) to the first video frame, vo=null ao=null, against the standalone
//      `mpv --vo=null --ao=null` reaching its first frame on an address of the same episode in the
//      same run (goal: at most mpv's time + 50 ms; mpv's time includes its own start-up).
// Run under a display: xvfb-run -a build/bench/ui/bench_detail [--rounds N]

#include "common/bench_util.h"
#include "first_frame_watch.h"
#include "ui_bench_app.h"

#include "support/app_window.h"
#include "support/demo_site.h"
#include "support/test_env.h"
#include "support/ui_support.h"

#include "catalogue/api.h"
#include "core/player/mpv_engine.h"
#include "core/runtime/controller_registry.h"
#include "core/runtime/router.h"
#include "core/store/f_strorage.h"
#include "features/home/home_controller.h"
#include "features/setting/setting_box.h"
#include "features/video_detail/video_detail_controller.h"
#include "player/player_adapter.h"

#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <cstdio>

using bench::intOption;
using bench::median;
using bench::mpvFirstFrame;

int main(int argc, char **argv) {
    UiBenchApp app(argc, argv);
    const int rounds = intOption(app.arguments(), "--rounds", 5);
    DemoSite::shared().useAsDeployment();
    TestEnv env;
    ui::skipWelcome();
    VideoHostSource m;
    m.api = DemoSite::shared().url("/vod/m/api.php/provide/vod");
    m.name = QStringLiteral("演示对照");
    auto *home = getOrPutController<HomeController>();
    home->setSources({m});
    home->saveSources();
    const auto found = QCoro::waitFor(API::getSearchData(QStringLiteral("雾港谜案"), 1, m));
    if (!found || found->list.isEmpty()) return 1;
    VideoDetailModel video = found->list.first();
    video.host = m;

    // ---- (a) detail answer to the page's first frame ----
    {
        QQmlApplicationEngine engine;
        QQuickWindow *window = ui::openApp(engine, QSize(1280, 720));
        if (!window) return 1;
        if (!waitUntil([&] { return ui::shown(ui::find(window, "classMainView")); }, 15000)) return 1;
        FirstFrameWatch watch(window, QStringLiteral("detailTitle"));
        std::printf("(a) %-8s %10s %16s\n", "round", "frames", "answer->shown ms");
        std::vector<double> shown, frames;
        for (int r = 0; r <= rounds; ++r) {
            watch.reset();
            const int depth = Router::instance()->depth();
            Router::instance()->push(QStringLiteral("/video-detail"), {{QStringLiteral("video"), QVariant::fromValue(video)}});
            auto *c = ControllerRegistry::instance().find<VideoDetailController>(video.type_id);
            if (!c) return 1;
            QObject::connect(c, &VideoDetailController::detailChanged, c, [&] { watch.mark(); });
            if (!waitUntil([&] { return watch.done(); }, 15000)) {
                std::fprintf(stderr, "the page did not show its detail\n");
                return 1;
            }
            const double ms = watch.ms();
            std::printf("    %-8s %10d %16.1f\n", r == 0 ? "warm-up" : qPrintable(QString::number(r)), watch.frames(), ms);
            if (r > 0) {
                shown.push_back(ms);
                frames.push_back(watch.frames());
            }
            Router::instance()->pop();
            // The next round must open a new page with a new controller.
            waitUntil([&] {
                return Router::instance()->depth() == depth && !ControllerRegistry::instance().isRegistered<VideoDetailController>(video.type_id);
            }, 5000);
            QTest::qWait(100);
        }
        std::printf("    median   %.0f frame(s), %.1f ms from the detail answer to the page on screen (goal < 100 ms)\n",
                    median(frames), median(shown));
    }

    // ---- (b) play to the first video frame ----
    MpvEngine::setOutputs("null", "null");
    std::vector<double> ours, theirs;
    std::printf("(b) %-8s %12s %12s\n", "round", "page ms", "mpv ms");
    for (int r = 0; r <= rounds; ++r) {
        ControllerRegistry::instance().remove<VideoDetailController>();
        auto *c = ControllerRegistry::instance().put(new VideoDetailController(m, video.vod_id));
        if (!waitUntil([&] { return !c->playList().isEmpty(); }, 15000)) return 1;
        // Each round plays another episode, so no run reuses a cached playlist.
        const int index = r % int(c->playList().size());
        bool shown = false;
        QObject::connect(c->playerAdapter(), &StreamPlayerAdapter::frameShown, c, [&] { shown = true; });
        QElapsedTimer t;
        t.start();
        c->playEpisode(index);
        const bool ok = waitUntil([&] { return shown; }, 20000);
        const double oursMs = double(t.nsecsElapsed()) / 1e6;
        const QString url = c->playList().at(index).url;
        ControllerRegistry::instance().remove<VideoDetailController>();
        const double mpvMs = mpvFirstFrame(url);
        std::printf("    %-8s %12.1f %12.1f\n", r == 0 ? "warm-up" : qPrintable(QString::number(r)), ok ? oursMs : -1, mpvMs);
        if (r == 0 || !ok || mpvMs < 0) continue;
        ours.push_back(oursMs);
        theirs.push_back(mpvMs);
    }
    std::printf("    median   page %.1f ms   mpv %.1f ms   difference %+.1f ms (goal <= +50)\n", median(ours), median(theirs),
                median(ours) - median(theirs));
    ControllerRegistry::instance().removeAll();
    return 0;
}
