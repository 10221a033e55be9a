#include "slice_incubation_controller.h"

#include <QQmlEngine>
#include <QTimerEvent>

SliceIncubationController::SliceIncubationController(int sliceMs, QObject *parent)
    : QObject(parent), m_sliceMs(qMax(1, sliceMs)) {}

void SliceIncubationController::install(QQmlEngine &engine, int sliceMs) {
    engine.setIncubationController(new SliceIncubationController(sliceMs, &engine));
}

void SliceIncubationController::incubatingObjectCountChanged(int count) {
    // A zero timer runs once the events already waiting (input, the frame's update) are handled.
    if (count > 0 && !m_next.isActive()) m_next.start(0, this);
}

void SliceIncubationController::timerEvent(QTimerEvent *event) {
    if (event->timerId() != m_next.timerId()) return QObject::timerEvent(event);
    m_next.stop();
    if (!engine()) return;
    incubateFor(m_sliceMs);
    if (incubatingObjectCount() > 0) m_next.start(0, this);
}
