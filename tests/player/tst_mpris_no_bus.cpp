// Without a session bus: nothing is published, no bus is started (libdbus would launch one when
// the environment names none), and a shown adapter plays on the real headless engine as usual.

#include "support/test_clip.h"
#include "support/test_env.h"

#include "core/runtime/session_bus.h"
#include "player/mpris/mpris_publisher.h"
#include "player/player_adapter.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QFile>
#include <QTemporaryDir>

namespace {

TEST(MprisNoBusTest, NothingIsPublishedAndPlaybackGoesOn) {
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());

    // No address and no user bus socket: no connection is tried at all (it would autolaunch).
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    EXPECT_FALSE(SessionBus::addressKnown());
    QFile socket(runtime.filePath("bus"));
    ASSERT_TRUE(socket.open(QIODevice::WriteOnly));
    EXPECT_TRUE(SessionBus::addressKnown()); // systemd's per-user bus is used where it exists
    socket.remove();

    // An address that points nowhere.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + runtime.filePath("none").toLocal8Bit());
    TestEnv env;
    MpvEngine::setOutputs("null", "null");
    const QString clip = testClip(30, QStringLiteral("96x54"), 5);
    ASSERT_FALSE(clip.isEmpty());
    StreamPlayerAdapter adapter;
    QObject view;
    MprisPublisher &publisher = MprisPublisher::instance();
    publisher.setShown(&view, &adapter);
    QCoro::waitFor(adapter.play(false, false, std::nullopt, clip, QStringLiteral("无总线 第1集")));

    ASSERT_TRUE(waitUntil([] { return SessionBus::instance().state() == SessionBus::State::unavailable; }));
    ASSERT_TRUE(waitUntil([&] { return adapter.playing() && adapter.position() > 500; }, 15000));
    EXPECT_EQ(publisher.current(), &adapter);
    EXPECT_EQ(publisher.busName(), "");
    // Playback and its controls go on.
    const qint64 from = adapter.position();
    EXPECT_TRUE(waitUntil([&] { return adapter.position() >= from + 1000; }));
    adapter.seekTo(20'000);
    EXPECT_TRUE(waitUntil([&] { return adapter.position() >= 20'000; }));
    EXPECT_EQ(publisher.busName(), "");

    publisher.setShown(&view, nullptr);
    QCoro::waitFor(adapter.release());
}

} // namespace
