/*
 * Tracks the session bus as a state that moves from unknown to connecting, then to connected or
 * unavailable, announced by stateChanged. connectInBackground probes the bus once on a worker
 * thread and posts the result back. whenConnected runs its callback at once, drops it, or waits
 * for the first settled state.
 */
#include "core/runtime/session_bus.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QThread>

SessionBus &SessionBus::instance() {
    static SessionBus *bus = new SessionBus;
    return *bus;
}

bool SessionBus::addressKnown() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
    // libdbus's own fallback before "autolaunch:": the per-user bus socket of systemd.
    const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtimeDir.isEmpty() && QFileInfo(runtimeDir + QStringLiteral("/bus")).exists();
}

void SessionBus::setState(State state) {
    if (m_state == state) return;
    m_state = state;
    Q_EMIT stateChanged(state);
}

void SessionBus::connectInBackground() {
    if (m_state != State::unknown) return;
    if (!addressKnown()) {
        setState(State::unavailable);
        return;
    }
    setState(State::connecting);
    // The blocking sessionBus() call runs on the worker, and a queued call carries the result
    // back, so setState and stateChanged run on this object's thread.
    QThread *thread = QThread::create([this] {
        const bool connected = QDBusConnection::sessionBus().isConnected();
        QMetaObject::invokeMethod(
            this, [this, connected] { setState(connected ? State::connected : State::unavailable); }, Qt::QueuedConnection);
    });
    thread->setObjectName(QStringLiteral("session-bus-connect"));
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void SessionBus::whenConnected(QObject *context, std::function<void(QDBusConnection)> ready) {
    if (m_state == State::connected) {
        ready(QDBusConnection::sessionBus());
        return;
    }
    if (m_state == State::unavailable) return;
    QPointer<QObject> guard(context);
    // Deleting this helper object cuts the connection, so `ready` runs at most once, and only
    // while `context` lives.
    auto *once = new QObject(this);
    connect(this, &SessionBus::stateChanged, once, [once, guard, ready = std::move(ready)](State state) {
        if (state == State::connecting) return;
        once->deleteLater();
        if (state == State::connected && guard) ready(QDBusConnection::sessionBus());
    });
    // The probe starts after the listener is attached, so a synchronous switch to unavailable
    // still reaches it.
    connectInBackground();
}
