#pragma once
// The process-wide event bus: listeners by event name, each taking one value.

#include <QHash>
#include <QString>
#include <QVariant>

#include <functional>

class EventBus {
public:
    using Listener = std::function<void(const QVariant &)>;
    static EventBus &instance();

    void on(const QString &event, Listener listener) { m_listeners[event].append(std::move(listener)); }
    void fire(const QString &event, const QVariant &value = {});
    // Replaces the listeners of `event` with an empty list when the bus holds that event; a bus that
    // never held it is left unchanged.
    void off(const QString &event);
    bool hasEvent(const QString &event) const { return m_listeners.contains(event); }
    int listenerCount(const QString &event) const { return int(m_listeners.value(event).size()); }

private:
    EventBus() = default;
    QHash<QString, QList<Listener>> m_listeners;
};
