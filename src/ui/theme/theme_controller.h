#pragma once
// The theme of the root: mode (0 follow the platform, 1 light, 2 dark) and seed colour index, as the
// settings hold them (out-of-range values fall back to the defaults), and whether the platform is dark. A change of the platform's brightness
// bumps `revision`, which rebuilds the root.

#include "core/runtime/f_base_controller.h"

#include <functional>

#include <QColor>

// The mode and colour indexes the settings hold.
struct ThemeSetting {
    int mode = 0;
    int color = 0;
};

class ThemeController : public FBaseController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("created by the application root")
    Q_PROPERTY(int themeMode READ themeMode NOTIFY themeChanged)
    Q_PROPERTY(int themeColor READ themeColor NOTIFY themeChanged)
    Q_PROPERTY(QColor seedColor READ seedColor NOTIFY themeChanged)
    Q_PROPERTY(bool dark READ dark NOTIFY themeChanged)
public:
    using Setting = ThemeSetting;
    using SettingSource = std::function<Setting()>;
    explicit ThemeController(Setting setting = {});
    int themeMode() const { return m_mode; }
    int themeColor() const { return m_color; }
    QColor seedColor() const;
    bool dark() const;
    static bool platformIsDark();
    // Names of the seven theme colours and the three modes.
    static const QStringList &colorNames();
    static const QStringList &modeNames();

Q_SIGNALS:
    void themeChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int m_mode = 0;
    int m_color = 0;
};
