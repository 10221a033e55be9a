#pragma once
// Asynchronous operations are QCoro tasks. A task that nobody awaits is started with `spawn`, which
// sends an error it ends with to the error zone instead of losing it.

#include "core/runtime/error_zone.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QCoroTimer>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>

namespace detail {
// The task lives in this coroutine's frame until it ends.
template <class T> QCoro::Task<void> runDetached(QCoro::Task<T> task) {
    try {
        co_await task;
    } catch (...) {
        ErrorZone::reportUncaught(std::current_exception());
    }
}
} // namespace detail

template <class T> void spawn(QCoro::Task<T> &&task) { detail::runDetached(std::move(task)); }

// Suspends the current task for the given time without blocking the loop.
inline QCoro::Task<void> delay(std::chrono::milliseconds ms) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
}

namespace detail {
template <class... A> struct SignalValue { using type = std::tuple<std::remove_cvref_t<A>...>; };
template <class A> struct SignalValue<A> { using type = std::remove_cvref_t<A>; };

// Awaits the next emission of a signal (its arguments: one value, or a tuple of all of them), or
// the time-out, or the sender's destruction (both give no value). The first of these wins; later
// emissions are ignored, and the waiting coroutine is resumed from the event loop, never inside
// the emitter. Every callback holds the shared state weakly, so an emission or a resume already
// queued when the waiter is gone does nothing. (qCoro(sender, signal) resumed through a queued
// call per emission: a second emission, or one racing its time-out, resumed a finished awaiter.)
template <class Sender, class Signal, class Value> class SignalAwaiter {
public:
    SignalAwaiter(Sender *sender, Signal signal, std::optional<std::chrono::milliseconds> timeout)
        : m_sender(sender), m_signal(signal), m_timeout(timeout), m_state(std::make_shared<State>()) {}
    SignalAwaiter(SignalAwaiter &&) noexcept = default;
    SignalAwaiter &operator=(SignalAwaiter &&) = delete;
    ~SignalAwaiter() {
        if (m_state) m_state->disconnect();
    }

    bool await_ready() const noexcept { return m_sender.isNull(); }
    void await_suspend(std::coroutine_handle<> handle) {
        m_state->handle = handle;
        std::weak_ptr<State> weak = m_state;
        m_state->emitted = QObject::connect(m_sender.data(), m_signal, m_sender.data(), [weak](auto &&...args) {
            finish(weak, Value(std::forward<decltype(args)>(args)...));
        });
        m_state->destroyed = QObject::connect(m_sender.data(), &QObject::destroyed, QCoreApplication::instance(),
                                              [weak] { finish(weak, std::nullopt); });
        if (m_timeout) {
            m_state->timer = std::make_unique<QTimer>();
            m_state->timer->setSingleShot(true);
            QObject::connect(m_state->timer.get(), &QTimer::timeout, [weak] { finish(weak, std::nullopt); });
            m_state->timer->start(*m_timeout);
        }
    }
    std::optional<Value> await_resume() { return std::move(m_state->value); }

private:
    struct State {
        std::coroutine_handle<> handle;
        std::optional<Value> value;
        bool done = false;
        QMetaObject::Connection emitted, destroyed;
        std::unique_ptr<QTimer> timer;
        void disconnect() {
            QObject::disconnect(emitted);
            QObject::disconnect(destroyed);
            if (timer) timer->stop();
        }
    };
    static void finish(const std::weak_ptr<State> &weak, std::optional<Value> value) {
        const std::shared_ptr<State> state = weak.lock();
        if (!state || state->done) return;
        state->done = true;
        state->disconnect();
        state->value = std::move(value);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak] {
                if (const std::shared_ptr<State> s = weak.lock(); s && s->handle) std::exchange(s->handle, {}).resume();
            },
            Qt::QueuedConnection);
    }

    QPointer<Sender> m_sender;
    Signal m_signal;
    std::optional<std::chrono::milliseconds> m_timeout;
    std::shared_ptr<State> m_state;
};

template <class Sender, class R, class C, class... A>
auto makeSignalAwaiter(Sender *sender, R (C::*signal)(A...), std::optional<std::chrono::milliseconds> timeout) {
    return SignalAwaiter<Sender, R (C::*)(A...), typename SignalValue<A...>::type>(sender, signal, timeout);
}
} // namespace detail

// `co_await nextSignal(sender, &Sender::signal)` gives the arguments of the signal's next emission
// (a value, or a tuple when there are several), or no value when the sender is destroyed first or
// the optional time-out passes.
template <class Sender, class Signal>
auto nextSignal(Sender *sender, Signal signal, std::optional<std::chrono::milliseconds> timeout = std::nullopt) {
    return detail::makeSignalAwaiter(sender, signal, timeout);
}
