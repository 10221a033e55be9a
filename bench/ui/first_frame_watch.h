#pragma once
// Which frame first shows an item after an event, under Qt's threaded render loop: frames are
// synchronised and swapped on the render thread, and the GUI thread is blocked while a frame
// synchronises, so the scene can be read there. The first synchronisation after `mark()` that
// finds the item shown is the frame that shows it; its swap is when it reached the screen. It also
// keeps the longest frame (synchronisation to swap) since `reset()`.

#include "support/ui_support.h"

#include <QElapsedTimer>
#include <QQuickWindow>

#include <algorithm>
#include <atomic>

class FirstFrameWatch {
public:
    FirstFrameWatch(QQuickWindow *window, QString objectName) : m_window(window), m_name(std::move(objectName)) {
        m_clock.start();
        QObject::connect(window, &QQuickWindow::beforeSynchronizing, window, [this] { m_frameStart = m_clock.nsecsElapsed(); },
                         Qt::DirectConnection);
        QObject::connect(window, &QQuickWindow::afterSynchronizing, window, [this] {
            ++m_syncs;
            if (m_markSync >= 0 && m_shownSync < 0 && ui::shown(ui::find(m_window, m_name))) m_shownSync = m_syncs.load();
        }, Qt::DirectConnection);
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            if (m_frameStart) m_longestFrame = std::max(m_longestFrame.load(), now - m_frameStart);
            if (m_shownSync >= 0 && m_shownAt < 0) m_shownAt = now;
        }, Qt::DirectConnection);
    }

    // Forgets the mark, the frame found and the longest frame.
    void reset() {
        m_markSync = m_shownSync = -1;
        m_markAt = m_shownAt = -1;
        m_longestFrame = 0;
    }
    // The event happened now (only the first call after reset counts).
    void mark() {
        if (m_markAt >= 0) return;
        m_markAt = m_clock.nsecsElapsed();
        m_markSync = m_syncs.load();
    }
    bool done() const { return m_shownAt >= 0; }
    // Frames from the mark to the one that shows the item (1: the next frame).
    int frames() const { return m_shownSync - m_markSync; }
    double ms() const { return double(m_shownAt - m_markAt) / 1e6; }
    double longestFrameMs() const { return double(m_longestFrame.load()) / 1e6; }

private:
    QQuickWindow *m_window;
    QString m_name;
    QElapsedTimer m_clock;
    std::atomic<int> m_syncs = 0, m_markSync = -1, m_shownSync = -1;
    std::atomic<qint64> m_frameStart = 0, m_markAt = -1, m_shownAt = -1, m_longestFrame = 0;
};
