#pragma once
// Driving the real interface in tests: find items by objectName, press keys, click.

#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

namespace ui {
QQuickItem *find(QQuickWindow *window, const QString &objectName);
QList<QQuickItem *> findAll(QQuickWindow *window, const QString &prefix);
// Visible on screen: itself and every ancestor visible, with a size.
bool shown(QQuickItem *item);
void key(QQuickWindow *window, int key);
void click(QQuickWindow *window, QQuickItem *item);
// The objectName of the item with the active focus, or of its nearest named ancestor.
QString focusName(QQuickWindow *window);
bool saveShot(QQuickWindow *window, const QString &path);
} // namespace ui
