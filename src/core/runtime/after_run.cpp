/*
 * Schedules the action once after a second, on the context or the application.
 */
#include "core/runtime/after_run.h"

#include <QCoreApplication>
#include <QTimer>

void afterRun(std::function<void()> action, QObject *context) {
    QTimer::singleShot(1000, context ? context : QCoreApplication::instance(), std::move(action));
}
