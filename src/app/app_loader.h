#pragma once
// Loads the application root into an engine: controller factories, the image cache, the QML
// import path, the root QML file, the window-wide focus navigation and the media controls' raise
// and quit. Used by the client's start-up and by view tests.

class QQmlApplicationEngine;
class QQuickWindow;

namespace AppLoader {
// Returns the root window, or nullptr when the root could not be created.
QQuickWindow *load(QQmlApplicationEngine &engine);
} // namespace AppLoader
