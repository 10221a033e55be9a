#pragma once
// One focus mechanism for the whole window, for keyboards and TV remotes: a key is first delivered
// as usual; when nobody takes it, the arrow keys move the focus to the nearest focusable item in
// that direction (scrolling it into view), Return/Enter/Select activate the focused control, and
// Escape/Back run the back action. Focusable items are the visible, enabled ones with
// `activeFocusOnTab` set; while a modal popup is open only its items are candidates. An item with
// the property `focusGroup` set keeps the arrows among its own items while one lies that way.

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>

class QQuickItem;
class QQuickWindow;
class QKeyEvent;

class SpatialNavigator : public QObject {
    Q_OBJECT
public:
    enum class Direction { left, right, up, down };

    static SpatialNavigator *install(QQuickWindow *window);

    // Moves the focus one step; returns the newly focused item or nullptr.
    QQuickItem *move(Direction direction);
    // Activates the focused control; returns whether something was activated.
    bool activate();
    // All current candidates (for tests and diagnostics).
    QList<QQuickItem *> candidates() const;
    static void ensureVisible(QQuickItem *item);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit SpatialNavigator(QQuickWindow *window);
    bool handleUnaccepted(QKeyEvent *event);
    QQuickItem *nearest(QQuickItem *current, const QList<QQuickItem *> &candidates, Direction direction,
                        bool inLineOnly = false) const;
    QRectF sceneRect(QQuickItem *item) const;

    QPointer<QQuickWindow> m_window;
    bool m_delivering = false;
    QPointer<QQuickItem> m_popupItem; // the popup around the focused item while a key is delivered
};
