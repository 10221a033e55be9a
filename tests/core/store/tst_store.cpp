// The local store: entry order, keys moving to the end on put, the two bounds, reopen after a
// restart, one-transaction rewrites, what happens to entries that no longer read, two processes
// writing one data folder, and a database that cannot be opened.

#include "support/store_rows.h"
#include "support/test_env.h"

#include "catalogue/video_host_source.h"
#include "core/store/f_strorage.h"
#include "features/class_main/class_main_boxes.h"
#include "features/home/home_boxes.h"
#include "features/live/live_boxes.h"
#include "features/search/search_boxes.h"
#include "features/setting/setting_box.h"
#include "features/video_detail/video_detail_boxes.h"
#include "player/player_boxes.h"

#include <QDir>
#include <QProcess>
#include <QThread>
#include <sqlite3.h>

using ::testing::Test;

TEST(Store, EntryOrderAndPutMovesToEnd) {
    TestEnv env;
    FBox &box = FStrorage::videoPosBox();
    box.put("a", 1);
    box.put("b", 2);
    box.put("c", 3);
    box.put("a", 10); // replaces and moves to the end
    ASSERT_EQ(box.length(), 3);
    EXPECT_EQ(box.keyAt(0), "b");
    EXPECT_EQ(box.keyAt(2), "a");
    EXPECT_EQ(box.getAt(2), 10);
    EXPECT_EQ(box.get("a"), Json(10));
    box.deleteKey("b");
    EXPECT_FALSE(box.containsKey("b"));
    EXPECT_EQ(box.keyAt(0), "c");

    env.restart();
    FBox &again = FStrorage::videoPosBox();
    ASSERT_EQ(again.length(), 2);
    EXPECT_EQ(again.keyAt(0), "c");
    EXPECT_EQ(again.keyAt(1), "a");
    EXPECT_EQ(again.get("a"), Json(10));
}

TEST(Store, BoundsDropTheOldestWrite) {
    struct Case {
        FBox &(*box)();
        int bound;
        Json value;
    };
    for (const Case &c : {Case{&FStrorage::videoPosBox, 200, 5}, Case{&FStrorage::videoIndexBox, 100, "第1集"}}) {
        TestEnv env;
        FBox &box = c.box();
        for (int i = 0; i < c.bound; ++i) box.put(QString::number(i), c.value);
        box.put("0", c.value); // the oldest key written again: now the newest
        box.put("new", c.value);
        EXPECT_EQ(box.length(), c.bound) << box.name().toStdString();
        EXPECT_TRUE(box.containsKey("0"));
        EXPECT_FALSE(box.containsKey("1")) << "the oldest write is the one dropped";
        EXPECT_EQ(box.keyAt(0), "2");
        env.restart();
        EXPECT_EQ(c.box().length(), c.bound);
        EXPECT_FALSE(c.box().containsKey("1"));
    }
}

TEST(Store, FreshStoreReadsDefaultsAndEmptyBoxes) {
    TestEnv env;
    EXPECT_EQ(FStrorage::settingBox().get("theme/theme", 0), Json(0));
    FBox &box = FStrorage::categoryBox();
    EXPECT_EQ(box.length(), 0);
    EXPECT_THROW(box.getAt(0), StorageError);
    EXPECT_THROW(box.deleteAt(0), StorageError);
}

TEST(Store, RecordsNeedRegisteredTypesAndOneValueTypePerBox) {
    TestEnv env;
    VideoHostSource s;
    s.api = "http://x";
    FStrorage::videoHostBox().addRecord(s);
    EXPECT_EQ(FStrorage::videoHostBox().recordAt<VideoHostSource>(0).api, "http://x");
    EXPECT_THROW(FStrorage::videoHostBox().add(Json(1), "NotRegistered"), StorageError);
    EXPECT_THROW(FDatabase::instance().openBox("vds", FBoxType::string), StorageError);
}

TEST(Store, OpeningBeforeTheDirectoryIsSetFails) {
    TestEnv env;
    env.restart();
    FDatabase::instance().setDefaultDirectory(QString());
    try {
        FStrorage::searchBox();
        FAIL() << "opened a box without a directory";
    } catch (const StorageError &e) {
        EXPECT_EQ(e.message(), "No directory specified and no default directory set.");
    }
}

// A child process rewrites a 300-entry box over and over and is killed at a random moment; every
// time the box reads back as one whole list, never an empty or half one.
TEST(Store, RewriteKilledMidwayLeavesOldOrNewList) {
    if (qEnvironmentVariableIsSet("MIVO_STORE_CHILD")) {
        FDatabase::instance().setDefaultDirectory(qEnvironmentVariable("MIVO_STORE_CHILD"));
        FDatabase::instance().registerAdapter("VideoHostSource");
        for (int round = 1;; ++round) {
            QList<Json> list;
            for (int i = 0; i < 300; ++i) list.append(Json{{"round", round}, {"i", i}});
            FStrorage::liveSourceBox().replaceAll(list);
            if (round == 1) {
                fputs("ready\n", stdout);
                fflush(stdout);
            }
        }
    }
    TestEnv env;
    for (int attempt = 0; attempt < 5; ++attempt) {
        QProcess child;
        QProcessEnvironment pe = QProcessEnvironment::systemEnvironment();
        pe.insert("MIVO_STORE_CHILD", env.dir());
        child.setProcessEnvironment(pe);
        child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=Store.RewriteKilledMidwayLeavesOldOrNewList"});
        QByteArray out;
        while (!out.contains("ready\n") && child.waitForReadyRead(10000)) out += child.readAllStandardOutput();
        ASSERT_TRUE(out.contains("ready\n"));
        QThread::msleep(20 + attempt * 37);
        child.kill();
        child.waitForFinished();

        env.restart();
        FBox &box = FStrorage::liveSourceBox();
        ASSERT_EQ(box.length(), 300) << "attempt " << attempt;
        const Json round = box.getAt(0)["round"];
        for (int i = 0; i < 300; ++i) {
            ASSERT_EQ(box.getAt(i)["round"], round);
            ASSERT_EQ(box.getAt(i)["i"], i);
        }
        env.restart();
    }
}

// Stored records that no longer read are moved to the backup table, not lost; a file that is not
// a database at all is set aside and a fresh store opens.
TEST(Store, DamagedRecordsAndFilesAreKeptAside) {
    TestEnv env;
    FBox &box = FStrorage::videoHostBox();
    box.add(Json{{"api", "http://good"}}, "VideoHostSource");
    box.add(Json{{"api", "http://bad"}, {"isShow", "yes"}}, "VideoHostSource");
    int damaged = 0;
    const auto list = box.readRecords<VideoHostSource>(&damaged);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(damaged, 1);
    EXPECT_EQ(box.length(), 1);
    const QString path = FDatabase::instance().databasePath();
    env.restart();
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(path.toUtf8(), &db), SQLITE_OK);
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, "SELECT value FROM damaged", -1, &st, nullptr);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        EXPECT_NE(QByteArray((const char *)sqlite3_column_blob(st, 0)).indexOf("http://bad"), -1);
        sqlite3_finalize(st);
        sqlite3_close(db);
    }

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QByteArray(8192, 'x'));
    f.close();
    QFile::remove(path + "-wal");
    QFile::remove(path + "-shm");
    EXPECT_EQ(FStrorage::videoHostBox().length(), 0);
    const QString aside = FDatabase::instance().setAsideFile();
    ASSERT_FALSE(aside.isEmpty());
    QFile kept(aside);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray(8192, 'x'));
}

// Pages in the middle of a larger store garbled while the file still opens: the operation that
// meets the damage sets the file aside, every row that still reads is copied into a fresh file,
// the boxes read on from it and the user is told once.
TEST(Store, DamageFoundInUseSetsTheFileAsideAndKeepsWhatStillReads) {
    TestEnv env;
    const QStringList boxes{"alpha", "beta", "gamma"};
    constexpr int kRows = 1500;
    auto row = [](const QString &box, int i) { return Json{{"box", json::toStd(box)}, {"i", i}, {"pad", std::string(200, 'x')}}; };
    for (const QString &name : boxes) {
        QList<Json> rows;
        for (int i = 0; i < kRows; ++i) rows.append(row(name, i));
        FDatabase::instance().openBox(name, FBoxType::any).addAll(rows);
    }
    const QString path = FDatabase::instance().databasePath();
    env.restart();
    ASSERT_FALSE(QFile::exists(path + "-wal"));
    const QList<int> garbled = garbleLeafPages(path, 3);
    ASSERT_EQ(garbled.size(), 3);

    QStringList told;
    FDatabase::instance().setDamageNotice([&](const QString &file) { told << file; });
    struct Untold {
        ~Untold() { FDatabase::instance().setDamageNotice({}); }
    } untold;
    // Every box opens and takes a write.
    for (const QString &name : boxes) EXPECT_NO_THROW(FDatabase::instance().openBox(name, FBoxType::any).add(Json{{"after", true}})) << name.toStdString();
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told.first(), FDatabase::instance().setAsideFile());
    EXPECT_TRUE(QFile::exists(told.first()));

    // What reads back are the stored rows themselves, in order, all but those of the garbled pages.
    auto check = [&](int &kept) {
        kept = 0;
        for (const QString &name : boxes) {
            FBox &box = FDatabase::instance().openBox(name, FBoxType::any);
            ASSERT_GE(box.length(), 1);
            EXPECT_EQ(box.getAt(box.length() - 1), (Json{{"after", true}}));
            int last = -1;
            for (int j = 0; j + 1 < box.length(); ++j) {
                const int i = box.getAt(j)["i"].get<int>();
                ASSERT_GT(i, last) << name.toStdString();
                ASSERT_EQ(box.getAt(j), row(name, i));
                last = i;
            }
            kept += box.length() - 1;
        }
    };
    int kept = 0;
    check(kept);
    // A 4 KiB page holds fewer than 20 of these rows: only the garbled pages' rows are gone.
    EXPECT_LT(kept, 3 * kRows);
    EXPECT_GE(kept, 3 * kRows - 3 * 20);
    EXPECT_EQ(FDatabase::instance().salvagedCount(), kept);

    // The next run reads the fresh file as it is, without another notice.
    env.restart();
    int keptAfterRestart = 0;
    check(keptAfterRestart);
    EXPECT_EQ(keptAfterRestart, kept);
    EXPECT_EQ(told.size(), 1);
}

namespace {
// This test binary run again as a second process of the same data folder: it opens the store in
// `dir`, runs the test named by `filter` in its child branch and returns when it exits.
QProcess *startChild(const char *variable, const QString &dir, const char *filter) {
    auto *child = new QProcess;
    QProcessEnvironment pe = QProcessEnvironment::systemEnvironment();
    pe.insert(QString::fromLatin1(variable), dir);
    child->setProcessEnvironment(pe);
    child->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=%1").arg(QLatin1String(filter))});
    return child;
}

void openStoreIn(const QString &dir) {
    FDatabase::instance().setDefaultDirectory(dir);
    FDatabase::instance().registerAdapter("VideoHostSource");
}

FBox &logBox() { return FDatabase::instance().openBox("test_log", FBoxType::any); }

constexpr int kWrites = 300;

// One writer's share: keyed puts into an unbounded and a bounded box, and appended entries.
void writeShare(const QString &who, int i) {
    FStrorage::settingBox().put(QStringLiteral("%1/%2").arg(who).arg(i), i);
    FStrorage::videoPosBox().put(QStringLiteral("%1/%2").arg(who).arg(i), i);
    logBox().add(Json{{"who", who.toStdString()}, {"i", i}});
}
} // namespace

// This process and a second one write the same boxes at the same time: every write of both is
// there afterwards, in each writer's order, and neither writer failed.
TEST(Store, TwoProcessesWritingOneFolderLoseNothing) {
    if (qEnvironmentVariableIsSet("MIVO_STORE_WRITER")) {
        openStoreIn(qEnvironmentVariable("MIVO_STORE_WRITER"));
        logBox();
        fputs("ready\n", stdout);
        fflush(stdout);
        for (int i = 0; i < kWrites; ++i) writeShare("child", i);
        return;
    }
    TestEnv env;
    logBox().add(Json{{"who", "before"}, {"i", 0}}); // the database exists before both start
    std::unique_ptr<QProcess> child(startChild("MIVO_STORE_WRITER", env.dir(), "Store.TwoProcessesWritingOneFolderLoseNothing"));
    QByteArray out;
    while (!out.contains("ready\n") && child->waitForReadyRead(10000)) out += child->readAllStandardOutput();
    ASSERT_TRUE(out.contains("ready\n")) << child->readAllStandardError().toStdString();
    for (int i = 0; i < kWrites; ++i) writeShare("parent", i);
    ASSERT_TRUE(child->waitForFinished(60000));
    const QByteArray err = child->readAllStandardError();
    out += child->readAllStandardOutput();
    ASSERT_EQ(child->exitCode(), 0) << out.toStdString() << err.toStdString();
    EXPECT_FALSE(out.contains("locked") || err.contains("locked")) << err.toStdString();

    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "open boxes after access" : "after a restart");
        FBox &settings = FStrorage::settingBox();
        FBox &log = logBox();
        FBox &positions = FStrorage::videoPosBox();
        ASSERT_EQ(log.length(), 1 + 2 * kWrites);
        QHash<QString, int> next;
        for (int k = 1; k < log.length(); ++k) {
            const QString who = json::toQString(log.getAt(k)["who"].get<std::string>());
            EXPECT_EQ(log.getAt(k)["i"], next[who]++) << "each writer's entries keep their order";
        }
        EXPECT_EQ(next.value("parent"), kWrites);
        EXPECT_EQ(next.value("child"), kWrites);
        for (const QString who : {"parent", "child"})
            for (int i = 0; i < kWrites; ++i) ASSERT_EQ(settings.get(QStringLiteral("%1/%2").arg(who).arg(i)), Json(i));
        // The bounded box holds exactly its bound: of each writer, its newest writes.
        EXPECT_EQ(positions.length(), 200);
        for (const QString who : {"parent", "child"}) {
            int i = kWrites - 1;
            while (i >= 0 && positions.containsKey(QStringLiteral("%1/%2").arg(who).arg(i))) --i;
            for (; i >= 0; --i) EXPECT_FALSE(positions.containsKey(QStringLiteral("%1/%2").arg(who).arg(i))) << "a gap in " << who.toStdString();
        }
        env.restart();
    }
}

// Boxes opened before another process wrote: opening one again shows that process's rows in the
// same box object, and a write through a box not opened again applies to the rows on disk.
TEST(Store, OpenBoxesFollowAnotherProcessCommits) {
    if (qEnvironmentVariableIsSet("MIVO_STORE_STEP")) {
        openStoreIn(qEnvironmentVariable("MIVO_STORE_STEP"));
        FStrorage::settingBox().put("theirs", 2);
        FStrorage::settingBox().deleteKey("mine");
        logBox().add("child");
        FStrorage::liveSourceBox().replaceAll({Json{{"name", "child"}}});
        return;
    }
    TestEnv env;
    FBox &settings = FStrorage::settingBox();
    settings.put("mine", 1);
    settings.put("kept", 3);
    FBox &log = logBox();
    log.add("parent 1");
    FBox &live = FStrorage::liveSourceBox();
    live.replaceAll({Json{{"name", "parent"}}});

    std::unique_ptr<QProcess> child(startChild("MIVO_STORE_STEP", env.dir(), "Store.OpenBoxesFollowAnotherProcessCommits"));
    ASSERT_TRUE(child->waitForFinished(30000));
    ASSERT_EQ(child->exitCode(), 0) << child->readAllStandardOutput().toStdString() << child->readAllStandardError().toStdString();

    EXPECT_EQ(&FStrorage::settingBox(), &settings) << "the same box object serves the run";
    EXPECT_EQ(settings.get("theirs"), Json(2));
    EXPECT_FALSE(settings.containsKey("mine"));
    EXPECT_EQ(settings.keyAt(0), "kept");
    EXPECT_EQ(FStrorage::liveSourceBox().values(), (QList<Json>{Json{{"name", "child"}}}));

    // Not opened again: the write itself brings the box up to date first.
    log.add("parent 2");
    EXPECT_EQ(log.values(), (QList<Json>{"parent 1", "child", "parent 2"}));
    live.put("k", "parent");
    EXPECT_EQ(live.values(), (QList<Json>{Json{{"name", "child"}}, "parent"}));
    env.restart();
    EXPECT_EQ(logBox().values(), (QList<Json>{"parent 1", "child", "parent 2"}));
    EXPECT_EQ(FStrorage::liveSourceBox().length(), 2);
}

// A write that waits for another connection's write beyond the busy timeout fails with one line
// naming the database, writes nothing, and the next write after the lock is gone succeeds.
TEST(Store, AWriterHeldUpBeyondTheBusyTimeoutFailsClearly) {
    TestEnv env;
    FBox &box = FStrorage::searchBox();
    const QString path = FDatabase::instance().databasePath();
    FDatabase::instance().setBusyTimeout(300);
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    try {
        box.put("held", "x");
        ADD_FAILURE() << "wrote while another connection held the write lock";
    } catch (const StorageError &e) {
        EXPECT_EQ(e.message(), "local store: " + path + " stayed locked by another process for more than 300 ms; nothing was written");
    }
    EXPECT_FALSE(box.containsKey("held"));
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    box.put("held", "x");
    FDatabase::instance().setBusyTimeout(5000);
    env.restart();
    EXPECT_EQ(FStrorage::searchBox().get("held"), Json("x"));
}

// A database that cannot be opened is reported with its path and the reason, and left where it
// is: nothing is renamed, and its rows are there once the cause is gone.
TEST(Store, AStoreThatCannotBeOpenedIsReportedAndLeftInPlace) {
    struct Case {
        const char *name;
        const char *reason;
        // Makes the cause in `dir` (the data folder); returns the undo, or null.
        std::function<std::function<void()>(const QString &dir)> make;
    };
    const Case cases[] = {
        {"a folder in place of the file", "unable to open database file (Is a directory)",
         [](const QString &dir) -> std::function<void()> {
             QDir().mkpath(dir + "/mivo_store.sqlite");
             return {};
         }},
        {"a file in place of the data folder", "unable to open database file (Not a directory)",
         [](const QString &dir) -> std::function<void()> {
             QFile f(dir);
             EXPECT_TRUE(f.open(QIODevice::WriteOnly));
             return {};
         }},
        {"held exclusively by another connection", "locked by another process for more than 300 ms",
         [](const QString &dir) -> std::function<void()> {
             FDatabase::instance().setDefaultDirectory(dir);
             FStrorage::searchBox().put("kept", 1);
             FDatabase::instance().close();
             sqlite3 *other = nullptr;
             EXPECT_EQ(sqlite3_open((dir + "/mivo_store.sqlite").toUtf8(), &other), SQLITE_OK);
             EXPECT_EQ(sqlite3_exec(other, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; SELECT count(*) FROM entries;", nullptr,
                                    nullptr, nullptr),
                       SQLITE_OK);
             return [other] {
                 sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
                 sqlite3_close(other);
             };
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestEnv env;
        const QString dir = env.dir() + "/data";
        const std::function<void()> undo = c.make(dir);
        FDatabase::instance().setBusyTimeout(300);
        FDatabase::instance().setDefaultDirectory(dir);
        const QString path = FDatabase::instance().databasePath();
        const QStringList before = QDir(QFileInfo(dir).isDir() ? dir : env.dir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        try {
            FStrorage::searchBox();
            ADD_FAILURE() << "opened";
        } catch (const StorageError &e) {
            EXPECT_EQ(e.message(), "local store: cannot open " + path + ": " + c.reason);
        }
        EXPECT_FALSE(FDatabase::instance().isOpen());
        EXPECT_EQ(QDir(QFileInfo(dir).isDir() ? dir : env.dir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before)
            << "nothing was set aside";
        if (undo) {
            undo();
            EXPECT_EQ(FStrorage::searchBox().get("kept"), Json(1));
        }
        FDatabase::instance().setBusyTimeout(5000);
    }
}
