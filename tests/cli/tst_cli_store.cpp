// mivo-cli and the client sharing one data folder: the client's store (this process) and mivo-cli
// runs write it at the same time and nothing is lost; a database that cannot be opened ends a run
// with one line and stays where it is.

#include "support/cli_test.h"
#include "support/store_rows.h"
#include "support/test_env.h"

#include "app/records/record_types.h"
#include "catalogue/video_host_source.h"
#include "core/store/f_strorage.h"
#include "features/home/home_boxes.h"
#include "features/live/live_boxes.h"
#include "features/setting/setting_box.h"
#include "player/player_boxes.h"

#include <QDir>
#include <QRegularExpression>
#include <QProcess>

#include <memory>

namespace {
class CliStore : public CliTest {
protected:
    QString dataDir() { return m_dir.filePath("data"); }
    // Starts mivo-cli ARGS on the data folder without waiting for it.
    std::unique_ptr<QProcess> start(const QStringList &args) {
        auto p = std::make_unique<QProcess>();
        p->setProgram(QStringLiteral(MIVO_BUILD_DIR "/src/mivo-cli"));
        p->setArguments(QStringList{"--data-dir", dataDir(), "--deployment", m_dir.filePath("deployment.json")} + args);
        p->start();
        return p;
    }
    void TearDown() override { FDatabase::instance().close(); }
};
} // namespace

// Rounds of three mivo-cli writers at once (a source, a live source, a setting) while this process
// keeps writing the settings box and the resume positions: afterwards every write of every process
// is there and no run failed.
TEST_F(CliStore, ClientAndCliWriteOneFolderAtOnce) {
    ok({"sources", "list"}); // the first run writes the default lists
    ok({"live", "sources"});
    FDatabase::instance().setDefaultDirectory(dataDir());
    registerRecordTypes();
    FBox &settings = FStrorage::settingBox();

    constexpr int kRounds = 4;
    int writes = 0;
    for (int round = 0; round < kRounds; ++round) {
        std::unique_ptr<QProcess> runs[] = {
            start({"sources", "add", QStringLiteral("源%1").arg(round), QStringLiteral("http://127.0.0.1:9/api%1").arg(round)}),
            start({"live", "add", QStringLiteral("直播%1").arg(round), QStringLiteral("http://127.0.0.1:9/live%1.m3u").arg(round)}),
            start({"settings", "set", "fastForwardTime", QString::number(20 + round)}),
        };
        // Write until all three have ended.
        ASSERT_TRUE(waitUntil(
            [&] {
                settings.put(QStringLiteral("client/%1").arg(writes), writes);
                FStrorage::videoPosBox().put(QStringLiteral("client/%1").arg(writes), writes);
                ++writes;
                for (auto &p : runs)
                    if (p->state() != QProcess::NotRunning) return false;
                return true;
            },
            60000));
        for (auto &p : runs) {
            const QByteArray err = p->readAllStandardError();
            EXPECT_EQ(p->exitCode(), 0) << p->arguments().join(' ').toStdString() << ": " << err.toStdString();
            EXPECT_FALSE(err.contains("locked")) << err.toStdString();
        }
    }

    // This process's open boxes show the runs' writes once opened again.
    EXPECT_EQ(&FStrorage::settingBox(), &settings);
    EXPECT_EQ(settings.get("setMoel").value_or(Json())["fastForwardTime"], 20 + kRounds - 1);
    QStringList sources, live;
    for (const VideoHostSource &s : FStrorage::videoHostBox().readRecords<VideoHostSource>()) sources << s.name.value_or(QString());
    for (const Json &l : FStrorage::liveSourceBox().values()) live << json::toQString(l["name"].get<std::string>());
    for (int round = 0; round < kRounds; ++round) {
        EXPECT_TRUE(sources.contains(QStringLiteral("源%1").arg(round))) << sources.join(',').toStdString();
        EXPECT_TRUE(live.contains(QStringLiteral("直播%1").arg(round))) << live.join(',').toStdString();
    }
    for (int i = 0; i < writes; ++i) ASSERT_EQ(settings.get(QStringLiteral("client/%1").arg(i)), Json(i));
    EXPECT_EQ(FStrorage::videoPosBox().length(), std::min(writes, 200));
    EXPECT_TRUE(FStrorage::videoPosBox().containsKey(QStringLiteral("client/%1").arg(writes - 1)));

    // And a new run sees this process's writes.
    FDatabase::instance().close();
    const QStringList listed = names(ok({"sources", "list"}));
    EXPECT_TRUE(listed.contains(QStringLiteral("源%1").arg(kRounds - 1))) << listed.join(',').toStdString();
    EXPECT_EQ(ok({"settings", "show"})["fastForwardTime"], 20 + kRounds - 1);
}

// A folder where the database file should be: one line naming the file and the reason, exit code
// 1, and the folder is left as it is (not taken for a damaged file).
TEST_F(CliStore, ADatabaseThatCannotBeOpenedEndsWithOneLine) {
    const QString path = dataDir() + "/mivo_store.sqlite";
    ASSERT_TRUE(QDir().mkpath(path + "/inside"));
    const CliRun r = cli({"settings", "show"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    EXPECT_EQ(QString::fromUtf8(r.err), "mivo-cli: local store: cannot open " + path + ": unable to open database file (Is a directory)\n");
    EXPECT_TRUE(QFileInfo(path + "/inside").isDir());
    EXPECT_EQ(QDir(dataDir()).entryList({"mivo_store.sqlite*"}, QDir::AllEntries), QStringList{"mivo_store.sqlite"});
}

// A store whose file is damaged in the middle (pages garbled while it still opens): every run
// works, the damaged file is kept aside, the sources that still read are kept in order, and the
// user is told once.
TEST_F(CliStore, ADamagedStoreIsSetAsideAndWhatStillReadsIsKept) {
    FDatabase::instance().setDefaultDirectory(dataDir());
    registerRecordTypes();
    QList<VideoHostSource> stored;
    for (int i = 0; i < 400; ++i) {
        VideoHostSource s;
        s.name = QStringLiteral("源%1").arg(i);
        s.api = QStringLiteral("http://127.0.0.1:9/api%1/provide/vod").arg(i);
        s.isShow = true;
        stored.append(s);
    }
    FStrorage::videoHostBox().replaceAllRecords(stored);
    QList<Json> lives;
    for (int i = 0; i < 300; ++i) lives.append(Json{{"name", json::toStd(QStringLiteral("直播%1").arg(i))}, {"url", "http://127.0.0.1:9/l.m3u"}, {"content", ""}});
    FStrorage::liveSourceBox().replaceAll(lives);
    const QString path = FDatabase::instance().databasePath();
    FDatabase::instance().close();
    ASSERT_EQ(garbleLeafPages(path, 3).size(), 3);

    const QString notice = QStringLiteral("本地数据文件已损坏");
    const CliRun first = cli({"sources", "list"});
    ASSERT_EQ(first.code, 0) << first.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(first.err).count(notice), 1) << first.err.toStdString();
    const QStringList aside = QDir(dataDir()).entryList({"mivo_store.sqlite.damaged-*"}, QDir::Files);
    EXPECT_FALSE(aside.filter(QRegularExpression("damaged-[0-9-]+$")).isEmpty()) << aside.join(',').toStdString();

    const QStringList listed = names(parse(first.out));
    // Three pages of sources at most are gone.
    EXPECT_LT(listed.size(), 400);
    EXPECT_GE(listed.size(), 300);
    int last = -1;
    for (const QString &name : listed) {
        ASSERT_TRUE(name.startsWith(QStringLiteral("源"))) << name.toStdString();
        const int i = name.mid(1).toInt();
        EXPECT_GT(i, last);
        last = i;
    }

    // Later runs use the fresh file: the same list, no notice.
    const CliRun again = cli({"sources", "list"});
    EXPECT_EQ(again.code, 0);
    EXPECT_EQ(names(parse(again.out)), listed);
    EXPECT_FALSE(QString::fromUtf8(again.err).contains(notice)) << again.err.toStdString();
    const CliRun live = cli({"live", "sources"});
    EXPECT_EQ(live.code, 0) << live.err.toStdString();
    EXPECT_FALSE(QString::fromUtf8(live.err).contains(notice));
}
