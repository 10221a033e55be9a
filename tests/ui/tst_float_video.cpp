// The floating player over the home shell, on the real engine: started through the busy panel
// and the one-second pause, the same address again doing nothing, another address replacing the
// player (the old one releases its engine), the buttons (cast only for live channels, play/pause,
// fullscreen, close), and keys reaching them. MIVO_SHOT_DIR=dir saves screenshots.

#include "support/app_window.h"
#include "support/demo_site.h"
#include "support/test_env.h"
#include "support/ui_support.h"

#include "core/player/mpv_engine.h"
#include "core/runtime/controller_registry.h"
#include "core/runtime/router.h"
#include "core/runtime/toast.h"
#include "core/store/f_strorage.h"
#include "features/home/float_video_state.h"
#include "features/home/home_controller.h"
#include "features/setting/setting_box.h"
#include "player/player_adapter.h"

#include <QQmlApplicationEngine>
#include <QTest>

namespace {

class FloatVideo : public ::testing::Test {
protected:
    void SetUp() override {
        MpvEngine::setOutputs("libmpv", "null");
        DemoSite::shared().useAsDeployment();
        env = std::make_unique<TestEnv>();
        ui::skipWelcome();
        engine = std::make_unique<QQmlApplicationEngine>();
        window = ui::openApp(*engine);
        ASSERT_NE(window, nullptr);
        home = getOrPutController<HomeController>();
    }
    void TearDown() override {
        engine.reset();
        Router::instance()->clear();
        env.reset();
    }
    FloatVideoState *state() {
        QQuickItem *view = ui::find(window, "floatVideoView");
        return view && ui::shown(view) ? view->property("floatState").value<FloatVideoState *>() : nullptr;
    }
    int hudsShown() {
        int n = 0;
        for (const auto &t : Toast::instance()->history())
            if (t.kind == QLatin1String("hud") && t.text == QStringLiteral("准备中...")) ++n;
        return n;
    }

    std::unique_ptr<TestEnv> env;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;
    HomeController *home = nullptr;
};

TEST_F(FloatVideo, StartedOnceReplacedAndDrivenByItsButtons) {
    const QString news = DemoSite::shared().url("/live/ch/news1/index.m3u8");
    Toast::instance()->clearHistory();
    home->startFloatVideo("新闻一台", news, "", true);
    EXPECT_EQ(hudsShown(), 1);
    EXPECT_EQ(state(), nullptr) << "the player comes after the pause";
    ASSERT_TRUE(waitUntil([&] { return state() != nullptr; }, 3000));
    FloatVideoState *first = state();
    StreamPlayerAdapter *adapter = first->adapter();
    ASSERT_TRUE(waitUntil([&] { return adapter->playing(); }, 10000));
    // Never through the ad filter: the engine opened the channel's own address.
    EXPECT_EQ(adapter->openedAddress(), news);
    EXPECT_EQ(adapter->title(), "新闻一台");
    QQuickItem *video = ui::findIn(ui::find(window, "floatVideo"), "mpvVideo");
    ASSERT_NE(video, nullptr);
    ASSERT_TRUE(waitUntil([&] { return video->property("framesRendered").toInt() > 3; }, 10000));
    EXPECT_TRUE(ui::shown(ui::find(window, "floatCastButton"))) << "live channels can be cast";
    ui::shotIfAsked(window, "float_live", 300);

    // The same address again: nothing, not even the busy panel.
    home->startFloatVideo("新闻一台", news, "", true);
    EXPECT_EQ(hudsShown(), 1);
    EXPECT_EQ(state(), first);

    // Play/pause by the remote: the card's buttons are reached with the arrows.
    ui::find(window, "floatPlayButton")->forceActiveFocus();
    ui::key(window, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !adapter->playing(); }));
    ui::key(window, Qt::Key_Left);
    EXPECT_EQ(ui::focusName(window), QStringLiteral("floatCastButton"));
    ui::key(window, Qt::Key_Right);
    ui::key(window, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return adapter->playing(); }));

    // Another address (a downloaded, not live, video's shape): the old player goes, a new one
    // plays; it has no cast button.
    QPointer<StreamPlayerAdapter> old(adapter);
    const QString episode = DemoSite::shared().url("/hls/plain/float/index.m3u8");
    home->startFloatVideo("演示 第1集", episode, "", false);
    EXPECT_EQ(hudsShown(), 2);
    ASSERT_TRUE(waitUntil([&] { return old.isNull(); })) << "the removed player releases its engine";
    ASSERT_TRUE(waitUntil([&] { return state() != nullptr; }, 3000));
    adapter = state()->adapter();
    ASSERT_TRUE(waitUntil([&] { return adapter->playing(); }, 10000));
    EXPECT_FALSE(ui::shown(ui::find(window, "floatCastButton")));

    // Fullscreen shows the overlay's page; leaving it comes back to the card.
    ui::click(window, ui::find(window, "floatFullscreenButton"));
    ASSERT_TRUE(waitUntil([&] { return adapter->isFullscreen() && ui::shown(ui::find(window, "fullscreenVideo")); }));
    ui::key(window, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !adapter->isFullscreen() && ui::shown(ui::find(window, "floatVideoView")); }));

    // Close clears the shell's floating video and releases the player.
    old = adapter;
    ui::click(window, ui::find(window, "floatCloseButton"));
    EXPECT_FALSE(home->floatVideo().has_value());
    ASSERT_TRUE(waitUntil([&] { return old.isNull() && state() == nullptr; }));
}

} // namespace
