/*
 * Keeps the root singleton that builds the theme controller from a settings callback and
 * republishes it on rebuild. Each rebuild records the window size, sets the landscape flag,
 * registers a fresh ThemeController, bumps revision and emits rebuilt. An application-wide palette
 * change repeats the rebuild with the last recorded size.
 */
#include "ui/theme/app_root.h"

#include "core/runtime/config.h"
#include "core/runtime/controller_registry.h"
#include "ui/theme/theme_controller.h"

#include <QCoreApplication>
#include <QEvent>

namespace {
ThemeController::SettingSource &themeSource() {
    // A function-local static exists on first use, whatever the order of static initialization.
    static ThemeController::SettingSource source;
    return source;
}
// With no source set, a default Setting (mode 0, colour 0) is used.
ThemeController::Setting themeSetting() { return themeSource() ? themeSource()() : ThemeController::Setting{}; }
} // namespace

void AppRoot::setThemeSource(ThemeController::SettingSource source) { themeSource() = std::move(source); }

AppRoot::AppRoot() {
    // Without an application object no filter is installed, so palette changes never trigger a
    // rebuild.
    if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);
}

AppRoot *AppRoot::instance() {
    static AppRoot *root = new AppRoot();
    return root;
}

ThemeController *AppRoot::theme() {
    // The controller is created on the first read, so theme is usable before any rebuild has run.
    if (!ControllerRegistry::instance().isRegistered<ThemeController>()) ControllerRegistry::instance().put(new ThemeController(themeSetting()));
    return ControllerRegistry::instance().find<ThemeController>();
}

void AppRoot::updateLandscape(qreal width, qreal height) {
    m_width = width;
    m_height = height;
    // Equal sides count as portrait: 800 by 800 gives false.
    Config::setLandscape(width > height);
}

void AppRoot::rebuild(qreal width, qreal height) {
    updateLandscape(width, height);
    ControllerRegistry::instance().put(new ThemeController(themeSetting()));
    ++m_revision;
    Q_EMIT rebuilt();
}

bool AppRoot::eventFilter(QObject *watched, QEvent *event) {
    // Returning false lets the event go on to other filters. The rebuild reuses the last recorded
    // size, or 0 by 0 if none was recorded.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange) rebuild(m_width, m_height);
    return false;
}
