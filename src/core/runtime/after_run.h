#pragma once

#include <QObject>
#include <functional>

// Runs action once, 1000 ms from now, on the UI thread. With a context object the action is
// dropped when the context is gone by then.
void afterRun(std::function<void()> action, QObject *context = nullptr);
