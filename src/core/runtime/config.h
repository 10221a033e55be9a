#pragma once
// Client-wide constants and the process-wide landscape flag.

#include <QObject>
#include <QQmlEngine>

class Config : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isLandscape READ isLandscape WRITE setLandscape NOTIFY isLandscapeChanged)
    Q_PROPERTY(bool isDebug READ debug CONSTANT)
public:
    // Diagnostic lines are printed only when this is true (off in the product).
    static constexpr bool isDebug = MIVO_DEBUG_LOG;

    static Config *instance();
    static Config *create(QQmlEngine *, QJSEngine *) {
        QQmlEngine::setObjectOwnership(instance(), QQmlEngine::CppOwnership);
        return instance();
    }

    // True while the window is wider than high; set by the application root on every rebuild.
    static bool isLandscape() { return instance()->m_landscape; }
    static void setLandscape(bool landscape);
    bool debug() const { return isDebug; }

Q_SIGNALS:
    void isLandscapeChanged();

private:
    Config() = default;
    bool m_landscape = false;
};
