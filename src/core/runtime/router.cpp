/*
 * Keeps the screen stack as entries with unique ids of the form "route#n", plus a list of open
 * overlays, and tells the view about changes through signals. Each push and each removed screen is
 * reported to ControllerRegistry. With no view attached, pop and reset report removals themselves;
 * with a view attached they only emit popped and leave screenRemoved to the caller.
 */
#include "core/runtime/router.h"

#include "core/runtime/controller_registry.h"

Router *Router::instance() {
    static Router *router = new Router();
    return router;
}

QString Router::push(const QString &route, const QVariantMap &properties) {
    // Ids stay unique: "home#0", then "home#1". The counter is never rewound, not even by reset or
    // clear.
    const QString id = route + QLatin1Char('#') + QString::number(m_next++);
    m_stack.append({id, route, false});
    // The registry learns of the id before the view receives pushed.
    ControllerRegistry::instance().routePushed(id);
    Q_EMIT pushed(id, route, properties);
    Q_EMIT depthChanged();
    return id;
}

QString Router::reset(const QString &route) {
    while (!m_stack.isEmpty()) {
        const Entry e = m_stack.takeLast();
        Q_EMIT popped(e.id);
        if (!m_view) screenRemoved(e.id);
    }
    // Screens are popped from the top down, and depthChanged comes only from the push.
    return push(route);
}

bool Router::pop() {
    // The root screen is never popped.
    if (m_stack.size() <= 1) return false;
    const Entry e = m_stack.takeLast();
    Q_EMIT popped(e.id);
    Q_EMIT depthChanged();
    if (!m_view) screenRemoved(e.id);
    return true;
}

bool Router::back() {
    // The topmost overlay is asked to close and the result is true at once; it leaves the list
    // only through overlayClosed or on destruction.
    if (!m_overlays.isEmpty()) {
        Q_EMIT closeOverlay(m_overlays.last());
        return true;
    }
    // A blocked top screen refuses back, while its overlays can still be closed above.
    if (!m_stack.isEmpty() && m_stack.last().backBlocked) return false;
    return pop();
}

void Router::overlayOpened(QObject *overlay) {
    if (!overlay || m_overlays.contains(overlay)) return;
    m_overlays.append(overlay);
    // A destroyed overlay removes itself, so the list never keeps a dangling pointer.
    connect(overlay, &QObject::destroyed, this, [this, overlay] { m_overlays.removeAll(overlay); });
}

void Router::overlayClosed(QObject *overlay) { m_overlays.removeAll(overlay); }

bool Router::dismissOverlay(const QString &tag) {
    for (qsizetype i = m_overlays.size() - 1; i >= 0; --i) {
        QObject *overlay = m_overlays[i];
        // The search runs from the top; an empty tag matches the topmost overlay.
        if (!tag.isEmpty() && overlay->property("tag").toString() != tag) continue;
        Q_EMIT closeOverlay(overlay);
        return true;
    }
    return false;
}

void Router::setBackBlocked(const QString &id, bool blocked) {
    for (Entry &e : m_stack)
        if (e.id == id) e.backBlocked = blocked;
}

void Router::screenRemoved(const QString &id) { ControllerRegistry::instance().routeRemoved(id); }

void Router::attachView(QObject *view) {
    m_view = view;
    // Destroying the view detaches it, so removals are reported here again.
    if (view) connect(view, &QObject::destroyed, this, [this] { m_view = nullptr; });
}

QStringList Router::routeStack() const {
    QStringList out;
    for (const Entry &e : m_stack) out << e.route;
    return out;
}

// Drops every screen and overlay without emitting popped and without telling the registry.
void Router::clear() {
    m_stack.clear();
    m_overlays.clear();
    m_view = nullptr;
    Q_EMIT depthChanged();
}
