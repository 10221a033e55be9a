#pragma once
// A debounce with one pending action: startTimer cancels the pending one, if any, and runs the new
// one after `interval` milliseconds (300). The wheel picker reports its value through it, so a run
// of quick turns reports once.

#include <QJSValue>
#include <QObject>
#include <QQmlEngine>
#include <QTimer>

#include <functional>

class TimerCallback : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int interval READ interval WRITE setInterval NOTIFY intervalChanged)
    Q_PROPERTY(bool pending READ pending NOTIFY pendingChanged)
public:
    explicit TimerCallback(QObject *parent = nullptr);

    int interval() const { return m_timer.interval(); }
    void setInterval(int ms);
    bool pending() const { return m_timer.isActive(); }

    // QML: action is a function.
    Q_INVOKABLE void startTimer(const QJSValue &action);
    void startTimer(std::function<void()> action);
    // Drops the pending action.
    Q_INVOKABLE void cancel();
    // Runs the pending action now (nothing when none is pending).
    Q_INVOKABLE void flush();

Q_SIGNALS:
    void intervalChanged();
    void pendingChanged();

private:
    void fire();

    QTimer m_timer;
    std::function<void()> m_action;
};
