/*
 * Keeps at most one adapter published over MPRIS and moves the bus state forward one step at a
 * time. Views report the adapters they show through setShown. Every relevant change only schedules
 * a zero-delay refresh, which picks the newest shown adapter that has opened a video and then
 * advances one stage per run: wait for the session bus, export the object and request a name, then
 * announce property differences. Name replies arrive asynchronously and are checked against the
 * state when they arrive, because an unpublish or a newer request may have happened in between.
 * The Raise and Quit hooks are process-wide and can be set before the instance exists.
 */
#include "player/mpris/mpris_publisher.h"

#include "core/runtime/session_bus.h"
#include "player/mpris/mpris_adaptors.h"
#include "player/player_adapter.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {

// Method calls to the bus daemon go to this service and path, and the service name also serves as
// the interface.
const QString kBusService = QStringLiteral("org.freedesktop.DBus");
const QString kBusPath = QStringLiteral("/org/freedesktop/DBus");
// RequestName: fail at once instead of queueing behind another owner.
constexpr uint kDoNotQueue = 4;
// These are the RequestName replies that count as owning the name: primary owner, or already the
// owner from an earlier request.
constexpr uint kPrimaryOwner = 1;
constexpr uint kAlreadyOwner = 4;

// The hooks are function-local statics, so the static setters work whether or not instance() has
// been called. An empty function means the action is not offered.
std::function<void()> &raiseHook() {
    static std::function<void()> hook;
    return hook;
}

std::function<void()> &quitHook() {
    static std::function<void()> hook;
    return hook;
}

} // namespace

// Created on first use and never deleted.
MprisPublisher &MprisPublisher::instance() {
    static MprisPublisher *publisher = new MprisPublisher;
    return *publisher;
}

MprisPublisher::MprisPublisher() {
    m_root = new MprisRootAdaptor(&m_object, this);
    m_player = new MprisPlayerAdaptor(&m_object, this);
    // Everything that changed during one turn of the event loop is handled once, after it.
    m_refreshTimer.setSingleShot(true);
    m_refreshTimer.setInterval(0);
    connect(&m_refreshTimer, &QTimer::timeout, this, &MprisPublisher::refresh);
}

void MprisPublisher::setRaiseHook(std::function<void()> hook) { raiseHook() = std::move(hook); }
void MprisPublisher::setQuitHook(std::function<void()> hook) { quitHook() = std::move(hook); }
// True only once the matching hook has been set.
bool MprisPublisher::canRaise() const { return bool(raiseHook()); }
bool MprisPublisher::canQuit() const { return bool(quitHook()); }

void MprisPublisher::raise() {
    if (raiseHook()) raiseHook()();
}

void MprisPublisher::quit() {
    if (quitHook()) quitHook()();
}

void MprisPublisher::setShown(const QObject *view, StreamPlayerAdapter *adapter) {
    // Each view holds at most one entry, and a new report moves it to the end, so the list follows
    // the order of the latest reports.
    m_shown.removeIf([view](const Shown &s) { return s.view == view; });
    if (adapter) {
        m_shown.append({view, adapter});
        // A shown adapter becomes a candidate once it opens a video.
        connect(adapter, &StreamPlayerAdapter::mediaChanged, this, &MprisPublisher::scheduleRefresh, Qt::UniqueConnection);
        // UniqueConnection stops repeated reports of the same adapter from stacking connections.
        // On destruction the QPointer in the entry goes null, and refresh drops that entry.
        connect(adapter, &QObject::destroyed, this, &MprisPublisher::scheduleRefresh, Qt::UniqueConnection);
    }
    scheduleRefresh();
}

void MprisPublisher::scheduleRefresh() {
    // Calls that arrive while the timer is pending fold into the single refresh already queued.
    if (!m_refreshTimer.isActive()) m_refreshTimer.start();
}

void MprisPublisher::refresh() {
    m_shown.removeIf([](const Shown &s) { return !s.adapter; });
    StreamPlayerAdapter *next = nullptr;
    // Scanning from the end picks the most recently shown adapter with a positive mediaId. For
    // example, A shown with a video and then B shown before opening anything gives A.
    for (auto it = m_shown.crbegin(); it != m_shown.crend(); ++it)
        if (it->adapter->mediaId() > 0) {
            next = it->adapter;
            break;
        }
    if (next != m_current) follow(next);

    // Each run advances at most one stage; the asynchronous steps (bus connection, name reply)
    // schedule another refresh when they finish.
    if (!m_current) {
        unpublish();
        return;
    }
    if (!m_bus) {
        // m_busRequested stops later refreshes from asking again while the connection is still
        // pending.
        if (!m_busRequested) {
            m_busRequested = true;
            SessionBus::instance().whenConnected(this, [this](QDBusConnection bus) {
                m_bus = bus;
                scheduleRefresh();
            });
        }
        return;
    }
    if (!m_registered) {
        // After a refusal, publishing stays off until follow switches adapters and clears
        // m_nameRefused.
        if (!m_nameRefused) publish();
        return;
    }
    if (m_owned) announceChanges();
}

void MprisPublisher::follow(StreamPlayerAdapter *adapter) {
    for (const auto &c : m_currentConnections)
        disconnect(c);
    m_currentConnections.clear();
    m_current = adapter;
    // A new adapter, or none, gets a fresh chance at a name.
    m_nameRefused = false;
    if (!adapter) return;
    // Position changes are not announced (clients read Position when they need it).
    for (auto signal : {&StreamPlayerAdapter::playingChanged, &StreamPlayerAdapter::completedChanged,
                        &StreamPlayerAdapter::durationChanged, &StreamPlayerAdapter::rateChanged,
                        &StreamPlayerAdapter::volumeChanged, &StreamPlayerAdapter::canGoNextChanged,
                        &StreamPlayerAdapter::canGoPreviousChanged, &StreamPlayerAdapter::posterUrlChanged})
        m_currentConnections << connect(adapter, signal, this, &MprisPublisher::scheduleRefresh);
    // Seeked carries microseconds, so 90000 ms is sent as 90000000. It is emitted only while the
    // name is owned.
    m_currentConnections << connect(adapter, &StreamPlayerAdapter::seeked, this, [this](qint64 ms) {
        if (m_owned) Q_EMIT m_player->Seeked(qlonglong(ms) * 1000);
    });
}

void MprisPublisher::publish() {
    // If the export fails, no flag changes, so a later refresh tries again.
    if (!m_bus->registerObject(kObjectPath, &m_object, QDBusConnection::ExportAdaptors)) return;
    m_registered = true;
    requestName(kServiceName);
}

void MprisPublisher::unpublish() {
    if (!m_registered) return;
    m_registered = false;
    if (m_owned) {
        m_owned = false;
        // The name is released asynchronously, without waiting for a reply.
        QDBusMessage call = QDBusMessage::createMethodCall(kBusService, kBusPath, kBusService, QStringLiteral("ReleaseName"));
        call << m_name;
        m_bus->asyncCall(call);
        Q_EMIT busNameChanged();
    }
    m_bus->unregisterObject(kObjectPath);
    // Clearing the snapshots means a later publish starts from the full state taken when the name
    // is granted.
    m_announcedRoot.clear();
    m_announcedPlayer.clear();
}

void MprisPublisher::requestName(const QString &name) {
    // m_name records the latest request, so a reply to an older request can tell that it is stale.
    m_name = name;
    QDBusMessage call = QDBusMessage::createMethodCall(kBusService, kBusPath, kBusService, QStringLiteral("RequestName"));
    call << name << kDoNotQueue;
    // Asynchronous: a bus that stops answering holds no one up.
    auto *watcher = new QDBusPendingCallWatcher(m_bus->asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, name](QDBusPendingCallWatcher *w) {
        const QDBusPendingReply<uint> reply = *w;
        w->deleteLater();
        const bool gotIt = !reply.isError() && (reply.value() == kPrimaryOwner || reply.value() == kAlreadyOwner);
        if (!m_registered || m_name != name) {
            // Unpublished (or asking for another name) meanwhile.
            if (gotIt && !m_registered) {
                QDBusMessage release =
                    QDBusMessage::createMethodCall(kBusService, kBusPath, kBusService, QStringLiteral("ReleaseName"));
                release << name;
                m_bus->asyncCall(release);
            }
            return;
        }
        if (gotIt) {
            m_owned = true;
            // Clients read everything when the name appears; later changes are announced.
            m_announcedRoot = m_root->announced();
            m_announcedPlayer = m_player->announced();
            Q_EMIT busNameChanged();
            scheduleRefresh();
            return;
        }
        // A reply that is not an error and not ownership means the plain name is taken, since
        // kDoNotQueue avoids queueing. The fallback is tried only once, because the fallback name
        // fails the name == kServiceName test.
        if (!reply.isError() && name == kServiceName) {
            // Another process plays under the plain name (a second instance of the client).
            requestName(kServiceName + QStringLiteral(".instance") + QString::number(QCoreApplication::applicationPid()));
            return;
        }
        // No name to be had: stay off the bus. Another adapter shown later tries again.
        m_bus->unregisterObject(kObjectPath);
        m_registered = false;
        m_nameRefused = true;
    });
}

void MprisPublisher::announceChanges() {
    // Returns the entries whose value differs from the last snapshot (new keys included) and
    // replaces the snapshot. For example, a snapshot {Volume: 1, Rate: 1} and a current state
    // {Volume: 0.5, Rate: 1} yield {Volume: 0.5}.
    const auto changes = [](const QVariantMap &now, QVariantMap &announced) {
        QVariantMap changed;
        for (auto it = now.cbegin(); it != now.cend(); ++it)
            if (announced.value(it.key()) != it.value()) changed.insert(it.key(), it.value());
        announced = now;
        return changed;
    };
    const QVariantMap root = changes(m_root->announced(), m_announcedRoot);
    if (!root.isEmpty()) sendPropertiesChanged(QStringLiteral("org.mpris.MediaPlayer2"), root);
    const QVariantMap player = changes(m_player->announced(), m_announcedPlayer);
    if (!player.isEmpty()) sendPropertiesChanged(QStringLiteral("org.mpris.MediaPlayer2.Player"), player);
}

void MprisPublisher::sendPropertiesChanged(const QString &interface, const QVariantMap &changed) {
    QDBusMessage signal =
        QDBusMessage::createSignal(kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
    // The empty list is the invalidated-properties argument, so every change carries its new
    // value.
    signal << interface << changed << QStringList();
    m_bus->send(signal);
}
