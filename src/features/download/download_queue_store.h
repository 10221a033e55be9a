#pragma once
// The download queues in the store: box "vlb" holds the running tasks and box "vwb" the other
// unfinished ones, one TaskInfo record per task in list order, and box "downloadBox" holds the map
// of known downloads as its single record.
//
// A task's progress (the segment it took last) is saved without rewriting any list: a small
// progress entry under the task's urlMD5 in box "vlp" says how far the task got past its stored
// record (its current segment and how many segments remain). Every so often, and whenever a list
// is rewritten, the task's own record is brought up to date in place and its progress entry
// dropped. Reading applies an entry only when it fits the record (the segment it names is at its
// place in the record's list), so the records alone still read back as a valid, if older, state.

#include "features/download/task_info.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include <algorithm>

class FBox;

class DownloadQueueStore {
public:
    using LoadMap = QList<QPair<QString, QString>>; // insertion-ordered map

    // The tasks of "vlb", then those of "vwb", in stored order, each with its saved progress.
    // Progress entries of tasks that are no longer stored are dropped.
    QList<TaskInfo> readTasks();
    // The entries of the "downloadBox" record whose value, as text, is not empty, in order.
    static LoadMap readFinished();

    // Rewrite one list's box (clear, then add all, in one transaction).
    void saveRunning(const QList<TaskInfoPtr> &tasks);
    void saveWaiting(const QList<TaskInfoPtr> &tasks);
    // Rewrites "downloadBox" with the map as its single record.
    static void saveMap(const LoadMap &map);

    // The running task `task` (at its place in `running`, the list "vlb" was last written from)
    // took its next segment: saves that for this task alone.
    void saveProgress(const QList<TaskInfoPtr> &running, const TaskInfoPtr &task);

    // A stored record is brought up to date once the task has taken this many segments past it
    // (half of the record's list, at least kMinCheckpoint): the records written add up to about
    // the task's length once, so the cost per segment stays flat whatever the length of the task.
    static constexpr int kMinCheckpoint = 64;
    static int checkpointAfter(int storedCount) { return std::max(kMinCheckpoint, storedCount / 2); }

    // The progress entry of a task: its current segment and the number of segments after it.
    static Json progressEntry(const TaskInfo &task);
    // Applies a progress entry to a record read back; false (the task unchanged) when the entry
    // does not fit the record.
    static bool applyProgress(TaskInfo &task, const Json &entry);

private:
    void rewrite(FBox &box, const QList<TaskInfoPtr> &tasks);

    // urlMD5 → the length of the segment list in the task's stored record.
    QHash<QString, qsizetype> m_storedCount;
};
