/*
 * Keeps whether picture-in-picture is offered and which adapter and title the window shows. onInit
 * spawns config, which stores isSupportPIP's answer only if the controller still exists; open and
 * close swap the adapter, hold one destroyed-connection so a released adapter closes the window,
 * and emit adapterChanged only on a real change.
 */
#include "player/fpip_controller.h"

#include "core/runtime/async.h"

#include <QGuiApplication>

void FPiPController::onInit() { spawn(config()); }

QCoro::Task<void> FPiPController::config() {
    QPointer<FPiPController> self(this);
    const bool support = co_await isSupportPIP();
    if (self) setSupportPiP(support);
}

QCoro::Task<bool> FPiPController::isSupportPIP() {
    // Without a QGuiApplication there is no window platform to ask, so the answer is false.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) co_return false;
    const QString platform = QGuiApplication::platformName();
    co_return !platform.isEmpty() && platform != QLatin1String("offscreen") && platform != QLatin1String("minimal") &&
        !platform.startsWith(QLatin1String("eglfs")) && platform != QLatin1String("linuxfb");
}

void FPiPController::setSupportPiP(bool support) {
    if (m_supportPiP == support) return;
    m_supportPiP = support;
    Q_EMIT supportPiPChanged();
}

void FPiPController::open(StreamPlayerAdapter *adapter, const QString &title) {
    if (!m_supportPiP || !adapter) return;
    if (m_adapter == adapter && m_title == title) return;
    // Drops the previous adapter's connection so that adapter's later destruction cannot close the
    // window now showing the new one.
    disconnect(m_gone);
    m_adapter = adapter;
    m_title = title;
    // A page closing releases its adapter: the window goes with it.
    m_gone = connect(adapter, &QObject::destroyed, this, &FPiPController::close);

    Q_EMIT adapterChanged();
}

void FPiPController::close() {
    if (!m_adapter && m_title.isEmpty()) return;
    disconnect(m_gone);
    m_adapter = nullptr;
    m_title.clear();
    Q_EMIT adapterChanged();
}
