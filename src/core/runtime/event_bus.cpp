/*
 * Keeps named listener lists in a singleton that is never freed. fire calls a copy of the list, so
 * listeners added or cleared while it runs only affect later fires.
 */
#include "core/runtime/event_bus.h"

EventBus &EventBus::instance() {
    static EventBus *bus = new EventBus();
    return *bus;
}

void EventBus::fire(const QString &event, const QVariant &value) {
    const QList<Listener> listeners = m_listeners.value(event); // a listener may change the list
    for (const Listener &l : listeners) l(value);
}

void EventBus::off(const QString &event) {
    auto it = m_listeners.find(event);
    // The key stays in the hash, so hasEvent remains true with zero listeners.
    if (it != m_listeners.end()) *it = QList<Listener>();
}
