/*
 * Holds a clamped theme mode and colour index and reports whether the theme is dark, either forced
 * by the mode or read from the platform palette. Its application-wide event filter re-emits
 * themeChanged on palette changes so bindings re-read dark.
 */
#include "ui/theme/theme_controller.h"


#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

ThemeController::ThemeController(Setting setting) {
    // Clamping keeps the colour a valid index into seedColor's seven-entry table: colour 9 becomes
    // 6, and mode -1 becomes 0.
    m_mode = qBound(0, setting.mode, 2);
    m_color = qBound(0, setting.color, 6);
    if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);
}

const QStringList &ThemeController::colorNames() {
    static const QStringList names{"蓝", "黄", "青", "红", "绿", "紫", "橙"};
    return names;
}

const QStringList &ThemeController::modeNames() {
    static const QStringList names{"System", "Light", "Dark"};
    return names;
}

QColor ThemeController::seedColor() const {
    static const QRgb seeds[] = {0x2196F3, 0xFFEB3B, 0x00BCD4, 0xF44336, 0x4CAF50, 0x9C27B0, 0xFF9800};
    return QColor::fromRgb(seeds[m_color]);
}

bool ThemeController::platformIsDark() {
    // Without a GUI application there is no palette to read, so the platform counts as light.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) return false;
    const QPalette p = QGuiApplication::palette();
    // The platform counts as dark when the window background is less light than the window text.
    return p.color(QPalette::Window).lightness() < p.color(QPalette::WindowText).lightness();
}

// Mode 1 is light whatever the palette says; only mode 0 consults the platform.
bool ThemeController::dark() const { return m_mode == 2 || (m_mode == 0 && platformIsDark()); }

bool ThemeController::eventFilter(QObject *watched, QEvent *event) {
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange) Q_EMIT themeChanged();
    return false;
}
