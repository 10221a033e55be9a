// The download manager against the demo site over loopback: one event per transfer, the body in
// the target file only after a whole 2xx answer, refusals of other schemes (also by redirect),
// pause, detach and forget, replacing a transfer, and a folder that cannot be written.

#include "support/demo_site.h"
#include "support/test_env.h"

#include "core/net/download_manager.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// The events a transfer reported, in order.
struct Events {
    QStringList seen;
    DownloadHandlers handlers() {
        DownloadHandlers h;
        h.succeeded = [this] { seen << "succeeded"; };
        h.failed = [this](const HttpError &) { seen << "failed"; };
        h.paused = [this] { seen << "paused"; };
        return h;
    }
};

QByteArray pattern(int size) {
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) b[i] = char(i % 256);
    return b;
}

QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs the loop a little longer, so an event that should not come has its chance.
void settle(int ms = 200) {
    waitUntil([] { return false; }, ms);
}

class DownloadManagerTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    DownloadManager &manager = DownloadManager::instance();
    QString folder() const { return dir.filePath("temp"); }
    QStringList files() const { return QDir(folder()).entryList(QDir::Files | QDir::Hidden); }
};

} // namespace

TEST_F(DownloadManagerTest, OneEventAndTheFileOnlyForAWhole2xxAnswer) {
    struct Case {
        const char *path;
        const char *event;
        int size; // of the stored file; -1 = none
    };
    const std::vector<Case> cases{
        {"/test/bytes?size=300000", "succeeded", 300000},
        {"/test/redirect?to=%2Ftest%2Fbytes%3Fsize%3D1000", "succeeded", 1000}, // relative redirect
        {"/test/empty", "succeeded", 0},
        {"/test/status/404", "failed", -1},
        {"/test/status/500", "failed", -1},
        {"/test/status/304", "failed", -1},
        {"/test/redirect?to=file%3A%2F%2F%2Fetc%2Fpasswd", "failed", -1}, // another scheme
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        const QString url = DemoSite::shared().url(c.path);
        Events events;
        manager.download(url, folder(), "out.ts", events.handlers());
        EXPECT_TRUE(manager.hasTask(url));
        ASSERT_TRUE(waitUntil([&] { return !events.seen.isEmpty(); }, 10000));
        settle(100);
        EXPECT_EQ(events.seen, QStringList{c.event});
        if (c.size < 0) {
            EXPECT_TRUE(files().isEmpty()) << files().join(',').toStdString();
        } else {
            EXPECT_EQ(files(), QStringList{"out.ts"});
            EXPECT_EQ(readAll(folder() + "/out.ts"), pattern(c.size));
        }
        manager.forget(url);
        EXPECT_FALSE(manager.hasTask(url));
        QFile::remove(folder() + "/out.ts");
    }
}

TEST_F(DownloadManagerTest, RefusesOtherSchemesAndUnwritableFolders) {
    QFile blocker(dir.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    struct Case {
        QString url, folder;
    };
    const std::vector<Case> cases{
        {"file:///etc/passwd", folder()},
        {"qrc:/deployment.json", folder()},
        {"ftp://127.0.0.1/x", folder()},
        {DemoSite::shared().url("/test/bytes?size=10"), dir.filePath("blocker/temp")}, // a file in the way
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        Events events;
        manager.download(c.url, c.folder, "x.ts", events.handlers());
        EXPECT_TRUE(events.seen.isEmpty()); // never from inside the call
        ASSERT_TRUE(waitUntil([&] { return !events.seen.isEmpty(); }));
        EXPECT_EQ(events.seen, QStringList{"failed"});
        manager.forget(c.url);
    }
    EXPECT_TRUE(files().isEmpty());
}

TEST_F(DownloadManagerTest, PauseDetachForgetAndReplace) {
    // A slow answer (the delay knob) keeps the transfer running while we act on it.
    const QString slow = DemoSite::shared().url("/test/delay?ms=1500");

    Events paused;
    manager.download(slow, folder(), "p.ts", paused.handlers());
    settle(100);
    EXPECT_EQ(manager.status(slow), DownloadStatus::running);
    manager.pause(slow);
    EXPECT_TRUE(paused.seen.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !paused.seen.isEmpty(); }));
    manager.pause(slow); // not running any more: nothing
    settle(1600);
    EXPECT_EQ(paused.seen, QStringList{"paused"});
    EXPECT_EQ(manager.status(slow), DownloadStatus::paused);
    EXPECT_TRUE(files().isEmpty());

    // Detached handlers hear nothing; the transfer still ends.
    Events detached;
    manager.download(slow, folder(), "d.ts", detached.handlers());
    manager.detachHandlers(slow);
    ASSERT_TRUE(waitUntil([&] { return manager.status(slow) != DownloadStatus::running; }, 5000));
    settle();
    EXPECT_TRUE(detached.seen.isEmpty());
    EXPECT_EQ(manager.status(slow), DownloadStatus::succeeded);
    EXPECT_EQ(files(), QStringList{"d.ts"});

    // Not forced, the same target still there: succeeded again without fetching.
    Events again;
    manager.download(slow, folder(), "d.ts", again.handlers());
    ASSERT_TRUE(waitUntil([&] { return !again.seen.isEmpty(); }, 500));
    EXPECT_EQ(again.seen, QStringList{"succeeded"});
    QFile::remove(folder() + "/d.ts");

    // Forgotten while running: no event, no file.
    Events forgotten;
    manager.download(slow, folder(), "f.ts", forgotten.handlers(), {}, true);
    settle(100);
    manager.forget(slow);
    settle(1700);
    EXPECT_TRUE(forgotten.seen.isEmpty());
    EXPECT_TRUE(files().isEmpty());

    // Replaced while running: the first transfer reports paused, the second its own end.
    Events first, second;
    manager.download(slow, folder(), "r.ts", first.handlers(), {}, true);
    settle(100);
    manager.download(slow, folder(), "r.ts", second.handlers(), {}, true);
    ASSERT_TRUE(waitUntil([&] { return !second.seen.isEmpty(); }, 5000));
    settle();
    EXPECT_EQ(first.seen, QStringList{"paused"});
    EXPECT_EQ(second.seen, QStringList{"succeeded"});
    manager.forget(slow);
}
