/*
 * Runs one deferred action on a single-shot QTimer and replaces any earlier pending action.
 * pending is simply the timer's active state, so pendingChanged fires only when it turns on or
 * off.
 */
#include "features/video_detail/timer_callback.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcTimerCallback, "mivo.timercallback")

TimerCallback::TimerCallback(QObject *parent) : QObject(parent) {
    m_timer.setSingleShot(true);
    m_timer.setInterval(300);
    connect(&m_timer, &QTimer::timeout, this, &TimerCallback::fire);
}

void TimerCallback::setInterval(int ms) {
    if (ms == m_timer.interval()) return;
    m_timer.setInterval(ms);
    Q_EMIT intervalChanged();
}

void TimerCallback::startTimer(const QJSValue &action) {
    if (!action.isCallable()) {
        qCWarning(lcTimerCallback) << "startTimer needs a function";
        return;
    }
    // The JS function is captured by value; an exception inside it comes back as an error value
    // and is logged, not thrown.
    startTimer([action]() mutable {
        const QJSValue result = action.call();
        if (result.isError()) qCWarning(lcTimerCallback) << "action failed:" << result.toString();
    });
}

void TimerCallback::startTimer(std::function<void()> action) {
    const bool was = m_timer.isActive();
    m_action = std::move(action);
    m_timer.start();
    // Restarting an active timer keeps pending true, so the signal is sent only on the change from
    // idle to pending.
    if (!was) Q_EMIT pendingChanged();
}

void TimerCallback::cancel() {
    if (!m_timer.isActive()) return;
    m_timer.stop();
    m_action = nullptr;
    Q_EMIT pendingChanged();
}

void TimerCallback::flush() {
    if (!m_timer.isActive()) return;
    m_timer.stop();
    // fire emits pendingChanged, which matches the state because stop has just made pending false.
    fire();
}

void TimerCallback::fire() {
    // Taken first: the action may start the next timer.
    auto action = std::move(m_action);
    // A moved-from std::function is left in an unspecified state, hence the explicit reset before
    // pending is reported.
    m_action = nullptr;
    Q_EMIT pendingChanged();
    if (action) action();
}
