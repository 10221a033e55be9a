#pragma once
// Builds asynchronously created QML objects (asynchronous loaders, delegates incubated ahead) in
// short slices between the event loop's other work, so a key press or a frame that arrives while
// they are built waits at most one slice. The window's own controller builds in slices of two
// thirds of a frame (10 ms at 60 Hz) while no animation runs, which a key press then waits out.

#include <QObject>
#include <QQmlIncubationController>

class QQmlEngine;

class SliceIncubationController : public QObject, public QQmlIncubationController {
public:
    static constexpr int defaultSliceMs = 2;

    explicit SliceIncubationController(int sliceMs = defaultSliceMs, QObject *parent = nullptr);

    // Gives the engine a controller (owned by the engine's object tree) before it creates a
    // window, which would otherwise install its own.
    static void install(QQmlEngine &engine, int sliceMs = defaultSliceMs);

protected:
    void incubatingObjectCountChanged(int count) override;
    bool event(QEvent *event) override;

private:
    void scheduleSlice();

    int m_sliceMs;
    bool m_scheduled = false;
};
