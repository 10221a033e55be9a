#pragma once
// The desktop session bus, reached without blocking the UI thread and without ever starting one.
//
// QDBusConnection::sessionBus() connects synchronously (a bus that accepts but never answers
// holds the caller for libdbus's 25-second timeout), and with no address in the environment
// libdbus falls back to "autolaunch:", which starts a new bus daemon through dbus-launch. Here the
// connection is attempted once, on a thread of its own, and only when the environment names a bus
// (DBUS_SESSION_BUS_ADDRESS, or the systemd user bus socket $XDG_RUNTIME_DIR/bus).

#include <QDBusConnection>
#include <QObject>

#include <functional>

class SessionBus : public QObject {
    Q_OBJECT
public:
    enum class State { unknown, connecting, connected, unavailable };
    Q_ENUM(State)

    static SessionBus &instance();

    // Starts the connection attempt if none was made yet; `ready` runs on the UI thread once the
    // bus is connected (at once when it already is), in `context`'s lifetime. Nothing runs when
    // there is no bus.
    void whenConnected(QObject *context, std::function<void(QDBusConnection)> ready);

    State state() const { return m_state; }
    // Whether the environment names a session bus at all.
    static bool addressKnown();

Q_SIGNALS:
    void stateChanged(SessionBus::State state);

private:
    SessionBus() = default;
    void connectInBackground();
    void setState(State state);

    State m_state = State::unknown;
};
