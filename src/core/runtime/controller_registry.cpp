/*
 * Keeps controllers in a vector in registration order, found by a linear search on type and tag. A
 * put runs onInit at once and schedules onReady through the installed frame scheduler, or else the
 * next loop turn. Removal by key, by route or of all entries takes the entry out of the vector
 * before running onClose and deferring deletion. With screen binding on, each entry records the
 * route current at its put, and removing that route closes it.
 */
#include "core/runtime/controller_registry.h"

#include <QTimer>

ControllerRegistry &ControllerRegistry::instance() {
    static ControllerRegistry *registry = new ControllerRegistry();
    return *registry;
}

FController *ControllerRegistry::lookup(const QMetaObject *type, const QString &tag) const {
    for (const Entry &e : m_entries)
        if (e.type == type && e.tag == tag) return e.controller;
    return nullptr;
}

FController *ControllerRegistry::findObject(const QMetaObject *type, const QString &tag) const {
    FController *c = lookup(type, tag);
    if (!c)
        throw MivoError(QStringLiteral("\"%1\" not found. You need to call \"put(%1())\"%2")
                            .arg(QString::fromLatin1(type->className()), tag.isEmpty() ? QString() : QStringLiteral(" with tag \"%1\"").arg(tag)));
    return c;
}

void ControllerRegistry::putObject(const QMetaObject *type, FController *controller, const QString &tag) {
    // A put under a taken key replaces the earlier instance.
    if (lookup(type, tag)) removeObject(type, tag);
    // With binding off, or before any route is pushed, the entry's route stays empty.
    m_entries.push_back({type, tag, controller, m_screenBinding ? currentRoute() : QString(), false});
    controller->onInit();
    // onReady runs only if the controller still exists when the frame or timer fires.
    QPointer<FController> guard(controller);
    auto ready = [guard] {
        if (guard) guard->onReady();
    };
    if (m_frame) m_frame(ready);
    else QTimer::singleShot(0, controller, ready);
}

bool ControllerRegistry::removeObject(const QMetaObject *type, const QString &tag) {
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->type != type || it->tag != tag) continue;
        // Copied before erasing because erase invalidates the iterator, so onClose runs with the
        // entry already gone.
        Entry e = *it;
        m_entries.erase(it);
        close(e);
        return true;
    }
    return false;
}

void ControllerRegistry::close(Entry entry) {
    // The QPointer is null once the controller was destroyed elsewhere, and then no hook runs.
    if (!entry.controller) return;
    entry.controller->onClose();
    entry.controller->deleteLater();
}

FController *ControllerRegistry::getOrPut(const QMetaObject *type, const QString &tag, const std::function<FController *()> &create) {
    if (!lookup(type, tag)) putObject(type, create(), tag);
    return findObject(type, tag);
}

void ControllerRegistry::routePushed(const QString &routeId) { m_routes.append(routeId); }

void ControllerRegistry::routeRemoved(const QString &routeId) {
    m_routes.removeAll(routeId);
    // Newest first, so a controller closes before the ones it was built on.
    for (int i = int(m_entries.size()) - 1; i >= 0; --i) {
        // An onClose may remove other entries and shrink the vector, so the index is checked again
        // on each pass.
        if (i >= int(m_entries.size()) || m_entries[size_t(i)].route != routeId) continue;
        Entry e = m_entries[size_t(i)];
        m_entries.erase(m_entries.begin() + i);
        close(e);
    }
}

void ControllerRegistry::removeAll() {
    while (!m_entries.empty()) {
        Entry e = m_entries.back();
        m_entries.pop_back();
        close(e);
    }
    m_routes.clear();
}
