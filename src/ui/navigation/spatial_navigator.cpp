#include "ui/navigation/spatial_navigator.h"

#include "core/runtime/router.h"

#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>
#include <limits>

SpatialNavigator::SpatialNavigator(QQuickWindow *window) : QObject(window), m_window(window) {}

SpatialNavigator *SpatialNavigator::install(QQuickWindow *window) {
    auto *nav = new SpatialNavigator(window);
    window->installEventFilter(nav);
    return nav;
}

QRectF SpatialNavigator::sceneRect(QQuickItem *item) const { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

static bool isTextInput(QQuickItem *item) {
    return item && (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit"));
}

// The item tree under `root` that can take the focus. Of a stack of screens only the top one
// counts: while a screen slides in or out, the one leaving is still shown.
static void collect(QQuickItem *root, QList<QQuickItem *> &out) {
    const auto children = root->childItems();
    QQuickItem *top = root->inherits("QQuickStackView") ? root->property("currentItem").value<QQuickItem *>() : nullptr;
    for (QQuickItem *child : children) {
        if (!child->isVisible() || !child->isEnabled() || child->opacity() <= 0.01) continue;
        if (top && child != top) continue;
        if (child->activeFocusOnTab() && child->width() > 1 && child->height() > 1) out.append(child);
        collect(child, out);
    }
}

// The popup layer of the window when a modal popup is open in it.
static QQuickItem *modalLayer(QQuickWindow *window) {
    const auto children = window->contentItem()->childItems();
    for (QQuickItem *layer : children) {
        if (!layer->inherits("QQuickOverlay")) continue;
        const auto popups = layer->childItems();
        for (QQuickItem *popupItem : popups)
            if (popupItem->isVisible() && popupItem->inherits("QQuickPopupItem")) return layer;
    }
    return nullptr;
}

QList<QQuickItem *> SpatialNavigator::candidates() const {
    QList<QQuickItem *> out;
    if (!m_window) return out;
    QQuickItem *layer = modalLayer(m_window);
    collect(layer ? layer : m_window->contentItem(), out);
    return out;
}

// Scrolls every enclosing Flickable so that the item is fully in view.
void SpatialNavigator::ensureVisible(QQuickItem *item) {
    for (QQuickItem *p = item->parentItem(); p; p = p->parentItem()) {
        if (!p->inherits("QQuickFlickable")) continue;
        auto *content = p->property("contentItem").value<QQuickItem *>();
        if (!content) continue;
        const QRectF r = item->mapRectToItem(content, QRectF(0, 0, item->width(), item->height()));
        const qreal margin = 8;
        const qreal cx = p->property("contentX").toReal(), cy = p->property("contentY").toReal();
        const qreal originX = p->property("originX").toReal(), originY = p->property("originY").toReal();
        const qreal cw = p->property("contentWidth").toReal(), ch = p->property("contentHeight").toReal();
        qreal nx = cx, ny = cy;
        if (r.left() - margin < cx) nx = r.left() - margin;
        else if (r.right() + margin > cx + p->width()) nx = r.right() + margin - p->width();
        if (r.top() - margin < cy) ny = r.top() - margin;
        else if (r.bottom() + margin > cy + p->height()) ny = r.bottom() + margin - p->height();
        nx = qBound(originX, nx, std::max(originX, originX + cw - p->width()));
        ny = qBound(originY, ny, std::max(originY, originY + ch - p->height()));
        if (nx != cx) p->setProperty("contentX", nx);
        if (ny != cy) p->setProperty("contentY", ny);
    }
}

// Layouts place their children when the scene is next polished, so a key pressed right after a
// change (tools shown, a row added) would be measured against the old places. The items holding
// the candidates are polished first, outermost first (an outer layout can resize an inner one).
static void polishHolders(const QList<QQuickItem *> &items) {
    QHash<QQuickItem *, int> depth;
    for (QQuickItem *c : items) {
        QList<QQuickItem *> chain;
        for (QQuickItem *p = c->parentItem(); p && !depth.contains(p); p = p->parentItem()) chain.append(p);
        for (QQuickItem *p : chain) {
            int d = 0;
            for (QQuickItem *a = p->parentItem(); a; a = a->parentItem()) ++d;
            depth.insert(p, d);
        }
    }
    QList<QQuickItem *> holders = depth.keys();
    std::sort(holders.begin(), holders.end(), [&](QQuickItem *a, QQuickItem *b) { return depth[a] < depth[b]; });
    for (QQuickItem *h : holders) h->ensurePolished();
}

// The candidate nearest to `current` in `direction`: items in line with it (overlapping it across
// the direction of travel) first, nearest first and then in reading order; otherwise the nearest by
// a distance that weighs the travel direction most (unless only items in line are asked for).
QQuickItem *SpatialNavigator::nearest(QQuickItem *current, const QList<QQuickItem *> &all, Direction direction,
                                      bool inLineOnly) const {
    QQuickItem *best = nullptr;
    const QRectF from = sceneRect(current);
    bool bestBeam = false;
    double bestMajor = 0, bestOrder = 0, bestScore = std::numeric_limits<double>::max();
    for (QQuickItem *c : all) {
        if (c == current || current->isAncestorOf(c) || c->isAncestorOf(current)) continue;
        const QRectF to = sceneRect(c);
        double major = 0, minor = 0, order = 0;
        bool beam = false;
        const bool horizontal = direction == Direction::left || direction == Direction::right;
        switch (direction) {
        case Direction::right:
            if (to.center().x() <= from.center().x() + 0.5 || to.right() <= from.right() - 0.5) continue;
            major = std::max(0.0, to.left() - from.right());
            break;
        case Direction::left:
            if (to.center().x() >= from.center().x() - 0.5 || to.left() >= from.left() + 0.5) continue;
            major = std::max(0.0, from.left() - to.right());
            break;
        case Direction::down:
            if (to.center().y() <= from.center().y() + 0.5 || to.bottom() <= from.bottom() - 0.5) continue;
            major = std::max(0.0, to.top() - from.bottom());
            break;
        case Direction::up:
            if (to.center().y() >= from.center().y() - 0.5 || to.top() >= from.top() + 0.5) continue;
            major = std::max(0.0, from.top() - to.bottom());
            break;
        }
        if (horizontal) {
            beam = to.top() < from.bottom() && to.bottom() > from.top();
            minor = std::abs(to.center().y() - from.center().y());
            order = to.top();
        } else {
            beam = to.left() < from.right() && to.right() > from.left();
            minor = std::abs(to.center().x() - from.center().x());
            order = to.left();
        }
        if (beam) {
            // Rows closer than a few pixels count as the same row.
            const bool better = !bestBeam || major < bestMajor - 4 || (std::abs(major - bestMajor) <= 4 && order < bestOrder);
            if (better) {
                bestBeam = true;
                bestMajor = major;
                bestOrder = order;
                best = c;
            }
        } else if (!bestBeam && !inLineOnly) {
            const double score = 13.0 * major * major + minor * minor;
            if (score < bestScore) {
                bestScore = score;
                best = c;
            }
        }
    }
    return best;
}

QQuickItem *SpatialNavigator::move(Direction direction) {
    if (!m_window) return nullptr;
    const QList<QQuickItem *> all = candidates();
    if (all.isEmpty()) return nullptr;
    polishHolders(all);
    QQuickItem *current = m_window->activeFocusItem();
    // Start from the focused candidate, or from the candidate the focus lies inside.
    while (current && !all.contains(current)) current = current->parentItem();
    QQuickItem *best = nullptr;
    if (!current) {
        // Nothing focused yet: the item nearest to the top-left corner.
        double bestScore = std::numeric_limits<double>::max();
        for (QQuickItem *c : all) {
            const QRectF r = sceneRect(c);
            const double score = r.top() * 4 + r.left();
            if (score < bestScore) {
                bestScore = score;
                best = c;
            }
        }
    } else {
        // Inside a focus group (an item marked `focusGroup: true`, such as the floating player's
        // card or the player's panels) the arrows stay in the group while it has an item in that
        // direction; cards under a floating panel never win over its own buttons.
        QQuickItem *group = nullptr;
        for (QQuickItem *p = current->parentItem(); p && !group; p = p->parentItem())
            if (p->property("focusGroup").toBool()) group = p;
        if (group) {
            QList<QQuickItem *> inGroup;
            for (QQuickItem *c : all)
                if (group->isAncestorOf(c)) inGroup.append(c);
            best = nearest(current, inGroup, direction);
        }
        // Inside a scrolling view (innermost first) the arrows go on to the view's next item in
        // line, even one scrolled out of sight (it scrolls into view), before anything outside:
        // Down on a grid's last visible row goes to the next row, not to the bar under the grid.
        for (QQuickItem *view = current->parentItem(); view && !best; view = view->parentItem()) {
            if (!view->inherits("QQuickFlickable")) continue;
            QList<QQuickItem *> inView;
            for (QQuickItem *c : all)
                if (view->isAncestorOf(c)) inView.append(c);
            best = nearest(current, inView, direction, true);
        }
        if (!best) best = nearest(current, all, direction);
    }
    if (qEnvironmentVariableIsSet("MIVO_DEBUG_FOCUS")) {
        for (QQuickItem *c : all) qInfo() << "candidate" << c << sceneRect(c);
        qInfo() << "from" << current << (current ? sceneRect(current) : QRectF()) << "to" << best;
    }
    if (best) {
        best->forceActiveFocus(Qt::TabFocusReason);
        ensureVisible(best);
    }
    return best;
}

bool SpatialNavigator::activate() {
    if (!m_window) return false;
    QQuickItem *item = m_window->activeFocusItem();
    for (QQuickItem *i = item; i; i = i->parentItem()) {
        if (!i->activeFocusOnTab() && i != item) continue;
        const QMetaObject *mo = i->metaObject();
        for (const char *method : {"activate()", "click()"}) {
            if (mo->indexOfMethod(method) >= 0) {
                QMetaObject::invokeMethod(i, QByteArray(method).chopped(2).constData());
                return true;
            }
        }
    }
    return false;
}

bool SpatialNavigator::handleUnaccepted(QKeyEvent *event) {
    switch (event->key()) {
    case Qt::Key_Left: return move(Direction::left);
    case Qt::Key_Right: return move(Direction::right);
    case Qt::Key_Up: return move(Direction::up);
    case Qt::Key_Down: return move(Direction::down);
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Select:
    case Qt::Key_Space: return activate();
    case Qt::Key_Escape:
    case Qt::Key_Back: return Router::instance()->back();
    case Qt::Key_Backspace: return !isTextInput(m_window->activeFocusItem()) && Router::instance()->back();
    default: return false;
    }
}

// The keys the navigator acts on when nobody takes them (Escape and Back excepted: a popup closes
// itself on those).
static bool isNavigationKey(int key) {
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Select:
    case Qt::Key_Space: return true;
    default: return false;
    }
}

static QQuickItem *enclosingPopupItem(QQuickItem *item) {
    for (; item; item = item->parentItem())
        if (item->inherits("QQuickPopupItem")) return item;
    return nullptr;
}

bool SpatialNavigator::eventFilter(QObject *watched, QEvent *event) {
    // A Qt Quick Controls popup accepts every key that reaches it, so the keys its content leaves
    // would never get here: while a key is delivered, the popup around the focused item lets the
    // navigation keys pass on unaccepted.
    // The window is this object's parent; compared as a QObject because the window's destruction
    // still sends events here after its QQuickWindow part is gone.
    if (watched != parent()) {
        if (watched != m_popupItem || event->type() != QEvent::KeyPress) return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if (!isNavigationKey(key->key())) return false;
        key->ignore();
        return true;
    }
    if (event->type() != QEvent::KeyPress || m_delivering) return false;
    auto *key = static_cast<QKeyEvent *>(event);
    // Let the focused item (and its parents) have the key first.
    m_delivering = true;
    m_popupItem = enclosingPopupItem(m_window->activeFocusItem());
    if (m_popupItem) m_popupItem->installEventFilter(this);
    key->setAccepted(false);
    QGuiApplication::sendEvent(m_window, key);
    if (m_popupItem) m_popupItem->removeEventFilter(this);
    m_popupItem = nullptr;
    m_delivering = false;
    if (!key->isAccepted()) key->setAccepted(handleUnaccepted(key));
    return true;
}
