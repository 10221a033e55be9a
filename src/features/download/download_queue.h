#pragma once
// The scheduler's queues: the running tasks (in the order they started) and every other
// unfinished task (in queue order). A task is in one of them at most; tasks are compared by
// their playlist address (urlMD5).

#include "features/download/task_info.h"

#include <QList>

class DownloadQueue {
public:
    const QList<TaskInfoPtr> &running() const { return m_running; }
    const QList<TaskInfoPtr> &waiting() const { return m_waiting; }

    // The unfinished task of an address, running or waiting, or null.
    TaskInfoPtr find(const QString &m3u8Url) const;
    bool contains(const TaskInfoPtr &task) const { return isIn(m_running, task) || isIn(m_waiting, task); }
    bool isRunning(const TaskInfoPtr &task) const { return isIn(m_running, task); }
    // The task's position among the running tasks, -1 when it does not run.
    int runningIndex(const TaskInfoPtr &task) const;

    // Makes `tasks` the waiting list (duplicates dropped) with nothing running.
    void reset(const QList<TaskInfoPtr> &tasks);
    // Appends a task to the waiting list unless an equal task is there already.
    void enqueue(const TaskInfoPtr &task);
    // Moves tasks in state wait, in queue order, to the running list while fewer than `max` run,
    // and sets them downloading; tasks in other states keep their place. Returns those started.
    QList<TaskInfoPtr> startWaiting(int max);
    // Out of the running list and to the end of the waiting list (unless there already).
    void toWaiting(const TaskInfoPtr &task);
    // Out of both lists.
    void remove(const TaskInfoPtr &task);

private:
    static bool isIn(const QList<TaskInfoPtr> &list, const TaskInfoPtr &task);

    QList<TaskInfoPtr> m_running;
    QList<TaskInfoPtr> m_waiting;
};
