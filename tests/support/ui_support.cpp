/*
 * Drives a real QQuickWindow from tests by walking its item tree. The private walk visits an item,
 * and then its children only when the visitor returns true, so callers can prune subtrees or stop
 * early. Lookups by objectName, prefix and accessible name are all built on it. The key and click
 * helpers send input through QTest and then process events, so the effects land before the caller
 * checks. The screenshot and window-size helpers read environment variables.
 */
#include "support/ui_support.h"

#include "support/test_env.h"

#include "core/store/f_strorage.h"
#include "features/setting/setting_box.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QQmlComponent>
#include <QImage>
#include <QTest>

namespace ui {

static void walk(QQuickItem *item, const std::function<bool(QQuickItem *)> &visit) {
    if (!item || !visit(item)) return;
    const auto children = item->childItems();
    for (QQuickItem *c : children) walk(c, visit);
}

QQuickItem *findIn(QQuickItem *root, const QString &objectName) {
    QQuickItem *found = nullptr;
    walk(root, [&](QQuickItem *i) {
        // Returning false after a match stops the descent, so the first item in depth-first
        // pre-order wins; siblings still queued by the loop are visited but return at once.
        if (found) return false;
        if (i->objectName() == objectName) found = i;
        return true;
    });
    return found;
}

QQuickItem *find(QQuickWindow *window, const QString &objectName) { return findIn(window->contentItem(), objectName); }

bool waitPopupOpened(QQuickWindow *window, const QString &objectName, int ms) {
    return waitUntil(
        [&] {
            // Popups are searched among the window's QObject children rather than the content
            // tree, and opened turns true only once the popup has fully opened.
            for (QObject *o : window->findChildren<QObject *>(objectName))
                if (o->inherits("QQuickPopup") && o->property("opened").toBool()) return true;
            return false;
        },
        ms);
}

QList<QQuickItem *> findAll(QQuickWindow *window, const QString &prefix) {
    QList<QQuickItem *> out;
    walk(window->contentItem(), [&](QQuickItem *i) {
        if (i->objectName().startsWith(prefix)) out.append(i);
        return true;
    });
    return out;
}

bool shown(QQuickItem *item) { return item && item->isVisible() && item->width() > 0 && item->height() > 0; }

void key(QQuickWindow *window, int k) {
    QTest::keyClick(window, Qt::Key(k));
    QCoreApplication::processEvents();
}

void click(QQuickWindow *window, QQuickItem *item) {
    // Clicks the item's centre, mapped to scene coordinates; an item with no size is clicked at
    // its top-left corner.
    const QPointF c = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, c.toPoint());
    QCoreApplication::processEvents();
}

QString focusName(QQuickWindow *window) {
    for (QQuickItem *i = window->activeFocusItem(); i; i = i->parentItem())
        if (!i->objectName().isEmpty()) return i->objectName();
    return QString();
}

bool saveShot(QQuickWindow *window, const QString &path) { return window->grabWindow().save(path); }

QSize windowSize() {
    const QStringList parts = qEnvironmentVariable("MIVO_UI_SIZE").split(u'x');
    const int w = parts.value(0).toInt(), h = parts.value(1).toInt();
    // Anything other than exactly two positive integers, such as "420x" or "0x860", falls back to
    // 1280x720; "420x860" gives QSize(420, 860).
    return parts.size() == 2 && w > 0 && h > 0 ? QSize(w, h) : QSize(1280, 720);
}

void shotIfAsked(QQuickWindow *window, const QString &name, int settleMs) {
    const QString dir = qEnvironmentVariable("MIVO_SHOT_DIR");
    if (dir.isEmpty()) return;
    if (settleMs > 0) QTest::qWait(settleMs);
    const QSize size = window->size();
    // A 1280x720 window gets no suffix; an 800x600 window is saved as NAME_800x600.png.
    const QString suffix = size == QSize(1280, 720) ? QString() : QStringLiteral("_%1x%2").arg(size.width()).arg(size.height());
    saveShot(window, dir + "/" + name + suffix + ".png");
}

QQuickItem *waitShown(QQuickWindow *window, const QString &objectName, int ms) {
    QQuickItem *item = nullptr;
    // item keeps the result of the last lookup, and shown is checked again after the wait, so a
    // timeout returns nullptr even when the item exists but is hidden.
    waitUntil([&] { return shown(item = find(window, objectName)); }, ms);
    return shown(item) ? item : nullptr;
}

QString accessibleName(QQuickItem *item) {
    QAccessibleInterface *iface = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    return iface ? iface->text(QAccessible::Name) : QString();
}

QList<QQuickItem *> findAccessible(QQuickWindow *window, const QString &name, QQuickItem *root) {
    QList<QQuickItem *> out;
    walk(root ? root : window->contentItem(), [&](QQuickItem *i) {
        // An invisible item prunes its whole subtree, since nothing under it can be shown.
        if (!i->isVisible()) return false;
        if (shown(i) && accessibleName(i) == name) out.append(i);
        return true;
    });
    return out;
}

void skipWelcome() { FStrorage::settingBox().put("welcome", json::str(QCoreApplication::applicationVersion())); }

QQuickItem *createItem(QQmlEngine &engine, QQuickWindow *window, const QByteArray &qml) {
    auto *component = new QQmlComponent(&engine, window);
    component->setData(qml, QUrl(QStringLiteral("qrc:/test.qml")));
    // The error is reported but creation is still attempted; a failed component gives a null
    // create result and so nullptr.
    if (component->isError()) ADD_FAILURE() << component->errorString().toStdString();
    auto *item = qobject_cast<QQuickItem *>(component->create());
    if (!item) return nullptr;
    item->setParentItem(window->contentItem());
    item->setParent(window); // a visual parent does not own it
    return item;
}

} // namespace ui
