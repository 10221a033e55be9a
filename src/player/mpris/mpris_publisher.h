#pragma once
// Publishes the player the user sees over MPRIS, the desktop's media-control protocol (media keys,
// the desktop's media controls, KDE Connect, playerctl), as org.mpris.MediaPlayer2.mivo_video
// (org.mpris.MediaPlayer2.mivo_video.instance<pid> when another process holds that name).
//
// Views report which adapter they show; the last shown adapter that has opened a video is the
// current one, and the name stays on the bus while there is one. With no session bus nothing is
// published and nothing waits for one (SessionBus). Changes are announced with PropertiesChanged
// once per event-loop turn; Position is read on demand and never announced; every seek of the
// current adapter is announced with Seeked.

#include "player/player_adapter.h"

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>

#include <functional>
#include <optional>

class MprisPlayerAdaptor;
class MprisRootAdaptor;

class MprisPublisher : public QObject {
    Q_OBJECT
public:
    // Inline, so that they are ready before the statics of any file that includes this one.
    inline static const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
    inline static const QString kServiceName = QStringLiteral("org.mpris.MediaPlayer2.mivo_video");

    static MprisPublisher &instance();

    // `view` shows `adapter` from now on (nullptr: it shows no adapter any more). A view that is
    // destroyed must report nullptr first.
    void setShown(const QObject *view, StreamPlayerAdapter *adapter);
    // The adapter published (or about to be, while the bus is reached); null when there is none.
    StreamPlayerAdapter *current() const { return m_current; }
    // The name owned on the bus; "" while nothing is published.
    QString busName() const { return m_owned ? m_name : QString(); }

    // Raise brings the window to the front and Quit ends the application; the application installs
    // both (CanRaise and CanQuit are false until it has).
    static void setRaiseHook(std::function<void()> hook);
    static void setQuitHook(std::function<void()> hook);
    bool canRaise() const;
    bool canQuit() const;
    void raise();
    void quit();

Q_SIGNALS:
    void busNameChanged();

private:
    MprisPublisher();
    void scheduleRefresh();
    void refresh();
    void follow(StreamPlayerAdapter *adapter);
    void publish();
    void unpublish();
    void requestName(const QString &name);
    void announceChanges();
    void sendPropertiesChanged(const QString &interface, const QVariantMap &changed);

    struct Shown {
        const QObject *view;
        QPointer<StreamPlayerAdapter> adapter;
    };
    QList<Shown> m_shown; // in the order they were shown
    QPointer<StreamPlayerAdapter> m_current;
    QList<QMetaObject::Connection> m_currentConnections;

    QObject m_object; // exported at kObjectPath, with the two adaptors as its children
    MprisRootAdaptor *m_root = nullptr;
    MprisPlayerAdaptor *m_player = nullptr;

    std::optional<QDBusConnection> m_bus;
    bool m_busRequested = false;
    bool m_registered = false; // the object is exported and a name requested or owned
    bool m_owned = false;
    bool m_nameRefused = false; // the bus gave neither name; not asked again for this adapter
    QString m_name;
    QVariantMap m_announcedRoot;
    QVariantMap m_announcedPlayer;
    QTimer m_refreshTimer;
};
