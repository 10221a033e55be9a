// Bookkeeping cost per stored segment of a download task, in µs, for a 100-segment and a
// 2,000-segment task, and their ratio (goal: flat, the large task within 1.5x of the small one).
//
// What is timed is what the engine does for its store each time a running task takes its next
// segment: the segment leaves the task's list and the task's progress is saved, on the real
// SQLite store in a temporary folder, with real TaskInfo records (addresses, IVs and file names
// as the demo site's playlists give them): the task alone, and with four other tasks of 300
// segments in the queues as on a busy download screen. No network: the segments are never fetched.
//
// usage: bench_downloads_bookkeeping [--rounds 5]

#include "app/records/record_types.h"
#include "common/bench_util.h"
#include "core/runtime/app_paths.h"
#include "core/store/f_strorage.h"
#include "features/download/download_boxes.h"
#include "features/download/download_queue_store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

TaskInfo makeTask(const QString &tag, int segments) {
    const QString base = QStringLiteral("http://127.0.0.1:8080/hls/enc/%1/").arg(tag);
    TaskInfo t(segments, base + QStringLiteral("key.key"), base + QStringLiteral("index.m3u8"), QStringLiteral("演示片 ") + tag,
               QStringLiteral("0f1e2d3c4b5a69788796a5b4c3d2e1f0"));
    for (int i = 0; i < segments; ++i) {
        const QString name = QStringLiteral("seg%1").arg(i, 5, 10, QChar(u'0'));
        t.waitList.append(TSInfo{base + name + QStringLiteral(".ts"), QStringLiteral("0x%1").arg(i, 32, 16, QChar(u'0')), name});
    }
    return t;
}

// The saving path of one stored segment (DownLoadController::startTaskInfo): the running task
// takes its next segment and its progress is saved.
void storeNextSegment(DownloadQueueStore &store, const QList<TaskInfoPtr> &running, const TaskInfoPtr &task) {
    task->currentTS = task->waitList.takeFirst();
    store.saveProgress(running, task);
}

// µs per segment over a whole task of `segments` segments, in a fresh store.
double perSegmentUs(int segments, int otherTasks, int round) {
    QTemporaryDir dir;
    AppPaths::initialise(dir.path());
    FDatabase::instance().setDefaultDirectory(dir.path());
    QList<TaskInfoPtr> others;
    for (int i = 0; i < otherTasks; ++i) others << std::make_shared<TaskInfo>(makeTask(QStringLiteral("o%1-%2").arg(round).arg(i), 300));
    const TaskInfoPtr task = std::make_shared<TaskInfo>(makeTask(QStringLiteral("t%1").arg(round), segments));
    task->state = TaskInfoState::downloading;
    const QList<TaskInfoPtr> running{task};
    DownloadQueueStore store;
    store.saveRunning(running);
    store.saveWaiting(others);

    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < segments; ++i) storeNextSegment(store, running, task);
    const double us = timer.nsecsElapsed() / 1e3 / segments;

    FDatabase::instance().close();
    return us;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int rounds = std::max(1, bench::intOption(app.arguments(), QStringLiteral("--rounds"), 5));
    registerRecordTypes();
    std::printf("bookkeeping per stored segment (%d rounds, medians)\n", rounds);
    for (const int others : {0, 4}) {
        std::vector<double> small, large;
        for (int r = 0; r < rounds; ++r) {
            small.push_back(perSegmentUs(100, others, r));
            large.push_back(perSegmentUs(2000, others, r));
        }
        const double s = bench::median(small), l = bench::median(large);
        std::printf("%s:\n", others ? "with four 300-segment tasks queued beside" : "the task alone");
        std::printf("  100-segment task:   %9.1f us/segment\n", s);
        std::printf("  2000-segment task:  %9.1f us/segment\n", l);
        std::printf("  ratio 2000/100:     %9.2f (goal <= 1.5)\n", l / s);
    }
    return 0;
}
