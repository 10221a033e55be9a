#pragma once
// Asynchronous operations are QCoro tasks. A task that nobody awaits is started with `spawn`, which
// sends an error it ends with to the error zone instead of losing it.

#include "base/error_zone.h"

#include <QCoroTask>
#include <QCoroTimer>
#include <QPointer>

#include <chrono>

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
