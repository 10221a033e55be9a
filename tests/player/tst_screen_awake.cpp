// Keeping the screen awake over the session bus (run inside dbus-run-session): a fake screensaver
// service on the private bus sees one Inhibit while something holds the screen and the matching
// UnInhibit when the last holder lets go.

#include "support/test_env.h"

#include "core/player/screen_awake.h"

#include <QDBusConnection>
#include <QObject>

namespace {

class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    QStringList calls;
public Q_SLOTS:
    uint Inhibit(const QString &, const QString &reason) {
        calls << QStringLiteral("Inhibit ") + reason;
        return 42;
    }
    void UnInhibit(uint cookie) { calls << QStringLiteral("UnInhibit %1").arg(cookie); }
};

TEST(ScreenAwake, InhibitsWhileHeldAndLetsGoWithTheLastHolder) {
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) << "run inside dbus-run-session";
    QDBusConnection service = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-screensaver"));
    ASSERT_TRUE(service.isConnected());
    FakeScreenSaver saver;
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &saver, QDBusConnection::ExportAllSlots));

    QObject first, second;
    ScreenAwake::instance().hold(&first);
    ScreenAwake::instance().hold(&second);
    ASSERT_TRUE(waitUntil([&] { return !saver.calls.isEmpty(); }));
    ScreenAwake::instance().release(&first);
    EXPECT_TRUE(ScreenAwake::instance().isHeld());
    ScreenAwake::instance().release(&second);
    ASSERT_TRUE(waitUntil([&] { return saver.calls.size() >= 2; }));
    EXPECT_EQ(saver.calls, (QStringList{QStringLiteral("Inhibit 正在播放视频"), QStringLiteral("UnInhibit 42")}));
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-screensaver"));
}

} // namespace

#include "tst_screen_awake.moc"
