// The local store: entry order, keys moving to the end on put, the two bounds, reopen after a
// restart, one-transaction rewrites, and what happens to entries that no longer read.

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
