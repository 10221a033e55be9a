// The player's control overlay on the real interface and the real engine (rendering through
// OpenGL under the test display): keys sent to the window as a keyboard or TV remote sends them
// (auto-repeated presses of a held arrow included), the long press, the lock, the auto-hide, the
// skip buttons and the fullscreen bars. Demo-site episodes play over loopback; the key seeks need
// a video longer than a minute, so those run on a clip made with ffmpeg.
// MIVO_SHOT_DIR=dir saves screenshots of each state.

#include "support/app_window.h"
#include "support/demo_site.h"
#include "support/test_clip.h"
#include "support/proxy_address.h"
#include "support/test_env.h"
#include "support/ui_support.h"

#include "core/runtime/deployment.h"
#include "core/runtime/router.h"
#include "core/store/f_strorage.h"
#include "features/setting/setting_box.h"
#include "features/setting/setting_controller.h"
#include "player/player_adapter.h"
#include "ui/player/player_controll_controller.h"

#include <mpv/client.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// A 300-second clip (5 frames a second, small), made once per test process.
QString longClip() { return testClip(300, QStringLiteral("320x180"), 5); }

double engineSpeed(StreamPlayerAdapter *adapter) {
    char *text = mpv_get_property_string(adapter->player()->core()->handle(), "speed");
    const double speed = text ? QByteArray(text).toDouble() : 0;
    mpv_free(text);
    return speed;
}

void sendKey(QQuickWindow *window, QEvent::Type type, int key, bool autoRepeat = false) {
    QKeyEvent event(type, key, Qt::NoModifier, QString(), autoRepeat);
    QGuiApplication::sendEvent(window, &event);
}

void press(QQuickWindow *window, int key) {
    sendKey(window, QEvent::KeyPress, key);
    sendKey(window, QEvent::KeyRelease, key);
}

QString textOf(QQuickItem *item) { return item ? item->property("text").toString() : QString(); }

class PlayerControllView : public ::testing::Test {
protected:
    void SetUp() override {
        MpvEngine::setOutputs("libmpv", "null");
        Deployment::setCurrent(Deployment::fromJsonText(proxyTestDeploymentJson(proxyTestAddress()), "test"));
        env = std::make_unique<TestEnv>();
        ui::skipWelcome();
        // The local clip is opened as it is, not through the ad filter.
        SettingController::updateSetting({.isFilterAd = false});
        engine = std::make_unique<QQmlApplicationEngine>();
        window = ui::openApp(*engine, QSize(1280, 720));
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        if (adapter && adapter->isFullscreen()) {
            adapter->fullscreen();
            waitUntil([&] { return !adapter->isFullscreen(); });
        }
        engine.reset();
        Router::instance()->clear();
        env.reset();
    }

    // Opens the `--play` page, then address in it once the view draws, and waits until it plays.
    // (The view's video output comes into being with its first frame; an address that opens
    // before that, as a loopback one can, plays without a picture.)
    void play(const QString &address, const QString &title) {
        Router::instance()->push("/play", {{"url", ""}, {"title", title}});
        QQuickItem *video = ui::waitShown(window, "mpvVideo");
        ASSERT_NE(video, nullptr);
        adapter = video->property("adapter").value<StreamPlayerAdapter *>();
        ASSERT_NE(adapter, nullptr);
        QSignalSpy frames(window, &QQuickWindow::frameSwapped);
        ASSERT_TRUE(waitUntil([&] {
            window->update();
            return frames.count() >= 3;
        }));
        adapter->playFromView(true, false, "", address, title);
        ASSERT_TRUE(waitUntil([&] { return adapter->playing() && adapter->position() > 300; }, 10000))
            << "playing " << adapter->playing() << " at " << adapter->position() << ": " << ctl()->lastError().toStdString();
        ASSERT_NE(overlay(), nullptr);
    }
    void playLongClip(const QString &title) {
        const QString clip = longClip();
        ASSERT_FALSE(clip.isEmpty());
        play(clip, title);
        ASSERT_GT(adapter->duration(), 290000);
    }
    // The overlay on screen (the embedded one, or the fullscreen page's).
    QQuickItem *overlay() {
        for (QQuickItem *i : ui::findAll(window, "playerControllView"))
            if (ui::shown(i)) return i;
        return nullptr;
    }
    PlayerControllController *ctl() {
        QQuickItem *o = overlay();
        return o ? qobject_cast<PlayerControllController *>(o->property("controller").value<QObject *>()) : nullptr;
    }
    // A named part of the overlay on screen.
    QQuickItem *part(const QString &name) { return overlay() ? ui::findIn(overlay(), name) : nullptr; }
    bool partShown(const QString &name) {
        QQuickItem *p = part(name);
        return ui::shown(p) && p->opacity() > 0;
    }
    // Waits until a fading part is fully in (before a screenshot).
    bool settled(const QString &name) {
        return waitUntil([&] { return partShown(name) && part(name)->opacity() >= 1; });
    }
    // A point of the video with no control on it (left of the middle, away from the bars).
    QPoint emptySpot() {
        QQuickItem *o = overlay();
        return o->mapToScene(QPointF(o->width() * 0.3, o->height() * 0.45)).toPoint();
    }
    void tap() { QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, emptySpot()); }
    void setPaused(bool paused) {
        if (adapter->playing() == !paused) return;
        press(window, Qt::Key_Space);
        ASSERT_TRUE(waitUntil([&] { return adapter->playing() == !paused; }));
    }
    void shot(const QString &name) { ui::shotIfAsked(window, name); }

    std::unique_ptr<TestEnv> env;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;
    StreamPlayerAdapter *adapter = nullptr;
};

TEST_F(PlayerControllView, KeysPlayPauseChangeTheRateAndSeekOnRelease) {
    playLongClip("长片 第1集");
    // The overlay holds the keys from the start.
    EXPECT_TRUE(overlay()->hasActiveFocus());
    ASSERT_TRUE(waitUntil([&] { return ui::shown(ui::find(window, "overlayFocusRing")); }));

    // Space pauses and resumes, showing the panels.
    setPaused(true);
    EXPECT_TRUE(ctl()->showControls());
    ASSERT_TRUE(waitUntil([&] { return partShown("overlayBottomBar"); }));
    EXPECT_FALSE(partShown("overlayTopBar")) << "no top bar in the embedded player";
    EXPECT_FALSE(partShown("overlaySlider"));
    EXPECT_FALSE(partShown("overlayLock"));
    EXPECT_TRUE(settled("overlayBottomBar"));
    shot("overlay_embedded");
    setPaused(false);

    // Up five times: 1.5x at once on the engine and in the centre display.
    for (int i = 0; i < 5; ++i) press(window, Qt::Key_Up);
    EXPECT_DOUBLE_EQ(adapter->rate(), 1.5);
    ASSERT_TRUE(waitUntil([&] { return std::abs(engineSpeed(adapter) - 1.5) < 1e-6; }));
    ASSERT_TRUE(waitUntil([&] { return partShown("overlaySpeedHud"); }));
    EXPECT_EQ(textOf(part("overlaySpeedHudText")), "倍速 x1.5");
    EXPECT_EQ(textOf(part("overlayRate")), "x 1.5");
    shot("overlay_speed_hud");
    for (int i = 0; i < 5; ++i) press(window, Qt::Key_Down);
    EXPECT_DOUBLE_EQ(adapter->rate(), 1.0);
    ASSERT_TRUE(waitUntil([&] { return std::abs(engineSpeed(adapter) - 1.0) < 1e-6; }));
    // Any other key-down closes the speed display.
    press(window, Qt::Key_Space);
    EXPECT_FALSE(ctl()->showSpeedHud());
    ASSERT_TRUE(waitUntil([&] { return !adapter->playing(); }));
    setPaused(false);

    adapter->seekTo(20000);
    ASSERT_TRUE(waitUntil([&] { return adapter->position() >= 20000; }));
    // Holding Right: the auto-repeated presses and releases between them (sent every 30 ms, faster
    // than the 50 ms step) neither restart the step timer nor seek; the real release seeks.
    const double start = std::floor(adapter->position() / 1000.0);
    QList<double> steps;
    auto stepsConnection = QObject::connect(ctl(), &PlayerControllController::seekTargetChanged, [&] { steps << ctl()->seekTarget(); });
    QTimer repeat;
    QObject::connect(&repeat, &QTimer::timeout, [&] {
        sendKey(window, QEvent::KeyRelease, Qt::Key_Right, true);
        sendKey(window, QEvent::KeyPress, Qt::Key_Right, true);
    });
    sendKey(window, QEvent::KeyPress, Qt::Key_Right);
    repeat.start(30);
    ASSERT_TRUE(waitUntil([&] { return ctl()->seekTarget() >= start + 57; }, 5000)) << ctl()->seekTarget();
    EXPECT_LT(adapter->position() / 1000.0, start + 20) << "nothing seeks while the key is held";
    ASSERT_TRUE(waitUntil([&] { return partShown("overlaySeekHud"); }));
    const double target = ctl()->seekTarget();
    EXPECT_EQ(textOf(part("overlaySeekText")),
              PlayerControllController::toStringShort(qint64(target) * 1000) + " / " +
                  PlayerControllController::toStringShort(adapter->duration()));
    shot("overlay_seek_target");
    repeat.stop();
    sendKey(window, QEvent::KeyRelease, Qt::Key_Right);
    EXPECT_EQ(ctl()->seekTarget(), 0);
    // 3 s per step of the 50 ms repeat: 60 s per second held (the steps are counted below, not
    // timed: a loaded machine may deliver the timer late).
    EXPECT_EQ(ctl()->property("keyRepeatInterval").toInt(), 50);
    ASSERT_TRUE(waitUntil([&] { return std::abs(adapter->position() / 1000.0 - target) < 3; }, 8000))
        << adapter->position() << " for " << target;
    QObject::disconnect(stepsConnection);
    // The press set the start, every tick added 3 (a restarted timer would have stalled at the
    // start), and the release cleared it.
    ASSERT_GE(steps.size(), 21) << QStringList([&] { QStringList l; for (double v : steps) l << QString::number(v); return l; }()).join(' ').toStdString();
    EXPECT_NEAR(steps.first(), start, 1);
    EXPECT_EQ(steps.last(), 0);
    for (int i = 1; i + 1 < steps.size(); ++i) EXPECT_EQ(steps[i] - steps[i - 1], 3) << "step " << i;

    // Left at 00:10: 7, 4, then 0 over the first three steps, and the release seeks to 0.
    setPaused(true);
    adapter->seekTo(10400);
    ASSERT_TRUE(waitUntil([&] { return adapter->position() >= 10000 && adapter->position() < 11000; }));
    QList<double> targets;
    auto c = QObject::connect(ctl(), &PlayerControllController::seekTargetChanged, [&] { targets << ctl()->seekTarget(); });
    sendKey(window, QEvent::KeyPress, Qt::Key_Left);
    ASSERT_TRUE(waitUntil([&] { return targets.size() >= 4; }));
    sendKey(window, QEvent::KeyRelease, Qt::Key_Left);
    QObject::disconnect(c);
    EXPECT_EQ(targets.mid(0, 4), (QList<double>{10, 7, 4, 0}));
    ASSERT_TRUE(waitUntil([&] { return adapter->position() < 1000; }));
}

TEST_F(PlayerControllView, LongPressPlaysFastWhileHeldAndOnlyWhilePlaying) {
    play(DemoSite::shared().url("/hls/plain/longpress/index.m3u8"), "长按");
    ctl()->setProperty("longPressDelay", 200);
    ctl()->setProperty("doubleTapInterval", 100);
    struct Case {
        bool playing;
        bool display; // the blinking display and 3x from the start
    };
    for (const Case &c : {Case{true, true}, Case{false, false}}) {
        SCOPED_TRACE(c.playing ? "playing" : "paused");
        setPaused(!c.playing);
        if (!c.playing) ASSERT_EQ(ctl()->pressSpeed(), 5.0);
        const QPoint at = emptySpot();
        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, at);
        if (c.display) {
            ASSERT_TRUE(waitUntil([&] { return ctl()->speedHudOpacity() == 0.7; }));
            EXPECT_TRUE(waitUntil([&] { return std::abs(engineSpeed(adapter) - 3.0) < 1e-6; }));
            // It blinks: on and off again.
            QSignalSpy blinks(ctl(), &PlayerControllController::speedHudBlinkChanged);
            ASSERT_TRUE(waitUntil([&] { return blinks.count() >= 2; }));
            EXPECT_TRUE(partShown("overlayPressSpeed"));
            EXPECT_EQ(textOf(part("overlayPressSpeedText")), "  3.0");
            shot("overlay_long_press");
        } else {
            // The long press starts (the press speed goes back from the last case's 5 to 3) but
            // shows nothing and keeps the engine's speed.
            ASSERT_TRUE(waitUntil([&] { return ctl()->pressSpeed() == 3.0; }));
            EXPECT_EQ(ctl()->speedHudOpacity(), 0);
            EXPECT_FALSE(partShown("overlayPressSpeed"));
            EXPECT_DOUBLE_EQ(engineSpeed(adapter), 1.0);
        }
        // Up by 30 points: 5x, playing or not.
        QTest::mouseMove(window, at - QPoint(0, 15));
        QTest::mouseMove(window, at - QPoint(0, 30));
        ASSERT_TRUE(waitUntil([&] { return ctl()->pressSpeed() == 5.0; })) << ctl()->pressSpeed();
        EXPECT_TRUE(waitUntil([&] { return std::abs(engineSpeed(adapter) - 5.0) < 1e-6; }));
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, at - QPoint(0, 30));
        EXPECT_TRUE(waitUntil([&] { return std::abs(engineSpeed(adapter) - 1.0) < 1e-6; }));
        EXPECT_EQ(ctl()->speedHudOpacity(), 0);
        EXPECT_FALSE(ctl()->speedHudBlink());
        EXPECT_EQ(ctl()->seekTarget(), 0) << "a long press is no drag";
    }
}

TEST_F(PlayerControllView, FullscreenBarsAndTheLock) {
    // A long clip: a 12-second stream can end on a slow machine before the lock's keys are tried.
    playLongClip("锁屏 第2集");
    ctl()->setProperty("doubleTapInterval", 100);
    adapter->setHasEpisodes(true);
    adapter->setSourceName("演示线路");
    // F enters fullscreen; the fullscreen page's overlay takes the keys.
    press(window, Qt::Key_F);
    ASSERT_TRUE(waitUntil([&] { return adapter->isFullscreen() && ui::shown(ui::find(window, "fullscreenVideo")); }));
    ASSERT_TRUE(waitUntil([&] { return overlay() && overlay()->property("onFullscreenPage").toBool(); }));
    ASSERT_TRUE(waitUntil([&] { return overlay()->hasActiveFocus(); }));
    ctl()->setProperty("doubleTapInterval", 100);

    tap();
    ASSERT_TRUE(waitUntil([&] { return ctl()->showControls(); }));
    for (const char *name : {"overlayTopBar", "overlayBottomBar", "overlaySlider", "overlayLock", "overlaySpeedPanel",
                             "overlayEpisodesButton", "overlaySourcesButton", "overlaySettingsButton", "overlayClock"})
        EXPECT_TRUE(waitUntil([&] { return partShown(name); })) << name;
    EXPECT_EQ(textOf(part("overlayTitle")), "锁屏第2集");
    EXPECT_EQ(textOf(part("overlayBattery")), "0%") << "no battery service under the test display";
    EXPECT_TRUE(textOf(part("overlayClock")).contains(':'));
    EXPECT_TRUE(settled("overlayTopBar"));
    shot("overlay_fullscreen");

    // The list buttons only ask; the page that owns the lists opens them.
    QSignalSpy episodes(adapter, &StreamPlayerAdapter::episodesRequested);
    QSignalSpy sources(adapter, &StreamPlayerAdapter::sourcesRequested);
    ui::click(window, part("overlayEpisodesButton"));
    EXPECT_EQ(episodes.count(), 1);
    EXPECT_FALSE(ctl()->showControls());
    tap();
    ASSERT_TRUE(waitUntil([&] { return ctl()->showControls() && partShown("overlaySourcesButton"); }));
    ui::click(window, part("overlaySourcesButton"));
    EXPECT_EQ(sources.count(), 1);
    tap();
    ASSERT_TRUE(waitUntil([&] { return ctl()->showControls() && partShown("overlaySettingsButton"); }));
    QSignalSpy settings(overlay(), SIGNAL(settingsRequested()));
    ui::click(window, part("overlaySettingsButton"));
    EXPECT_EQ(settings.count(), 1);
    EXPECT_FALSE(ctl()->showControls());

    // The settings panel, by keys: the picture mode cycles back to "默认"; "确定" without turning
    // keeps the skip step; row 0 turns the skip buttons off.
    ASSERT_TRUE(ui::waitPopupOpened(window, "present_playerSettings"));
    ASSERT_TRUE(waitUntil([&] { return ui::focusName(window) == QStringLiteral("fitButton"); })) << ui::focusName(window).toStdString();
    shot("player_settings");
    for (const char *text : {"画面:铺满", "画面:拉伸", "画面:默认"}) {
        ui::key(window, Qt::Key_Return);
        EXPECT_EQ(textOf(ui::find(window, "fitButton")), QString::fromUtf8(text));
    }
    EXPECT_EQ(adapter->fit(), StreamPlayerAdapter::FitMode::contain);
    auto openStep = [&] {
        ui::find(window, "fitButton")->forceActiveFocus();
        ui::key(window, Qt::Key_Right);
        ASSERT_EQ(ui::focusName(window), QStringLiteral("fastForwardButton"));
        ui::key(window, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return ui::focusName(window) == QStringLiteral("fastForwardWheel"); }));
    };
    const int step = getOrPutController<SettingController>()->setModel().fastForwardTime;
    openStep();
    EXPECT_EQ(ui::find(window, "fastForwardWheel")->property("currentIndex").toInt(), step);
    shot("player_settings_step");
    ui::key(window, Qt::Key_Return);
    EXPECT_EQ(ui::focusName(window), QStringLiteral("fastForwardConfirm"));
    ui::key(window, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !ui::shown(ui::find(window, "playerSettingView")); }));
    EXPECT_EQ(getOrPutController<SettingController>()->setModel().fastForwardTime, step);
    tap();
    ASSERT_TRUE(waitUntil([&] { return ctl()->showControls() && partShown("overlaySettingsButton"); }));
    ui::click(window, part("overlaySettingsButton"));
    ASSERT_TRUE(ui::waitPopupOpened(window, "present_playerSettings"));
    openStep();
    for (int i = 0; i < step; ++i) ui::key(window, Qt::Key_Up);
    EXPECT_EQ(ui::find(window, "fastForwardWheel")->property("currentIndex").toInt(), 0);
    ui::key(window, Qt::Key_Return);
    ui::key(window, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !ui::shown(ui::find(window, "playerSettingView")); }));
    EXPECT_EQ(getOrPutController<SettingController>()->setModel().fastForwardTime, 0);

    // Lock: the panels go, a tap shows only the lock button; drags do nothing; keys still work.
    tap();
    ASSERT_TRUE(waitUntil([&] { return ctl()->showLock() && partShown("overlayLockButton"); }));
    ui::click(window, part("overlayLockButton"));
    EXPECT_TRUE(ctl()->isLocked());
    EXPECT_FALSE(ctl()->showControls());
    tap();
    ASSERT_TRUE(waitUntil([&] { return ctl()->showLock(); }));
    EXPECT_FALSE(ctl()->showControls());
    EXPECT_TRUE(settled("overlayLock"));
    shot("overlay_locked");
    const QPoint from = emptySpot();
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, from);
    for (int dx = 20; dx <= 200; dx += 20) QTest::mouseMove(window, from + QPoint(dx, 0));
    EXPECT_EQ(ctl()->seekTarget(), 0);
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, from + QPoint(200, 0));
    setPaused(true);
    setPaused(false);
    if (!ctl()->showLock()) tap();
    ASSERT_TRUE(waitUntil([&] { return ctl()->showLock() && partShown("overlayLockButton"); }));
    ui::click(window, part("overlayLockButton"));
    EXPECT_FALSE(ctl()->isLocked());

    // Unlocked, a drag sets a target; releasing it in the strip at the top seeks nowhere.
    setPaused(true);
    const qint64 before = adapter->position();
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(window, from + QPoint(20, 0));
    QTest::mouseMove(window, from + QPoint(2, 0));
    ASSERT_TRUE(waitUntil([&] { return ui::shown(part("overlayCancelStrip")); }));
    QTest::mouseMove(window, QPoint(from.x() + 2, 50));
    EXPECT_TRUE(ctl()->inCancelZone());
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, QPoint(from.x() + 2, 50));
    EXPECT_EQ(ctl()->seekTarget(), 0);
    // Several frames later (the player's events are handled between them) it has not moved.
    QSignalSpy frames(window, &QQuickWindow::frameSwapped);
    ASSERT_TRUE(waitUntil([&] {
        window->update();
        return frames.count() >= 20;
    }));
    EXPECT_EQ(adapter->position(), before);

    // Escape leaves fullscreen; the embedded overlay has the keys again.
    press(window, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !adapter->isFullscreen(); }));
    ASSERT_TRUE(waitUntil([&] { return overlay() && overlay()->hasActiveFocus(); }));
    EXPECT_FALSE(overlay()->property("onFullscreenPage").toBool());
    setPaused(false);
}

TEST_F(PlayerControllView, MenuLeadsTheRemoteToThePanelButtons) {
    playLongClip("遥控 第1集");
    adapter->setHasEpisodes(true);
    press(window, Qt::Key_F);
    ASSERT_TRUE(waitUntil([&] { return overlay() && overlay()->property("onFullscreenPage").toBool() && overlay()->hasActiveFocus(); }));
    ctl()->setProperty("hideDelay", 50);
    // Menu: the panels show and the play button has the focus; they stay while it lasts.
    press(window, Qt::Key_Menu);
    EXPECT_TRUE(ctl()->buttonMode());
    ASSERT_TRUE(waitUntil([&] { return ui::focusName(window) == QStringLiteral("overlayPlayButton"); }));
    QSignalSpy frames(window, &QQuickWindow::frameSwapped);
    ASSERT_TRUE(waitUntil([&] {
        window->update();
        return frames.count() >= 20;
    }));
    EXPECT_TRUE(ctl()->showControls()) << "no auto-hide while a button has the focus";
    EXPECT_TRUE(adapter->playing());
    // The arrows move between the buttons (they neither seek nor change the speed).
    ui::key(window, Qt::Key_Left);
    EXPECT_EQ(ui::focusName(window), QStringLiteral("overlaySourcesButton"));
    ui::key(window, Qt::Key_Left);
    EXPECT_EQ(ui::focusName(window), QStringLiteral("overlayEpisodesButton"));
    EXPECT_EQ(ctl()->seekTarget(), 0);
    EXPECT_DOUBLE_EQ(adapter->rate(), 1.0);
    QSignalSpy episodes(adapter, &StreamPlayerAdapter::episodesRequested);
    ui::key(window, Qt::Key_Return);
    EXPECT_EQ(episodes.count(), 1);
    // Pressing a list button closes the panels and gives the keys back to the player.
    EXPECT_FALSE(ctl()->buttonMode());
    ASSERT_TRUE(waitUntil([&] { return overlay()->hasActiveFocus(); }));

    // Up from the bottom bar reaches the top bar's "设置", which opens the settings panel.
    press(window, Qt::Key_Menu);
    ASSERT_TRUE(waitUntil([&] { return ui::focusName(window) == QStringLiteral("overlayPlayButton"); }));
    for (int i = 0; i < 4 && ui::focusName(window) != QStringLiteral("overlaySettingsButton"); ++i) ui::key(window, Qt::Key_Up);
    ASSERT_EQ(ui::focusName(window), QStringLiteral("overlaySettingsButton"));
    shot("overlay_button_mode");
    ui::key(window, Qt::Key_Return);
    ASSERT_TRUE(ui::waitPopupOpened(window, "present_playerSettings"));
    ui::key(window, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !ui::shown(ui::find(window, "playerSettingView")); }));
    ASSERT_TRUE(waitUntil([&] { return overlay()->hasActiveFocus(); }));

    // Escape in button mode leaves it, not the fullscreen page; the player's keys work again.
    press(window, Qt::Key_Menu);
    ASSERT_TRUE(waitUntil([&] { return ui::focusName(window) == QStringLiteral("overlayPlayButton"); }));
    press(window, Qt::Key_Escape);
    EXPECT_FALSE(ctl()->buttonMode());
    EXPECT_TRUE(adapter->isFullscreen());
    ASSERT_TRUE(waitUntil([&] { return overlay()->hasActiveFocus(); }));
    setPaused(true);
    setPaused(false);
    press(window, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !adapter->isFullscreen(); }));
}

TEST_F(PlayerControllView, PanelsHideByThemselvesOnlyWhilePlaying) {
    play(DemoSite::shared().url("/hls/plain/autohide/index.m3u8"), "自动隐藏");
    PlayerControllController *c = ctl();
    c->setProperty("hideDelay", 300);
    c->setProperty("doubleTapInterval", 100);
    EXPECT_FALSE(c->showControls()) << "the panels start hidden";
    tap();
    ASSERT_TRUE(waitUntil([&] { return partShown("overlayBottomBar"); }));
    ASSERT_TRUE(waitUntil([&] { return !partShown("overlayBottomBar"); }, 3000));

    // Paused: the timer runs out and the panels stay.
    QSignalSpy elapsed(c, &PlayerControllController::autoHideElapsed);
    setPaused(true);
    EXPECT_TRUE(c->showControls());
    ASSERT_TRUE(elapsed.wait(3000));
    EXPECT_TRUE(c->showControls());
    EXPECT_TRUE(partShown("overlayBottomBar"));
    // Playing again, they go.
    setPaused(false);
    ASSERT_TRUE(waitUntil([&] { return !c->showControls(); }, 3000));
}

TEST_F(PlayerControllView, SkipButtonsFollowTheSetting) {
    playLongClip("跳过");
    ctl()->setProperty("doubleTapInterval", 100);
    struct Case {
        int seconds;
        bool shown;
    };
    for (const Case &k : {Case{20, true}, Case{0, false}}) {
        SCOPED_TRACE(k.seconds);
        SettingController::updateSetting({.fastForwardTime = k.seconds});
        // The setting is read each time the panels show.
        if (ctl()->showControls()) tap();
        ASSERT_TRUE(waitUntil([&] { return !ctl()->showControls(); }));
        tap();
        ASSERT_TRUE(waitUntil([&] { return ctl()->showControls(); }));
        EXPECT_EQ(ctl()->fastForwardTime(), k.seconds);
        // Once the fades are over: the bar in, the skip buttons in or gone.
        EXPECT_TRUE(waitUntil([&] {
            const bool skipIn = partShown("overlaySkip") && part("overlaySkip")->opacity() >= 1;
            const bool skipGone = !partShown("overlaySkip");
            return part("overlayBottomBar")->opacity() >= 1 && (k.shown ? skipIn : skipGone);
        }));
        EXPECT_TRUE(ctl()->showControls());
        if (k.shown) EXPECT_EQ(textOf(ui::findIn(part("overlaySkipForward"), "overlaySkipText")), "20s");
        if (!k.shown) continue;
        setPaused(true);
        adapter->seekTo(30000);
        ASSERT_TRUE(waitUntil([&] { return adapter->position() / 1000 == 30; }));
        ui::click(window, part("overlaySkipForward"));
        ASSERT_TRUE(waitUntil([&] { return adapter->position() / 1000 == 50; })) << adapter->position();
        ui::click(window, part("overlaySkipBack"));
        ASSERT_TRUE(waitUntil([&] { return adapter->position() / 1000 == 30; })) << adapter->position();
        setPaused(false);
    }
}

} // namespace
