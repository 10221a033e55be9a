#pragma once
// Helpers shared by the script runtime tests: finishing a task while the event loop runs, with a
// time bound, and storing a script source's text.

#include "support/test_env.h"

#include "core/json/json.h"
#include "core/runtime/errors.h"
#include "core/store/f_strorage.h"
#include "script/code_box.h"

#include <QCoroTask>

#include <exception>
#include <memory>
#include <optional>

namespace scripttest {

template <class T> struct TaskState {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
};

template <class T> QCoro::Task<void> drive(QCoro::Task<T> task, std::shared_ptr<TaskState<T>> state) {
    try {
        state->value = co_await task;
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
}

// Runs the event loop until the task ends (at most `ms`); returns its value or rethrows its error.
template <class T> T finish(QCoro::Task<T> task, int ms = 20000) {
    auto state = std::make_shared<TaskState<T>>();
    drive(std::move(task), state);
    if (!waitUntil([&] { return state->done; }, ms)) throw std::runtime_error("the task did not finish in time");
    if (state->error) std::rethrow_exception(state->error);
    return std::move(*state->value);
}

// The error text a task ends with, or "" when it succeeds.
template <class T> QString errorOf(QCoro::Task<T> task, int ms = 20000) {
    try {
        finish(std::move(task), ms);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

inline void storeScript(const QString &instance, const QString &code) {
    FStrorage::codeBox().put(instance, json::str(code));
}

} // namespace scripttest
