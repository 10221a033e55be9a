// The video views on the real interface and the real engine rendering through OpenGL: a demo
// episode opened as `--play` opens it, real frames in the embedded view, the fit modes, and the
// fullscreen page (window full screen, back refused, closed again by toggleFullscreen).
// MIVO_SHOT_DIR=dir saves screenshots of both views.

#include "support/app_window.h"
#include "support/demo_site.h"
#include "support/proxy_address.h"
#include "support/test_clip.h"
#include "support/test_env.h"
#include "support/ui_support.h"

#include "core/player/screen_awake.h"
#include "core/runtime/deployment.h"
#include "core/runtime/router.h"
#include "core/store/f_strorage.h"
#include "features/setting/setting_box.h"
#include "features/setting/setting_controller.h"
#include "player/fpip_controller.h"
#include "player/mpris/mpris_publisher.h"
#include "player/player_adapter.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

namespace {

// Distinct colours in the middle third of an item's area of a window grab: a test picture has
// many, an empty (black) view one.
int colours(const QImage &grab, QQuickItem *item, qreal dpr) {
    const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    const QRect area = QRect(int(r.x() + r.width() / 3) * dpr, int(r.y() + r.height() / 3) * dpr, int(r.width() / 3) * dpr,
                             int(r.height() / 3) * dpr) &
                       grab.rect();
    QSet<QRgb> seen;
    for (int y = area.top(); y < area.bottom(); y += 4)
        for (int x = area.left(); x < area.right(); x += 4)
            seen.insert(grab.pixel(x, y));
    return int(seen.size());
}

class PlayerView : public ::testing::Test {
protected:
    void SetUp() override {
        MpvEngine::setOutputs("libmpv", "null");
        Deployment::setCurrent(Deployment::fromJsonText(proxyTestDeploymentJson(proxyTestAddress()), "test"));
        env = std::make_unique<TestEnv>();
        ui::skipWelcome();
        engine = std::make_unique<QQmlApplicationEngine>();
        window = ui::openApp(*engine, QSize(1280, 720));
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        engine.reset();
        Router::instance()->clear();
        env.reset();
    }
    void shot(const QString &name) { ui::shotIfAsked(window, name); }
    QQuickItem *waitFor(const QString &name, int ms = 8000) { return ui::waitShown(window, name, ms); }
    // Waits until the view shows a picture with many colours.
    bool showsPicture(QQuickItem *view) {
        return waitUntil([&] { return colours(window->grabWindow(), view, window->devicePixelRatio()) > 20; }, 10000);
    }

    std::unique_ptr<TestEnv> env;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;
};

TEST_F(PlayerView, EpisodePlaysInTheEmbeddedViewAndTheFullscreenPage) {
    Router::instance()->push("/play", {{"url", DemoSite::shared().url("/hls/plain/view/index.m3u8")}, {"title", "演示 第1集"}});
    QQuickItem *embedded = waitFor("embeddedVideo");
    ASSERT_NE(embedded, nullptr);
    QPointer<QQuickItem> video = ui::find(window, "mpvVideo");
    ASSERT_NE(video, nullptr);
    auto *adapter = video->property("adapter").value<StreamPlayerAdapter *>();
    ASSERT_NE(adapter, nullptr);
    ASSERT_TRUE(waitUntil([&] { return adapter->playing() && adapter->position() > 1500; }, 10000));
    EXPECT_EQ(adapter->positionKey(), "演示第1集");
    EXPECT_EQ(adapter->videoSize(), QSize(320, 180));
    ASSERT_TRUE(showsPicture(video));
    // contain: the 16:9 picture fits inside the view, centred.
    EXPECT_LE(video->width(), embedded->width() + 0.5);
    EXPECT_LE(video->height(), embedded->height() + 0.5);
    EXPECT_NEAR(video->width() / video->height(), 16.0 / 9.0, 0.01);
    shot("player_embedded");
    EXPECT_TRUE(ScreenAwake::instance().isHeld());
    // The embedded view keeps playing in the background.
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    const qint64 inactiveAt = adapter->position();
    EXPECT_TRUE(waitUntil([&] { return adapter->position() > inactiveAt + 300; }, 5000)) << "the picture goes on";
    EXPECT_TRUE(adapter->playing());
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);

    ui::click(window, ui::find(window, "fullscreenButton"));
    QQuickItem *full = waitFor("fullscreenVideo");
    ASSERT_NE(full, nullptr);
    EXPECT_TRUE(adapter->isFullscreen());
    EXPECT_EQ(window->visibility(), QWindow::FullScreen);
    QQuickItem *fullVideo = nullptr;
    for (QQuickItem *i : ui::findAll(window, "mpvVideo"))
        if (ui::shown(i) && i != video) fullVideo = i;
    ASSERT_NE(fullVideo, nullptr);
    ASSERT_TRUE(showsPicture(fullVideo));
    shot("player_fullscreen");

    // The fit modes size the picture in place.
    adapter->setFitValue(2); // fill
    ASSERT_TRUE(waitUntil(
        [&] { return std::abs(fullVideo->width() - full->width()) < 1 && std::abs(fullVideo->height() - full->height()) < 1; }));
    adapter->setFitValue(1); // cover
    ASSERT_TRUE(
        waitUntil([&] { return fullVideo->width() >= full->width() - 0.5 && fullVideo->height() >= full->height() - 0.5; }));
    EXPECT_NEAR(fullVideo->width() / fullVideo->height(), 16.0 / 9.0, 0.01);

    // Back is refused on the fullscreen page; toggleFullscreen closes it.
    const int depth = Router::instance()->depth();
    EXPECT_FALSE(Router::instance()->back());
    EXPECT_EQ(Router::instance()->depth(), depth);
    adapter->fullscreen();
    ASSERT_TRUE(waitUntil([&] { return !adapter->isFullscreen(); }));
    EXPECT_EQ(Router::instance()->depth(), depth - 1);
    EXPECT_NE(window->visibility(), QWindow::FullScreen);
    ASSERT_TRUE(waitUntil([&] { return ui::shown(video); }));
    EXPECT_TRUE(adapter->playing());
}

TEST_F(PlayerView, AFileOpenedBeforeItsViewDrawsStillGetsItsPicture) {
    // mpv draws only into a context the view creates when it first draws; an address opened
    // before that is held until then instead of playing without a picture.
    StreamPlayerAdapter adapter;
    QCoro::waitFor(adapter.play(false, false, std::nullopt, DemoSite::shared().url("/hls/plain/early/index.m3u8"), QStringLiteral("早开")));
    ASSERT_TRUE(adapter.player()->isWaitingForView());
    QQmlComponent component(engine.get());
    component.setData("import QtQuick\nimport Mivo\nPlayerAdapterView { width: 640; height: 360 }", QUrl());
    std::unique_ptr<QObject> object(component.createWithInitialProperties({{"adapter", QVariant::fromValue(&adapter)}}));
    auto *view = qobject_cast<QQuickItem *>(object.get());
    ASSERT_NE(view, nullptr) << component.errorString().toStdString();
    view->setParentItem(window->contentItem());
    view->setZ(1000);
    ASSERT_TRUE(waitUntil([&] { return adapter.videoSize() == QSize(320, 180); }, 10000));
    EXPECT_FALSE(adapter.player()->isWaitingForView());
    EXPECT_TRUE(showsPicture(view));
    // The video the user sees is the one the desktop's media controls control; the application
    // lets them raise the window and quit.
    MprisPublisher &mpris = MprisPublisher::instance();
    EXPECT_TRUE(waitUntil([&] { return mpris.current() == &adapter; }));
    EXPECT_TRUE(mpris.canRaise());
    EXPECT_TRUE(mpris.canQuit());
    view->setVisible(false);
    EXPECT_TRUE(waitUntil([&] { return mpris.current() != &adapter; }));
    view->setVisible(true);
    EXPECT_TRUE(waitUntil([&] { return mpris.current() == &adapter; }));
    object.reset();
    EXPECT_TRUE(waitUntil([&] { return mpris.current() != &adapter; }));
    QCoro::waitFor(adapter.release());
}

TEST_F(PlayerView, FullscreenPagePausesInTheBackgroundAndStaysPaused) {
    Router::instance()->push("/play", {{"url", DemoSite::shared().url("/hls/plain/background/index.m3u8")}, {"title", "后台"}});
    QQuickItem *video = waitFor("mpvVideo");
    ASSERT_NE(video, nullptr);
    auto *adapter = video->property("adapter").value<StreamPlayerAdapter *>();
    ASSERT_TRUE(waitUntil([&] { return adapter->playing() && adapter->position() > 500; }, 10000));
    adapter->fullscreen();
    ASSERT_NE(waitFor("fullscreenVideo"), nullptr);
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    ASSERT_TRUE(waitUntil([&] { return !adapter->playing(); }));
    // The screen may sleep again while nothing plays.
    EXPECT_FALSE(ScreenAwake::instance().isHeld());
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    // Several frames later (the player's events are handled between them) it is still paused.
    QSignalSpy frames(window, &QQuickWindow::frameSwapped);
    ASSERT_TRUE(waitUntil([&] {
        window->update();
        return frames.count() >= 5;
    }));
    EXPECT_FALSE(adapter->playing());
    adapter->fullscreen();
    ASSERT_TRUE(waitUntil([&] { return !adapter->isFullscreen(); }));
}

TEST_F(PlayerView, PictureInPictureShrinksTheWindowToTheVideoAndBack) {
    // A long clip: the video must still play when it comes back.
    const QString clip = testClip(300, QStringLiteral("320x180"), 5);
    ASSERT_FALSE(clip.isEmpty());
    // The local clip is opened as it is, not through the ad filter.
    SettingController::updateSetting({.isFilterAd = false});
    Router::instance()->push("/play", {{"url", clip}, {"title", "画中画 第3集"}});
    QPointer<QQuickItem> video = waitFor("mpvVideo");
    ASSERT_NE(video, nullptr);
    auto *adapter = video->property("adapter").value<StreamPlayerAdapter *>();
    ASSERT_TRUE(waitUntil([&] { return adapter->playing() && adapter->position() > 300; }, 10000));
    ASSERT_TRUE(showsPicture(video));
    const QRect before = window->geometry();
    const Qt::WindowFlags flagsBefore = window->flags();

    auto *pip = getOrPutController<FPiPController>();
    ASSERT_TRUE(waitUntil([&] { return pip->supportPiP(); })) << "a desktop with windows offers it";
    EXPECT_EQ(ui::find(window, "pipVideo"), nullptr) << "no video view while nothing is held";
    pip->open(adapter, QStringLiteral("画中画 第3集"));
    // The window becomes a small frameless one above the others, showing only the video.
    ASSERT_TRUE(waitUntil([&] { return window->width() == 400 && window->height() == 225; }));
    EXPECT_TRUE(window->flags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(window->flags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(window->title(), QStringLiteral("画中画 第3集"));
    QQuickItem *small = ui::find(window, "pipVideo");
    ASSERT_TRUE(ui::shown(small));
    QQuickItem *smallVideo = ui::findIn(small, "mpvVideo");
    ASSERT_NE(smallVideo, nullptr);
    ASSERT_TRUE(showsPicture(smallVideo));
    const qint64 at = adapter->position();
    EXPECT_TRUE(waitUntil([&] { return adapter->position() > at + 300; })) << "playback goes on";
    shot("player_pip");
    // Space plays and pauses in the small window.
    ui::key(window, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return !adapter->playing(); }));
    ui::key(window, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return adapter->playing(); }));

    // Escape gives the window back its size, frame and page; the video goes on there.
    ui::key(window, Qt::Key_Escape);
    EXPECT_EQ(pip->adapter(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return window->size() == before.size(); })) << window->width() << "x" << window->height();
    EXPECT_EQ(window->flags(), flagsBefore);
    // The small window's video view is gone with it (an idle one would keep a framebuffer).
    EXPECT_TRUE(waitUntil([&] { return ui::find(window, "pipVideo") == nullptr; }));
    const int frames = video->property("framesRendered").toInt();
    EXPECT_TRUE(waitUntil([&] { return video->property("framesRendered").toInt() > frames + 5; }, 10000));
    EXPECT_TRUE(showsPicture(video));
    EXPECT_TRUE(adapter->playing());
}

} // namespace
