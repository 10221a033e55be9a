#include "slice_incubation_controller.h"

#include <QCoreApplication>
#include <QQmlEngine>

namespace {
const QEvent::Type sliceEvent = QEvent::Type(QEvent::registerEventType());
}

SliceIncubationController::SliceIncubationController(int sliceMs, QObject *parent)
    : QObject(parent), m_sliceMs(qMax(1, sliceMs)) {}

void SliceIncubationController::install(QQmlEngine &engine, int sliceMs) {
    engine.setIncubationController(new SliceIncubationController(sliceMs, &engine));
}

void SliceIncubationController::incubatingObjectCountChanged(int count) {
    if (count > 0) scheduleSlice();
}

// A posted event, not a zero timer: Qt runs a zero timer that keeps coming back at idle priority,
// after everything else, which starves the build while animations run. A posted event comes once
// per pass of the event loop, with the input and the frame's events of that pass.
void SliceIncubationController::scheduleSlice() {
    if (m_scheduled) return;
    m_scheduled = true;
    QCoreApplication::postEvent(this, new QEvent(sliceEvent));
}

bool SliceIncubationController::event(QEvent *event) {
    if (event->type() != sliceEvent) return QObject::event(event);
    m_scheduled = false;
    if (!engine()) return true;
    incubateFor(m_sliceMs);
    if (incubatingObjectCount() > 0) scheduleSlice();
    return true;
}
