/*
 * Keeps the running and waiting task lists, comparing tasks by TaskInfo equality (urlMD5) rather
 * than by pointer, so two pointers to equal tasks count as one. Tasks move to running only through
 * startWaiting, and back through toWaiting.
 */
#include "features/download/download_queue.h"

#include <algorithm>

bool DownloadQueue::isIn(const QList<TaskInfoPtr> &list, const TaskInfoPtr &task) {
    return std::any_of(list.begin(), list.end(), [&](const TaskInfoPtr &t) { return *t == *task; });
}

TaskInfoPtr DownloadQueue::find(const QString &m3u8Url) const {
    for (const auto *list : {&m_running, &m_waiting})
        for (const TaskInfoPtr &t : *list)
            if (t->m3u8Url == m3u8Url) return t;
    return nullptr;
}

int DownloadQueue::runningIndex(const TaskInfoPtr &task) const {
    for (qsizetype i = 0; i < m_running.size(); ++i)
        if (*m_running[i] == *task) return int(i);
    return -1;
}

void DownloadQueue::reset(const QList<TaskInfoPtr> &tasks) {
    m_running.clear();
    m_waiting.clear();
    // Goes through enqueue, so duplicates in tasks are dropped.
    for (const TaskInfoPtr &t : tasks) enqueue(t);
}

void DownloadQueue::enqueue(const TaskInfoPtr &task) {
    if (!isIn(m_waiting, task)) m_waiting.append(task);
}

QList<TaskInfoPtr> DownloadQueue::startWaiting(int max) {
    QList<TaskInfoPtr> started;
    // The index advances only past a skipped task, because removing at i brings the next task to
    // i. Example: waiting [pause, wait, wait], max 1, nothing running: the first wait starts and
    // the loop stops.
    for (qsizetype i = 0; i < m_waiting.size() && m_running.size() < max;) {
        const TaskInfoPtr task = m_waiting[i];
        if (task->state != TaskInfoState::wait) {
            ++i; // other states keep their place
            continue;
        }
        m_running.append(task);
        m_waiting.removeAt(i);
        task->state = TaskInfoState::downloading;
        started.append(task);
    }
    return started;
}

void DownloadQueue::toWaiting(const TaskInfoPtr &task) {
    m_running.removeIf([&](const TaskInfoPtr &t) { return *t == *task; });
    enqueue(task);
}

void DownloadQueue::remove(const TaskInfoPtr &task) {
    const auto same = [&](const TaskInfoPtr &t) { return *t == *task; };
    m_running.removeIf(same);
    m_waiting.removeIf(same);
}
