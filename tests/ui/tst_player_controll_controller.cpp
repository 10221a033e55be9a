// The control overlay's rules without a window: its controller over a real adapter whose mpv
// engine runs headless (vo=null, ao=null) on a demo-site episode. Time texts, the rate steps of
// the speed buttons, the arrow keys and the long press, the drag seek maths, the vertical drags,
// tap and lock, and the arrow keys near the ends of the video.

#include "support/demo_site.h"
#include "support/proxy_address.h"
#include "support/test_env.h"

#include "core/runtime/controller_registry.h"
#include "core/runtime/deployment.h"
#include "features/setting/setting_controller.h"
#include "player/player_adapter.h"
#include "ui/player/player_controll_controller.h"

#include <mpv/client.h>

#include <QSignalSpy>
#include <QTest>

#include <set>

namespace {

double engineSpeed(StreamPlayerAdapter &adapter) {
    char *text = mpv_get_property_string(adapter.player()->core()->handle(), "speed");
    const double speed = text ? QByteArray(text).toDouble() : 0;
    mpv_free(text);
    return speed;
}

TEST(PlayerControllTimes, ToStringShort) {
    const struct {
        qint64 ms;
        const char *text;
    } cases[] = {
        {0, "00:00"},          {999, "00:00"},          {90'000, "01:30"},      {330'500, "05:30"},
        {3'599'999, "59:59"},  {3'600'000, "1:00:00"},  {3'930'000, "1:05:30"}, {36'000'000, "10:00:00"},
        {-90'000, "01:30"},    {-3'930'000, "-1:05:30"},
    };
    for (const auto &c : cases) EXPECT_EQ(PlayerControllController::toStringShort(c.ms), c.text) << c.ms;
}

class PlayerControll : public ::testing::Test {
protected:
    void SetUp() override {
        MpvEngine::setOutputs("null", "null");
        Deployment::setCurrent(Deployment::fromJsonText(proxyTestDeploymentJson(proxyTestAddress()), "test"));
        env = std::make_unique<TestEnv>();
        SettingController::updateSetting({.isFilterAd = false});
        adapter = std::make_unique<StreamPlayerAdapter>();
        ctl.setAdapter(adapter.get());
        ctl.setProperty("speedApplyDelay", 200);
        ctl.setProperty("keyRepeatInterval", 20);
    }
    void TearDown() override {
        ctl.setAdapter(nullptr);
        adapter.reset();
        env.reset();
    }
    // Opens a demo episode, waits until it plays, pauses it at `seconds`.
    void openPausedAt(const QString &tag, double seconds) {
        adapter->playFromView(true, false, "", DemoSite::shared().url("/hls/plain/" + tag + "/index.m3u8"), tag);
        ASSERT_TRUE(waitUntil([&] { return adapter->playing() && adapter->duration() > 10000; }, 10000));
        adapter->togglePlay();
        ASSERT_TRUE(waitUntil([&] { return !adapter->playing(); }));
        adapter->seekTo(qint64(seconds * 1000));
        ASSERT_TRUE(waitUntil([&] { return std::abs(adapter->position() - seconds * 1000) < 50; }));
    }

    std::unique_ptr<TestEnv> env;
    std::unique_ptr<StreamPlayerAdapter> adapter;
    PlayerControllController ctl;
};

TEST_F(PlayerControll, RateStepsAndTheirBounds) {
    openPausedAt("rate", 2);
    // Three presses of minus within the delay: 1.0 to 0.4, one engine call with the last rate.
    std::set<double> seen;
    QTimer sample;
    QObject::connect(&sample, &QTimer::timeout, [&] { seen.insert(std::round(engineSpeed(*adapter) * 10) / 10); });
    seen.insert(engineSpeed(*adapter));
    sample.start(1);
    for (int i = 0; i < 3; ++i) ctl.changeSpeed(false);
    EXPECT_DOUBLE_EQ(adapter->rate(), 0.4);
    EXPECT_DOUBLE_EQ(engineSpeed(*adapter), 1.0) << "not before the delay";
    const auto sampleNow = [&] { seen.insert(std::round(engineSpeed(*adapter) * 10) / 10); };
    ASSERT_TRUE(waitUntil([&] {
        sampleNow();
        return std::abs(engineSpeed(*adapter) - 0.4) < 1e-6;
    }));
    sample.stop();
    // Nothing between 1.0 and 0.4 reached the engine.
    EXPECT_EQ(seen, (std::set<double>{1.0, 0.4}));

    // Each control stops at its own bounds.
    const struct {
        const char *what;
        std::function<void()> step;
        double from, expected;
    } cases[] = {
        {"minus button", [&] { ctl.changeSpeed(false); }, 0.4, 0.2},
        {"plus button", [&] { ctl.changeSpeed(true); }, 3.6, 4.0},
        {"down arrow", [&] { ctl.keyPressed(Qt::Key_Down, false); ctl.keyReleased(Qt::Key_Down, false); }, 0.3, 0.1},
        {"up arrow", [&] { ctl.keyPressed(Qt::Key_Up, false); ctl.keyReleased(Qt::Key_Up, false); }, 15.8, 16.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        adapter->setRateValue(c.from);
        for (int i = 0; i < 5; ++i) c.step();
        EXPECT_DOUBLE_EQ(adapter->rate(), c.expected);
        ASSERT_TRUE(waitUntil([&] { return std::abs(engineSpeed(*adapter) - c.expected) < 1e-6; }));
    }
    // The arrows show the centre display, which the next key-down closes.
    adapter->setRateValue(1.0);
    ctl.keyPressed(Qt::Key_Up, false);
    EXPECT_TRUE(ctl.showSpeedHud());
    EXPECT_EQ(ctl.speedHudText(), "倍速 x1.1");
    EXPECT_EQ(ctl.rateText(), "x 1.1");
    ctl.keyPressed(Qt::Key_Space, false);
    EXPECT_FALSE(ctl.showSpeedHud());
}

TEST_F(PlayerControll, LongPressSpeedFollowsTheFinger) {
    openPausedAt("press", 2);
    adapter->togglePlay();
    ASSERT_TRUE(waitUntil([&] { return adapter->playing(); }));
    ctl.onLongPressStart(400);
    ctl.onLongPress();
    EXPECT_EQ(ctl.speedHudOpacity(), 0.7);
    ASSERT_TRUE(waitUntil([&] { return std::abs(engineSpeed(*adapter) - 3.0) < 1e-6; }));
    const struct {
        double y, speed;
    } moves[] = {{400, 3.0}, {385, 4.0}, {377.5, 4.5}, {500, 3.0}, {400 - 13 * 15, 16.0}, {-1000, 16.0}, {371, 4.9}};
    for (const auto &m : moves) {
        ctl.onLongPressMoveUpdate(m.y);
        EXPECT_DOUBLE_EQ(ctl.pressSpeed(), m.speed) << m.y;
        EXPECT_TRUE(waitUntil([&] { return std::abs(engineSpeed(*adapter) - m.speed) < 1e-6; })) << m.y;
    }
    EXPECT_EQ(ctl.pressSpeedText(), "  4.9");
    ctl.onLongPressEnd();
    EXPECT_EQ(ctl.speedHudOpacity(), 0);
    EXPECT_FALSE(ctl.speedHudBlink());
    EXPECT_TRUE(waitUntil([&] { return std::abs(engineSpeed(*adapter) - 1.0) < 1e-6; }));
}

TEST_F(PlayerControll, HorizontalDragSeeksTwoSecondsPerPoint) {
    openPausedAt("drag", 3.5);
    const double dur = adapter->duration() / 1000.0;
    // Whole seconds of 3.5 + 2 per point; not below 0; from duration - 5 on, duration - 6.
    const struct {
        double x;
        double target;
    } moves[] = {{100, 3}, {102, 7}, {101.4, 6}, {50, 0}, {98.5, 0}, {104, dur - 6}, {500, dur - 6}};
    ctl.dragStart(100);
    for (const auto &m : moves) {
        // A drag near the top counts as a cancel only in fullscreen.
        ctl.dragUpdate(m.x, 20);
        EXPECT_DOUBLE_EQ(ctl.seekTarget(), m.target) << m.x;
        EXPECT_FALSE(ctl.inCancelZone());
    }
    ctl.dragUpdate(102, 20);
    ctl.dragEnd();
    EXPECT_EQ(ctl.seekTarget(), 0);
    ASSERT_TRUE(waitUntil([&] { return std::abs(adapter->position() - 7000) < 50; })) << adapter->position();

    // Locked: nothing moves.
    ctl.setIsLocked(true);
    ctl.dragStart(100);
    ctl.dragUpdate(104, 300);
    EXPECT_EQ(ctl.seekTarget(), 0);
    ctl.dragEnd();
    ctl.sliderMoved(9);
    EXPECT_EQ(ctl.seekTarget(), 0);
    // The pointer sorts a press into a drag the same way.
    ctl.setIsLocked(false);
    ctl.pointerPressed(200, 200, 800);
    ctl.pointerMoved(203, 201);
    EXPECT_EQ(ctl.seekTarget(), 0) << "within the slop";
    ctl.pointerMoved(191, 202);
    EXPECT_EQ(ctl.seekTarget(), 0) << "7 s - 18 s";
    ctl.pointerMoved(199, 202);
    EXPECT_EQ(ctl.seekTarget(), 5) << "7 s - 2 s";
    ctl.pointerCanceled();
    EXPECT_EQ(ctl.seekTarget(), 0);
}

TEST_F(PlayerControll, VerticalDragsSetBrightnessLeftAndVolumeRight) {
    openPausedAt("levels", 1);
    adapter->changeVolume(0.5);
    ASSERT_TRUE(waitUntil([&] { return std::abs(adapter->volume() - 0.5) < 1e-6; }));
    ASSERT_TRUE(waitUntil([&] { return std::abs(adapter->brightness() - 0.5) < 1e-6; }));
    const struct {
        double x, toY;
        bool brightness;
        double expected;
    } drags[] = {
        {700, 240, false, 0.7},  // right half: 60 points of 300
        {100, 270, true, 0.7},   // left half: 30 points of 150
        {700, 900, false, 0.0},  // clamped
        {100, -900, true, 1.0},
    };
    for (const auto &d : drags) {
        ctl.pointerPressed(d.x, 300, 800);
        ctl.pointerMoved(d.x, 290);
        ctl.pointerMoved(d.x, d.toY);
        ctl.pointerReleased();
        const auto value = [&] { return d.brightness ? adapter->brightness() : adapter->volume(); };
        EXPECT_TRUE(waitUntil([&] { return std::abs(value() - d.expected) < 0.006; })) << d.x << " " << d.toY << " " << value();
    }
    EXPECT_EQ(ctl.seekTarget(), 0);
}

TEST_F(PlayerControll, TapsAndTheLock) {
    // Each row: an action, then showControls, showLock.
    const struct {
        const char *action;
        bool controls, lock;
    } steps[] = {
        {"tap", true, true},     {"tap", false, false},  {"double", true, true}, {"lock", false, false},
        {"tap", false, true},    {"tap", false, false},  {"double", true, true}, {"unlock", false, false},
        {"tap", true, true},     {"hide", false, false},
    };
    for (const auto &s : steps) {
        const QByteArray a = s.action;
        if (a == "tap") ctl.onTap();
        if (a == "double") ctl.onDoubleTap();
        if (a == "lock" || a == "unlock") ctl.toggleLock();
        if (a == "hide") ctl.hideControlls();
        EXPECT_EQ(ctl.showControls(), s.controls) << a.constData();
        EXPECT_EQ(ctl.showLock(), s.lock) << a.constData();
    }
    EXPECT_FALSE(ctl.isLocked());
    // The pointer: a lone tap counts once the double-tap interval has passed, two are a double tap.
    ctl.setProperty("doubleTapInterval", 50);
    ctl.pointerPressed(10, 10, 800);
    ctl.pointerReleased();
    EXPECT_FALSE(ctl.showControls());
    ASSERT_TRUE(waitUntil([&] { return ctl.showControls(); }));
    openPausedAt("taps", 1);
    ctl.pointerPressed(10, 10, 800);
    ctl.pointerReleased();
    ctl.pointerPressed(10, 10, 800);
    ctl.pointerReleased();
    ASSERT_TRUE(waitUntil([&] { return adapter->playing(); })) << "a double tap plays";
}

TEST_F(PlayerControll, RotationSwapsTheLandscapeSides) {
    // The rotation button turns a landscape request to the other side and leaves any other alone.
    const struct {
        std::optional<Qt::ScreenOrientation> before, after;
    } cases[] = {
        {Qt::LandscapeOrientation, Qt::InvertedLandscapeOrientation},
        {Qt::InvertedLandscapeOrientation, Qt::LandscapeOrientation},
        {Qt::PortraitOrientation, Qt::PortraitOrientation},
    };
    for (const auto &c : cases) {
        SettingController::changeOrientations(*c.before);
        ctl.rotate();
        EXPECT_EQ(getOrPutController<SettingController>()->orientation(), c.after) << int(*c.before);
    }
}

TEST_F(PlayerControll, ArrowTargetsStayInsideTheVideo) {
    openPausedAt("ends", 2.5);
    const double dur = adapter->duration() / 1000.0;
    // Right: +3 per step until it reaches duration - 2, which becomes duration - 5.
    QList<double> targets;
    QObject::connect(&ctl, &PlayerControllController::seekTargetChanged, [&] { targets << ctl.seekTarget(); });
    ctl.keyPressed(Qt::Key_Right, false);
    ASSERT_TRUE(waitUntil([&] { return targets.size() >= 4; }));
    ctl.keyReleased(Qt::Key_Right, false);
    EXPECT_EQ(targets.mid(0, 4), (QList<double>{2, 5, 8, dur - 5}));
    ASSERT_TRUE(waitUntil([&] { return std::abs(adapter->position() / 1000.0 - std::floor(dur - 5)) < 0.05; }))
        << adapter->position();
    // A release without its press (the key went down elsewhere) seeks nowhere; repeats do nothing.
    const qint64 at = adapter->position();
    EXPECT_TRUE(ctl.keyPressed(Qt::Key_Left, true));
    EXPECT_TRUE(ctl.keyReleased(Qt::Key_Left, false));
    EXPECT_EQ(ctl.seekTarget(), 0);
    EXPECT_EQ(adapter->position(), at);
    // Keys the overlay does not use travel on; Escape only in fullscreen.
    EXPECT_FALSE(ctl.keyPressed(Qt::Key_A, false));
    EXPECT_FALSE(ctl.keyPressed(Qt::Key_Escape, false));
    // Tab (or Menu) hands the keys to the panels' buttons: arrows and Return are theirs until Escape.
    EXPECT_TRUE(ctl.keyPressed(Qt::Key_Tab, false));
    EXPECT_TRUE(ctl.buttonMode());
    EXPECT_FALSE(ctl.keyPressed(Qt::Key_Left, false));
    EXPECT_FALSE(ctl.keyPressed(Qt::Key_Return, false));
    EXPECT_EQ(ctl.seekTarget(), 0);
    EXPECT_TRUE(ctl.keyPressed(Qt::Key_Escape, false));
    EXPECT_FALSE(ctl.buttonMode());
    EXPECT_TRUE(ctl.keyPressed(Qt::Key_M, false));
    EXPECT_TRUE(waitUntil([&] { return adapter->volume() == 0; }));
    ctl.keyPressed(Qt::Key_M, false);
    EXPECT_TRUE(waitUntil([&] { return adapter->volume() == 1.0; }));
}

} // namespace
