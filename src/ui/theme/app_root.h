#pragma once
// State of the application root: the theme controller registered on every rebuild and the
// landscape flag; a change of the platform's brightness rebuilds the root.

#include <QObject>
#include <QQmlEngine>

#include "ui/theme/theme_controller.h"

class AppRoot : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(ThemeController *theme READ theme NOTIFY rebuilt)
    Q_PROPERTY(int revision READ revision NOTIFY rebuilt)
public:
    static AppRoot *instance();
    static AppRoot *create(QQmlEngine *, QJSEngine *) {
        QQmlEngine::setObjectOwnership(instance(), QQmlEngine::CppOwnership);
        return instance();
    }
    ThemeController *theme();
    // Where each rebuild reads the theme settings; without one the default theme is used.
    static void setThemeSource(ThemeController::SettingSource source);
    int revision() const { return m_revision; }
    // Runs the root build: a new theme controller and the landscape flag from the window size.
    Q_INVOKABLE void rebuild(qreal width, qreal height);
    Q_INVOKABLE void updateLandscape(qreal width, qreal height);

Q_SIGNALS:
    void rebuilt();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    AppRoot();
    int m_revision = 0;
    qreal m_width = 0, m_height = 0;
};
