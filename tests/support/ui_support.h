#pragma once
// Driving the real interface in tests: find items by objectName, press keys, click.

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

namespace ui {
// Marks the welcome sheet as seen for this version, so a window opened now starts on the home page.
void skipWelcome();
QQuickItem *find(QQuickWindow *window, const QString &objectName);
QList<QQuickItem *> findAll(QQuickWindow *window, const QString &prefix);
// Visible on screen: itself and every ancestor visible, with a size.
bool shown(QQuickItem *item);
void key(QQuickWindow *window, int key);
void click(QQuickWindow *window, QQuickItem *item);
// The objectName of the item with the active focus, or of its nearest named ancestor.
QString focusName(QQuickWindow *window);
bool saveShot(QQuickWindow *window, const QString &path);
// The size a screen test opens its window at: MIVO_UI_SIZE=WxH (for example 420x860 for a phone's
// portrait), else 1280x720.
QSize windowSize();
// With MIVO_SHOT_DIR set: waits settleMs, then saves the window as DIR/NAME.png (NAME_WxH.png when
// the window is not 1280x720).
void shotIfAsked(QQuickWindow *window, const QString &name, int settleMs = 0);
// The item with that objectName once it is shown, or nullptr after ms.
QQuickItem *waitShown(QQuickWindow *window, const QString &objectName, int ms = 8000);
// The item with that objectName inside root (root included), or nullptr.
QQuickItem *findIn(QQuickItem *root, const QString &objectName);
// Waits until a popup (dialog or panel) with that objectName has finished opening (its enter
// transition is over); returns whether it did within ms.
bool waitPopupOpened(QQuickWindow *window, const QString &objectName, int ms = 8000);
// What a screen reader reads for the item: its accessible name (empty when it has none).
QString accessibleName(QQuickItem *item);
// The shown items below root (the window's content when null) whose accessible name is `name`, in
// tree order (a popup's items included: they live under the window's overlay).
QList<QQuickItem *> findAccessible(QQuickWindow *window, const QString &name, QQuickItem *root = nullptr);
// Creates an item from QML text (imports included) in the window's content; the window owns it.
// A component error fails the test and returns nullptr.
QQuickItem *createItem(QQmlEngine &engine, QQuickWindow *window, const QByteArray &qml);
} // namespace ui
