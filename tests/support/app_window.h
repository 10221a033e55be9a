#pragma once
// Opening the client's real window in interface tests and benches (they link the application).

#include <QQuickWindow>
#include <QSize>

class QQmlApplicationEngine;

namespace ui {
// The client's root window loaded into `engine`, sized to `size` (windowSize() when empty) and on
// screen; nullptr when it could not be made or never showed.
QQuickWindow *openApp(QQmlApplicationEngine &engine, QSize size = {});
} // namespace ui
