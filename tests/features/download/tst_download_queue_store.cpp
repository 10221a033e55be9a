// The download queues in the real store: a running task's progress is saved for that task alone
// (the other records keep their bytes and places, its own record keeps its place) and reads back
// exactly after a restart; progress entries that do not fit their record are ignored, so the
// records alone always read back as a valid state.

#include "support/store_rows.h"
#include "support/test_env.h"

#include "core/store/f_strorage.h"
#include "features/download/download_boxes.h"
#include "features/download/download_queue_store.h"

#include <gtest/gtest.h>

namespace {

TaskInfoPtr makeTask(const QString &tag, int segments) {
    const QString base = QStringLiteral("http://127.0.0.1:9/hls/enc/%1/").arg(tag);
    auto t = std::make_shared<TaskInfo>(segments, base + "key.key", base + "index.m3u8", "演示 " + tag, "0f1e2d3c4b5a69788796a5b4c3d2e1f0");
    for (int i = 0; i < segments; ++i) {
        const QString name = QStringLiteral("seg%1").arg(i, 4, 10, QChar(u'0'));
        t->waitList.append(TSInfo{base + name + ".ts", QString::number(i, 16), name});
    }
    t->state = TaskInfoState::downloading;
    return t;
}

void takeNext(const TaskInfoPtr &task) { task->currentTS = task->waitList.takeFirst(); }

} // namespace

TEST(DownloadQueueStore, OneTasksProgressSurvivesARestartAndLeavesTheOtherRecordsAlone) {
    // How many segments the 120-segment task takes before the restart: before, at and past the
    // first point where its own record is brought up to date, and up to its last segment.
    const int checkpoint = DownloadQueueStore::checkpointAfter(120);
    ASSERT_LT(checkpoint + 1, 100);
    for (const int taken : {1, 2, checkpoint - 1, checkpoint, checkpoint + 1, 100, 119}) {
        SCOPED_TRACE(taken);
        TestEnv env;
        const TaskInfoPtr other = makeTask("other", 10), task = makeTask("task", 120), waiting = makeTask("waiting", 7);
        takeNext(other);
        const QList<TaskInfoPtr> running{other, task}; // the task is not first: entries are found by place
        DownloadQueueStore store;
        store.saveRunning(running);
        store.saveWaiting({waiting});
        const QList<StoredRow> loadBefore = storedRows("vlb"), waitBefore = storedRows("vwb");
        ASSERT_EQ(loadBefore.size(), 2);

        for (int i = 0; i < taken; ++i) {
            takeNext(task);
            store.saveProgress(running, task);
        }

        // The other tasks' entries are byte for byte what they were; the task's entry kept its place.
        const QList<StoredRow> loadAfter = storedRows("vlb");
        ASSERT_EQ(loadAfter.size(), 2);
        EXPECT_EQ(loadAfter[0], loadBefore[0]);
        EXPECT_EQ(storedRows("vwb"), waitBefore);
        EXPECT_EQ(loadAfter[1].seq, loadBefore[1].seq);
        EXPECT_EQ(loadAfter[1].value == loadBefore[1].value, taken < checkpoint);

        env.restart();
        DownloadQueueStore again;
        const QList<TaskInfo> tasks = again.readTasks();
        ASSERT_EQ(tasks.size(), 3);
        EXPECT_EQ(tasks[0].toJson(), other->toJson());
        EXPECT_EQ(tasks[1].toJson(), task->toJson()); // exact: current segment and what remains
        EXPECT_EQ(tasks[2].toJson(), waiting->toJson());
        for (const TaskInfo &t : tasks) EXPECT_EQ(t.state, TaskInfoState::unStart);

        // The task's record alone (as a reader that knows no progress entries sees it) is a valid
        // earlier state: the remaining segments are the end of its list, a bounded way behind.
        const TaskInfo record = FStrorage::videoLoadBox().recordAt<TaskInfo>(1);
        ASSERT_GE(record.waitList.size(), task->waitList.size());
        EXPECT_EQ(record.waitList.mid(record.waitList.size() - task->waitList.size()), task->waitList);
        EXPECT_LT(record.waitList.size() - task->waitList.size(), DownloadQueueStore::checkpointAfter(int(record.waitList.size())));
    }
}

TEST(DownloadQueueStore, RewritingAListSpendsItsProgressEntries) {
    TestEnv env;
    const TaskInfoPtr task = makeTask("t", 50);
    DownloadQueueStore store;
    store.saveRunning({task});
    for (int i = 0; i < 5; ++i) {
        takeNext(task);
        store.saveProgress({task}, task);
    }
    ASSERT_EQ(FStrorage::loadProgressBox().length(), 1);
    // Paused: the segment goes back and the task moves to the waiting list.
    task->waitList.prepend(*task->currentTS);
    task->currentTS.reset();
    store.saveRunning({});
    store.saveWaiting({task});
    EXPECT_EQ(FStrorage::loadProgressBox().length(), 0);

    env.restart();
    const QList<TaskInfo> tasks = DownloadQueueStore().readTasks();
    ASSERT_EQ(tasks.size(), 1);
    EXPECT_EQ(tasks[0].toJson(), task->toJson());
}

TEST(DownloadQueueStore, ProgressEntriesThatDoNotFitTheirRecordAreIgnored) {
    // A record taken 10 segments into a 30-segment task.
    const TaskInfoPtr full = makeTask("t", 30);
    TaskInfo record = *full;
    for (int i = 0; i < 10; ++i) record.currentTS = record.waitList.takeFirst();
    const auto entryAfter = [&](int taken) {
        TaskInfo t = *full;
        for (int i = 0; i < taken; ++i) t.currentTS = t.waitList.takeFirst();
        return std::make_pair(DownloadQueueStore::progressEntry(t), t);
    };
    Json wrongSegment = entryAfter(14).first;
    wrongSegment["currentTS"]["fileName"] = "other";
    Json countTooLarge = entryAfter(14).first;
    countTooLarge["waitCount"] = 20;
    Json negative = entryAfter(14).first;
    negative["waitCount"] = -1;
    Json noSegment = entryAfter(14).first;
    noSegment["currentTS"] = nullptr;
    Json countAsText = entryAfter(14).first;
    countAsText["waitCount"] = "16";

    struct Case {
        const char *what;
        Json entry;
        std::optional<TaskInfo> expected; // none: the record stays as it is
    };
    const std::vector<Case> cases{
        {"later progress", entryAfter(14).first, entryAfter(14).second},
        {"the last segment", entryAfter(30).first, entryAfter(30).second},
        {"the record's own state", entryAfter(10).first, std::nullopt},
        {"older than the record (a crash after the record was written)", entryAfter(6).first, std::nullopt},
        {"another segment at that place", wrongSegment, std::nullopt},
        {"more remaining than the record holds", countTooLarge, std::nullopt},
        {"negative count", negative, std::nullopt},
        {"no current segment", noSegment, std::nullopt},
        {"count of the wrong kind", countAsText, std::nullopt},
        {"not an object", Json::array(), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TaskInfo t = record;
        EXPECT_EQ(DownloadQueueStore::applyProgress(t, c.entry), c.expected.has_value());
        EXPECT_EQ(t.toJson(), c.expected.value_or(record).toJson());
    }
}

TEST(DownloadQueueStore, ReadingDropsProgressOfTasksNoLongerStored) {
    TestEnv env;
    const TaskInfoPtr kept = makeTask("kept", 40), gone = makeTask("gone", 40);
    DownloadQueueStore store;
    store.saveRunning({kept, gone});
    for (const TaskInfoPtr &t : {kept, gone}) {
        takeNext(t);
        takeNext(t);
        store.saveProgress({kept, gone}, t);
    }
    ASSERT_EQ(FStrorage::loadProgressBox().length(), 2);
    // Another writer left only one of them in the box (as an older run would).
    FStrorage::videoLoadBox().deleteAt(1);
    env.restart();
    const QList<TaskInfo> tasks = DownloadQueueStore().readTasks();
    ASSERT_EQ(tasks.size(), 1);
    EXPECT_EQ(tasks[0].toJson(), kept->toJson());
    EXPECT_EQ(FStrorage::loadProgressBox().length(), 1);
    EXPECT_EQ(FStrorage::loadProgressBox().keyAt(0), kept->urlMD5);
}
