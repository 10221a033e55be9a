/*
 * Watches the window holding this item for Escape and Back while the focus is on the page item or
 * inside it, emits released and consumes the key so nothing else acts on it.
 */
#include "ui/navigation/web_page_keys.h"

#include <QKeyEvent>
#include <QQuickWindow>

WebPageKeys::WebPageKeys(QQuickItem *parent) : QQuickItem(parent) {}

void WebPageKeys::setPage(QQuickItem *page) {
    if (m_page == page) return;
    m_page = page;
    Q_EMIT pageChanged();
}

void WebPageKeys::itemChange(ItemChange change, const ItemChangeData &data) {
    // The filter follows the item from window to window, so only the window showing it is watched.
    if (change == ItemSceneChange) {
        if (m_window) m_window->removeEventFilter(this);
        m_window = data.window;
        if (m_window) m_window->installEventFilter(this);
    }
    QQuickItem::itemChange(change, data);
}

bool WebPageKeys::eventFilter(QObject *watched, QEvent *event) {
    if (watched != m_window || !m_page || (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride))
        return false;
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key != Qt::Key_Escape && key != Qt::Key_Back) return false;
    QQuickItem *focused = m_window->activeFocusItem();
    // With the focus outside the page the key goes on untouched.
    if (!focused || (focused != m_page && !m_page->isAncestorOf(focused))) return false;
    if (event->type() == QEvent::ShortcutOverride) return false; // the press follows
    Q_EMIT released();
    return true;
}
