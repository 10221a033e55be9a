// MPRIS publishing on a private session bus (ctest runs this inside dbus-run-session). Real
// headless mpv adapters play local clips; a second bus connection looks at them as a desktop's
// media controls would: the name and its fallback, the root and Player properties, the controls
// going through the adapter (pause, seek clamps, SetPosition's trackid and range checks, rate and
// volume), PropertiesChanged and Seeked, including the seeks of resume and skip sections, and
// which of several shown adapters is published.

#include "support/test_clip.h"
#include "support/test_env.h"

#include "core/store/f_strorage.h"
#include "player/mpris/mpris_publisher.h"
#include "player/player_adapter.h"
#include "player/player_boxes.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QSignalSpy>

namespace {

const QString kRoot = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kService = MprisPublisher::kServiceName;

// a{sv} values arrive as QDBusArgument; everything else as plain values.
QVariant plain(const QVariant &v) {
    if (v.userType() == qMetaTypeId<QDBusArgument>()) return qdbus_cast<QVariantMap>(v.value<QDBusArgument>());
    return v;
}

// A desktop's view of the bus: its own connection, the calls it makes and the signals it gets.
class BusClient : public QObject {
    Q_OBJECT
public:
    BusClient() : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("mpris-test-client"))) {
        m_bus.connect({}, MprisPublisher::kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                      QStringLiteral("PropertiesChanged"), this, SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
        m_bus.connect({}, MprisPublisher::kObjectPath, kPlayer, QStringLiteral("Seeked"), this, SLOT(onSeeked(qlonglong)));
    }
    ~BusClient() override { QDBusConnection::disconnectFromBus(QStringLiteral("mpris-test-client")); }

    bool connected() const { return m_bus.isConnected(); }
    bool hasOwner(const QString &name) { return m_bus.interface()->isServiceRegistered(name).value(); }

    // The reply of a call to the published player (the player runs on this thread, so the call
    // is waited for with the event loop running).
    QDBusMessage call(const QString &interface, const QString &method, const QVariantList &args = {}) {
        QDBusMessage m = QDBusMessage::createMethodCall(kService, MprisPublisher::kObjectPath, interface, method);
        m.setArguments(args);
        QDBusPendingCall pending = m_bus.asyncCall(m);
        EXPECT_TRUE(waitUntil([&] { return pending.isFinished(); }));
        EXPECT_FALSE(pending.isError()) << pending.error().message().toStdString();
        return pending.reply();
    }
    QVariant get(const QString &interface, const QString &name) {
        const QDBusMessage reply =
            call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"), {interface, name});
        if (reply.arguments().isEmpty()) return {};
        return plain(reply.arguments().first().value<QDBusVariant>().variant());
    }
    void set(const QString &name, const QVariant &value) {
        call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
             {kPlayer, name, QVariant::fromValue(QDBusVariant(value))});
    }
    QVariantMap metadata() { return get(kPlayer, QStringLiteral("Metadata")).toMap(); }
    qlonglong position() { return get(kPlayer, QStringLiteral("Position")).toLongLong(); }

    // The last value PropertiesChanged announced for a Player property.
    QVariant announced(const QString &name) const {
        for (auto it = changes.crbegin(); it != changes.crend(); ++it)
            if (it->first == kPlayer && it->second.contains(name)) return it->second.value(name);
        return {};
    }
    bool everAnnounced(const QString &name) const {
        for (const auto &c : changes)
            if (c.second.contains(name)) return true;
        return false;
    }

    QList<std::pair<QString, QVariantMap>> changes;
    QList<qlonglong> seeks;

public Q_SLOTS:
    void onPropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &) {
        QVariantMap values;
        for (auto it = changed.cbegin(); it != changed.cend(); ++it)
            values.insert(it.key(), plain(it.value()));
        changes.append({interface, values});
    }
    void onSeeked(qlonglong position) { seeks.append(position); }

private:
    QDBusConnection m_bus;
};

class MprisTest : public ::testing::Test {
protected:
    void SetUp() override {
        MpvEngine::setOutputs("null", "null");
        ASSERT_TRUE(client.connected()) << "no session bus: run inside dbus-run-session";
        ASSERT_FALSE(clip.isEmpty());
    }
    void TearDown() override {
        for (QObject *view : {&view1, &view2})
            MprisPublisher::instance().setShown(view, nullptr);
        // Each test starts with the name off the bus.
        EXPECT_TRUE(waitUntil([&] { return !client.hasOwner(kService); }));
        for (auto &a : adapters)
            QCoro::waitFor(a->release());
        MprisPublisher::setRaiseHook({});
        MprisPublisher::setQuitHook({});
    }

    StreamPlayerAdapter *newAdapter() {
        adapters.push_back(std::make_unique<StreamPlayerAdapter>());
        return adapters.back().get();
    }
    static void play(StreamPlayerAdapter *a, const QString &path, const QString &title, bool isLive = false) {
        QCoro::waitFor(a->play(false, isLive, std::nullopt, path, title));
    }
    bool published() {
        return waitUntil([&] { return MprisPublisher::instance().busName() == kService && client.hasOwner(kService); });
    }

    TestEnv env;
    BusClient client;
    QObject view1, view2; // stand-ins for the views that show adapters
    std::vector<std::unique_ptr<StreamPlayerAdapter>> adapters;
    QString clip = testClip(60, QStringLiteral("96x54"), 5);
};

TEST_F(MprisTest, PublishesTheShownPlayerAndControlsItThroughTheAdapter) {
    int raised = 0, quitted = 0;
    MprisPublisher::setRaiseHook([&] { ++raised; });
    MprisPublisher::setQuitHook([&] { ++quitted; });
    StreamPlayerAdapter *a = newAdapter();
    MprisPublisher::instance().setShown(&view1, a);
    play(a, clip, QStringLiteral("演示 第1集"));
    ASSERT_TRUE(published());

    // The root interface.
    EXPECT_EQ(client.get(kRoot, "Identity").toString(), QStringLiteral("mivo影视"));
    EXPECT_EQ(client.get(kRoot, "DesktopEntry").toString(), "mivo_video");
    EXPECT_EQ(client.get(kRoot, "HasTrackList"), QVariant(false));
    EXPECT_EQ(client.get(kRoot, "CanRaise"), QVariant(true));
    EXPECT_EQ(client.get(kRoot, "CanQuit"), QVariant(true));
    client.call(kRoot, "Raise");
    client.call(kRoot, "Quit");
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(quitted, 1);

    // The Player interface: status, metadata with the track and its length, rates and flags.
    ASSERT_TRUE(waitUntil([&] { return a->playing() && a->duration() > 0; }, 15000));
    EXPECT_EQ(client.get(kPlayer, "PlaybackStatus").toString(), "Playing");
    QVariantMap meta = client.metadata();
    const QDBusObjectPath track = meta.value("mpris:trackid").value<QDBusObjectPath>();
    EXPECT_TRUE(track.path().startsWith("/org/mivo_video/track/")) << track.path().toStdString();
    EXPECT_EQ(meta.value("xesam:title").toString(), QStringLiteral("演示 第1集"));
    EXPECT_EQ(meta.value("mpris:length").userType(), QMetaType::LongLong);
    EXPECT_EQ(meta.value("mpris:length").toLongLong(), qlonglong(a->duration()) * 1000);
    EXPECT_NEAR(meta.value("mpris:length").toDouble(), 60e6, 0.5e6);
    EXPECT_FALSE(meta.contains("mpris:artUrl"));
    EXPECT_EQ(client.get(kPlayer, "Rate").toDouble(), 1.0);
    EXPECT_EQ(client.get(kPlayer, "MinimumRate").toDouble(), 0.1);
    EXPECT_EQ(client.get(kPlayer, "MaximumRate").toDouble(), 16.0);
    for (const char *flag : {"CanControl", "CanPlay", "CanPause", "CanSeek"})
        EXPECT_EQ(client.get(kPlayer, flag), QVariant(true)) << flag;
    for (const char *flag : {"CanGoNext", "CanGoPrevious"})
        EXPECT_EQ(client.get(kPlayer, flag), QVariant(false)) << flag;

    // The poster, when the page knows one: web addresses only.
    a->setPosterUrl("http://127.0.0.1:1/poster.jpg");
    ASSERT_TRUE(waitUntil([&] { return client.announced("Metadata").toMap().value("mpris:artUrl") == "http://127.0.0.1:1/poster.jpg"; }));
    a->setPosterUrl("file:///etc/passwd");
    ASSERT_TRUE(waitUntil([&] { return client.announced("Metadata").isValid() && !client.announced("Metadata").toMap().contains("mpris:artUrl"); }));

    // Position is read on demand, in microseconds.
    const QVariant p1 = client.get(kPlayer, "Position");
    EXPECT_EQ(p1.userType(), QMetaType::LongLong);
    EXPECT_TRUE(waitUntil([&] { return client.position() > p1.toLongLong(); }));

    // PlayPause pauses and resumes the adapter; each change is announced.
    client.call(kPlayer, "PlayPause");
    ASSERT_TRUE(waitUntil([&] { return client.announced("PlaybackStatus") == "Paused"; }));
    EXPECT_FALSE(a->playing());
    client.call(kPlayer, "PlayPause");
    ASSERT_TRUE(waitUntil([&] { return client.announced("PlaybackStatus") == "Playing" && a->playing(); }));

    // Seek is relative and clamped as the adapter clamps; Seeked reports where it landed.
    const qint64 before = a->position();
    client.call(kPlayer, "Seek", {qlonglong(10'000'000)});
    ASSERT_TRUE(waitUntil([&] { return client.seeks.size() == 1; }));
    EXPECT_GE(client.seeks[0], (before + 10'000) * 1000);
    EXPECT_LT(client.seeks[0], (before + 12'000) * 1000);
    EXPECT_TRUE(waitUntil([&] { return client.position() >= client.seeks[0]; }));
    client.call(kPlayer, "Pause"); // so the clip does not reach its end from the clamp below
    ASSERT_TRUE(waitUntil([&] { return client.announced("PlaybackStatus") == "Paused"; }));
    client.call(kPlayer, "Seek", {qlonglong(1'000'000'000'000)});
    ASSERT_TRUE(waitUntil([&] { return client.seeks.size() == 2; }));
    EXPECT_EQ(client.seeks[1], (qlonglong(a->duration()) - 1000) * 1000);
    client.call(kPlayer, "Seek", {qlonglong(-1'000'000'000'000)});
    ASSERT_TRUE(waitUntil([&] { return client.seeks.size() == 3; }));
    EXPECT_EQ(client.seeks[2], 0);
    client.call(kPlayer, "Play");
    ASSERT_TRUE(waitUntil([&] { return a->playing(); }));

    // SetPosition goes to an absolute place of the current track only.
    client.seeks.clear();
    client.call(kPlayer, "SetPosition", {QVariant::fromValue(track), qlonglong(20'000'000)});
    ASSERT_TRUE(waitUntil([&] { return client.seeks.size() == 1; }));
    EXPECT_EQ(client.seeks[0], 20'000'000);
    ASSERT_TRUE(waitUntil([&] { return a->position() >= 20'000; }));
    struct Ignored {
        const char *name;
        QDBusObjectPath track;
        qlonglong position;
    };
    const Ignored ignored[] = {
        {"another track", QDBusObjectPath("/org/mivo_video/track/999999"), 3'000'000},
        {"no track", QDBusObjectPath("/org/mpris/MediaPlayer2/TrackList/NoTrack"), 3'000'000},
        {"past the end", track, qlonglong(a->duration()) * 1000 + 1},
        {"negative", track, -1},
    };
    for (const Ignored &c : ignored) {
        const qint64 from = a->position();
        client.call(kPlayer, "SetPosition", {QVariant::fromValue(c.track), c.position});
        // Playback goes on from where it was (an honoured call would have moved it back or to the end).
        EXPECT_TRUE(waitUntil([&] { return a->position() >= from + 600; })) << c.name;
        EXPECT_LT(a->position(), from + 5000) << c.name;
        EXPECT_TRUE(client.seeks.size() == 1) << c.name;
    }

    // Rate: the adapter's chosen speed, clamped to 0.1..16; 0 pauses.
    struct RateCase {
        double set, expected;
    };
    for (const RateCase &c : {RateCase{20, 16}, RateCase{0.05, 0.1}, RateCase{2.5, 2.5}, RateCase{1, 1}}) {
        client.set("Rate", c.set);
        EXPECT_DOUBLE_EQ(a->rate(), c.expected) << c.set;
        EXPECT_TRUE(waitUntil([&] { return client.announced("Rate").toDouble() == c.expected; })) << c.set;
    }
    client.set("Rate", 0.0);
    EXPECT_TRUE(waitUntil([&] { return client.announced("PlaybackStatus") == "Paused"; }));
    EXPECT_DOUBLE_EQ(a->rate(), 1.0);
    client.set("Volume", 0.5);
    EXPECT_TRUE(waitUntil([&] { return qAbs(a->volume() - 0.5) < 0.01 && qAbs(client.announced("Volume").toDouble() - 0.5) < 0.01; }));

    // Another episode is another track, announced with its title.
    play(a, testClip(20, QStringLiteral("96x54"), 5), QStringLiteral("演示 第2集"));
    ASSERT_TRUE(waitUntil([&] {
        const QVariantMap m = client.announced("Metadata").toMap();
        return m.value("xesam:title") == QStringLiteral("演示 第2集") && m.value("mpris:trackid").value<QDBusObjectPath>() != track;
    }));
    EXPECT_FALSE(client.everAnnounced("Position"));

    // Stop goes through the adapter; the name stays while the player is shown.
    client.call(kPlayer, "Stop");
    EXPECT_TRUE(waitUntil([&] { return client.announced("PlaybackStatus") == "Stopped"; }));
    EXPECT_TRUE(a->playUrl().isEmpty());
    EXPECT_TRUE(client.hasOwner(kService));
}

TEST_F(MprisTest, TheLastShownPlayerIsPublishedAndHidingFallsBack) {
    StreamPlayerAdapter *first = newAdapter();
    StreamPlayerAdapter *second = newAdapter();
    MprisPublisher::instance().setShown(&view1, first);
    play(first, clip, "第一");
    ASSERT_TRUE(published());
    EXPECT_EQ(client.metadata().value("xesam:title"), "第一");

    // A live channel shown on top: published instead, without seeking or a length.
    MprisPublisher::instance().setShown(&view2, second);
    play(second, testClip(20, QStringLiteral("96x54"), 5), "直播", true);
    ASSERT_TRUE(waitUntil([&] { return client.announced("Metadata").toMap().value("xesam:title") == "直播"; }));
    EXPECT_EQ(client.announced("CanSeek"), QVariant(false));
    ASSERT_TRUE(waitUntil([&] { return second->duration() > 0; }, 15000));
    EXPECT_FALSE(client.metadata().contains("mpris:length"));
    EXPECT_EQ(MprisPublisher::instance().current(), second);

    // Hidden: back to the player still shown; then nothing is left and the name goes.
    MprisPublisher::instance().setShown(&view2, nullptr);
    ASSERT_TRUE(waitUntil([&] { return client.announced("Metadata").toMap().value("xesam:title") == "第一"; }));
    EXPECT_EQ(client.announced("CanSeek"), QVariant(true));
    MprisPublisher::instance().setShown(&view1, nullptr);
    EXPECT_TRUE(waitUntil([&] { return !client.hasOwner(kService); }));
    EXPECT_EQ(MprisPublisher::instance().busName(), "");
}

TEST_F(MprisTest, TakenNameFallsBackToAnInstanceName) {
    // Another client already plays under the plain name.
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("mpris-other-player"));
    ASSERT_TRUE(other.registerService(kService));
    StreamPlayerAdapter *a = newAdapter();
    MprisPublisher::instance().setShown(&view1, a);
    play(a, clip, "第二个");
    const QString instance = kService + ".instance" + QString::number(QCoreApplication::applicationPid());
    ASSERT_TRUE(waitUntil([&] { return MprisPublisher::instance().busName() == instance && client.hasOwner(instance); }));
    MprisPublisher::instance().setShown(&view1, nullptr);
    EXPECT_TRUE(waitUntil([&] { return !client.hasOwner(instance); }));
    other.unregisterService(kService);
    QDBusConnection::disconnectFromBus(QStringLiteral("mpris-other-player"));
}

TEST_F(MprisTest, SeekedFollowsThePlayersOwnSeeks) {
    // The resume of a saved position and a skipped section both move the player by themselves.
    struct Case {
        const char *name;
        QString title;
        std::function<void()> prepare;
        int clipSeconds; // a clip of its own for each case (the same address would only toggle pause)
        qlonglong expected;
    };
    const Case cases[] = {
        {"resume", "续播 第1集", [] { FStrorage::videoPosBox().put(QStringLiteral("续播第1集"), Json(12)); }, 40, 12'000'000},
        {"skip section", "跳过 第1集", [] { storeTimeSections(QStringLiteral("跳过"), {{2, 9}}); }, 30, 9'000'000},
    };
    StreamPlayerAdapter *a = newAdapter();
    MprisPublisher::instance().setShown(&view1, a);
    for (const Case &c : cases) {
        c.prepare();
        client.seeks.clear();
        play(a, testClip(c.clipSeconds, QStringLiteral("96x54"), 5), c.title);
        ASSERT_TRUE(published()) << c.name;
        EXPECT_TRUE(waitUntil([&] { return client.seeks.contains(c.expected); }, 15000)) << c.name;
    }
}

TEST_F(MprisTest, NextAndPreviousAskTheEpisodeListsOwner) {
    StreamPlayerAdapter *a = newAdapter();
    QSignalSpy next(a, &StreamPlayerAdapter::nextRequested);
    QSignalSpy previous(a, &StreamPlayerAdapter::previousRequested);
    MprisPublisher::instance().setShown(&view1, a);
    play(a, clip, "剧集 第1集");
    ASSERT_TRUE(published());
    client.call(kPlayer, "Next");
    EXPECT_EQ(next.count(), 0); // no episode after this one

    a->setCanGoNext(true);
    ASSERT_TRUE(waitUntil([&] { return client.announced("CanGoNext") == QVariant(true); }));
    client.call(kPlayer, "Next");
    client.call(kPlayer, "Previous");
    EXPECT_EQ(next.count(), 1);
    EXPECT_EQ(previous.count(), 0);
    a->setCanGoPrevious(true);
    ASSERT_TRUE(waitUntil([&] { return client.announced("CanGoPrevious") == QVariant(true); }));
    client.call(kPlayer, "Previous");
    EXPECT_EQ(previous.count(), 1);
}

} // namespace

#include "tst_mpris.moc"
