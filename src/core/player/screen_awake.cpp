#include "core/player/screen_awake.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {
const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");
} // namespace

ScreenAwake &ScreenAwake::instance() {
    static ScreenAwake *awake = new ScreenAwake;
    return *awake;
}

void ScreenAwake::hold(const QObject *holder) {
    if (m_holders.contains(holder)) return;
    m_holders.insert(holder);
    apply();
}

void ScreenAwake::release(const QObject *holder) {
    if (!m_holders.remove(holder)) return;
    apply();
}

void ScreenAwake::apply() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    if (isHeld() && !m_inhibitRequested) {
        m_inhibitRequested = true;
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Inhibit"));
        call << QCoreApplication::applicationName() << QStringLiteral("正在播放视频");
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
            QDBusPendingReply<uint> reply = *w;
            w->deleteLater();
            if (reply.isError()) {
                m_inhibitRequested = false; // no screensaver service here
                return;
            }
            m_cookie = reply.value();
            m_haveCookie = true;
            apply(); // the holders may have let go meanwhile
        });
    } else if (!isHeld() && m_haveCookie) {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("UnInhibit"));
        call << m_cookie;
        bus.asyncCall(call);
        m_haveCookie = false;
        m_inhibitRequested = false;
    }
}
