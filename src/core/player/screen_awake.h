#pragma once
// Keeps the screen awake while some holder asks for it: the desktop screensaver is inhibited over
// D-Bus (org.freedesktop.ScreenSaver) where a session bus offers it, and nothing happens elsewhere.

#include <QDBusConnection>
#include <QObject>
#include <QSet>

class ScreenAwake : public QObject {
    Q_OBJECT
public:
    static ScreenAwake &instance();
    // Holders are counted; the screensaver is inhibited while at least one holds.
    void hold(const QObject *holder);
    void release(const QObject *holder);
    bool isHeld() const { return !m_holders.isEmpty(); }

private:
    ScreenAwake() = default;
    void apply();
    void applyOn(QDBusConnection bus);
    QSet<const QObject *> m_holders;
    bool m_inhibitRequested = false;
    uint m_cookie = 0;
    bool m_haveCookie = false;
};
