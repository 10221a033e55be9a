/*
 * Keeps a process-wide set of holders and inhibits the desktop screensaver while the set is not
 * empty. hold and release change only the set and call apply when it actually changed; apply waits
 * for the session bus, then applyOn compares the set with what was already sent. Inhibit goes out
 * once and its cookie is kept; UnInhibit with that cookie goes out once nobody holds.
 */
#include "core/player/screen_awake.h"

#include "core/runtime/session_bus.h"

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
    // Allocated and never deleted, so the object outlives every holder.
    static ScreenAwake *awake = new ScreenAwake;
    return *awake;
}

void ScreenAwake::hold(const QObject *holder) {
    // A repeated hold is ignored, so a single release undoes any number of holds by the same
    // holder.
    if (m_holders.contains(holder)) return;
    m_holders.insert(holder);
    apply();
}

void ScreenAwake::release(const QObject *holder) {
    if (!m_holders.remove(holder)) return;
    apply();
}

void ScreenAwake::apply() {
    // The session bus is reached off the UI thread and never started; without one nothing is done.
    SessionBus::instance().whenConnected(this, [this](QDBusConnection bus) { applyOn(bus); });
}

void ScreenAwake::applyOn(QDBusConnection bus) {
    // m_inhibitRequested keeps a second Inhibit from going out while the first reply is pending.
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
            // If everyone let go meanwhile, this sends the UnInhibit right away.
            apply(); // the holders may have let go meanwhile
        });
    } else if (!isHeld() && m_haveCookie) {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("UnInhibit"));
        call << m_cookie;
        // The reply to UnInhibit is not awaited.
        bus.asyncCall(call);
        m_haveCookie = false;
        m_inhibitRequested = false;
    }
}
