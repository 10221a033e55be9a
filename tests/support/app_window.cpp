/*
 * Loads the client's root window through the application loader, resizes it and hands it back only
 * after it is exposed.
 */
#include "support/app_window.h"

#include "support/ui_support.h"

#include "app/app_loader.h"

#include <QQmlApplicationEngine>
#include <QTest>

namespace ui {

QQuickWindow *openApp(QQmlApplicationEngine &engine, QSize size) {
    QQuickWindow *window = AppLoader::load(engine);
    if (!window) return nullptr;
    window->resize(size.isEmpty() ? windowSize() : size);
    // A window that never gets exposed also yields nullptr, so callers check a single pointer.
    return QTest::qWaitForWindowExposed(window) ? window : nullptr;
}

} // namespace ui
