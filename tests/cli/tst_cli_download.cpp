// mivo-cli download ... as separate processes against the demo site: add, list, run with its
// progress lines, path and delete across runs, and runs killed in the middle (after one, three or
// five segments) that read back as far as they got and keep every finished segment.

#include "support/cli_test.h"
#include "support/demo_site.h"
#include "support/test_env.h"

#include "core/json/json.h"
#include "features/download/task_info.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

namespace {

class CliDownload : public CliTest {
protected:
    QString episode(const QString &program, const QString &tag) const {
        return DemoSite::shared().url("/hls/" + program + "/" + tag + "/index.m3u8");
    }
    QString folder(const QString &name, const QString &url) const {
        return m_dir.filePath("data/video/") + name + TaskInfo::md5(url);
    }
    static QStringList urls(const Json &tasks) {
        QStringList out;
        for (const Json &t : tasks) out << json::toQString(t["m3u8Url"].get<std::string>());
        return out;
    }
    static QByteArray readAll(const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Every stored segment equals the demo site's plaintext clip of that name (an encoded "/" in
    // the name left out).
    void expectClips(const QString &tsFolder, int count) {
        const QStringList files = QDir(tsFolder).entryList(QDir::Files);
        EXPECT_EQ(files.size(), count) << files.join(',').toStdString();
        QProcess curl;
        for (const QString &f : files) {
            curl.start(QStringLiteral(MIVO_CURL_BIN), {"-s", DemoSite::shared().url("/hls/media/" + QString(f).remove("%2F"))});
            ASSERT_TRUE(curl.waitForFinished(10000));
            EXPECT_EQ(readAll(tsFolder + "/" + f), curl.readAllStandardOutput()) << f.toStdString();
        }
    }
};

} // namespace

TEST_F(CliDownload, AddListRunPathDelete) {
    const QString url = episode("enc", "cli1");
    const Json added = ok({"download", "add", url, "--video", "演示片", "--episode", "第1集"});
    EXPECT_EQ(added["name"], "演示片 第1集");
    EXPECT_EQ(added["allCount"], 6);
    EXPECT_EQ(added["encryptionKey"], "0f1e2d3c4b5a69788796a5b4c3d2e1f0");

    const CliRun again = cli({"download", "add", url, "--video", "演示片", "--episode", "第1集"});
    EXPECT_EQ(again.code, 1);
    EXPECT_TRUE(again.err.contains("已添加...")) << again.err.toStdString();

    // A new run reads the task back, not started.
    const Json list = ok({"download", "list"});
    EXPECT_TRUE(list["videoLoadSet"].empty());
    ASSERT_EQ(list["videoWaitList"].size(), 1u);
    EXPECT_EQ(list["videoWaitList"][0]["state"], "unStart");
    EXPECT_EQ(list["allLoadMap"][url.toStdString()], "");
    EXPECT_EQ(cli({"download", "path", url}).code, 1);

    const CliRun run = cli({"download", "run"});
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_EQ(run.err.count("演示片 第1集: "), 6) << run.err.toStdString(); // one line per segment
    EXPECT_TRUE(run.err.contains("(6/6)")) << run.err.toStdString();
    Json after = parse(run.out); // not const: a missing key reads as null instead of undefined behaviour
    EXPECT_TRUE(after["videoWaitList"].empty());
    EXPECT_EQ(after["allLoadMap"][url.toStdString()], "演示片 第1集");
    expectClips(folder("演示片 第1集", url) + "/ts", 6);

    const Json path = ok({"download", "path", url});
    EXPECT_EQ(json::toQString(path.get<std::string>()), folder("演示片 第1集", url) + "/index.m3u8");

    const Json deleted = ok({"download", "delete", url});
    EXPECT_TRUE(deleted["allLoadMap"].empty());
    EXPECT_FALSE(QFileInfo::exists(folder("演示片 第1集", url)));
    EXPECT_EQ(cli({"download", "delete", url}).code, 1);

    const CliRun bad = cli({"download", "add", DemoSite::shared().url("/hls/missing/x/index.m3u8"), "--video", "v", "--episode", "e"});
    EXPECT_EQ(bad.code, 1);
    EXPECT_TRUE(bad.err.contains("下载格式解析失败～")) << bad.err.toStdString();
    EXPECT_TRUE(ok({"download", "list"})["allLoadMap"].empty());
}

TEST_F(CliDownload, KilledInTheMiddleAndStartedAgain) {
    // Slow answers (300 ms each) keep the run busy long enough to kill it half-way.
    const QString first = episode("enc-noiv", "slow300-k1");
    const QString second = episode("plain", "slow300-k2");
    ok({"download", "add", first, "--video", "甲", "--episode", "1"});
    ok({"download", "add", second, "--video", "乙", "--episode", "2"});
    // The queue order the run starts them in (the task started by the last add comes first).
    const QStringList order = urls(ok({"download", "list"})["videoWaitList"]);
    ASSERT_EQ(order.size(), 2);

    QProcess run;
    run.setProgram(QStringLiteral(MIVO_BUILD_DIR "/src/mivo-cli"));
    run.setArguments({"--data-dir", m_dir.filePath("data"), "--deployment", m_dir.filePath("deployment.json"), "download", "run"});
    run.start();
    ASSERT_TRUE(run.waitForStarted(5000));
    QByteArray err;
    const bool progressed = waitUntil(
        [&] {
            err += run.readAllStandardError();
            return err.count("甲 1: ") >= 2 && err.count("乙 2: ") >= 2;
        },
        20000);
    run.kill();
    run.waitForFinished(5000);
    ASSERT_TRUE(progressed) << err.toStdString();

    // Both were running: they read back in the order they ran, not started, with their progress.
    const Json list = ok({"download", "list"});
    EXPECT_TRUE(list["videoLoadSet"].empty());
    EXPECT_EQ(urls(list["videoWaitList"]), order);
    for (const Json &t : list["videoWaitList"]) {
        EXPECT_EQ(t["state"], "unStart");
        EXPECT_LT(t["waitList"].size(), 6u);
    }
    EXPECT_EQ(list["allLoadMap"][first.toStdString()], "");
    // Every finished segment is still there and whole. (A segment the kill caught in the temp
    // folder, downloaded but not yet decrypted and moved, is fetched again by the next run.)
    const QStringList stored1 = QDir(folder("甲 1", first) + "/ts").entryList(QDir::Files);
    const QStringList stored2 = QDir(folder("乙 2", second) + "/ts").entryList(QDir::Files);
    EXPECT_GE(stored1.size(), 2);
    EXPECT_GE(stored2.size(), 2);
    expectClips(folder("甲 1", first) + "/ts", int(stored1.size()));
    expectClips(folder("乙 2", second) + "/ts", int(stored2.size()));

    const CliRun rest = cli({"download", "run"});
    EXPECT_EQ(rest.code, 0) << rest.err.toStdString();
    const Json done = parse(rest.out);
    EXPECT_EQ(done["allLoadMap"][first.toStdString()], "甲 1");
    EXPECT_EQ(done["allLoadMap"][second.toStdString()], "乙 2");
    expectClips(folder("甲 1", first) + "/ts", 6);
    expectClips(folder("乙 2", second) + "/ts", 6);
}

TEST_F(CliDownload, AKillAtAnySegmentReadsBackWithNothingLost) {
    const QString program = QStringLiteral(MIVO_BUILD_DIR "/src/mivo-cli");
    for (const int seen : {1, 3, 5}) {
        SCOPED_TRACE(seen);
        const QString url = episode("enc", QStringLiteral("slow300-kill%1").arg(seen));
        const QString name = QStringLiteral("丙 %1").arg(seen);
        ok({"download", "add", url, "--video", "丙", "--episode", QString::number(seen)});
        // The segments of the local playlist, in order.
        QStringList segments;
        for (const QString &line : QString::fromUtf8(readAll(folder(name, url) + "/index.m3u8")).split(u'\n'))
            if (line.startsWith("ts/")) segments << line.mid(3);
        ASSERT_EQ(segments.size(), 6);

        QProcess run;
        run.setProgram(program);
        run.setArguments({"--data-dir", m_dir.filePath("data"), "--deployment", m_dir.filePath("deployment.json"), "download", "run"});
        run.start();
        ASSERT_TRUE(run.waitForStarted(5000));
        QByteArray err;
        const bool progressed = waitUntil(
            [&] {
                err += run.readAllStandardError();
                return err.count((name + ": ").toUtf8()) >= seen;
            },
            20000);
        run.kill();
        run.waitForFinished(5000);
        ASSERT_TRUE(progressed) << err.toStdString();

        // Read back not started, at least as far as the lines said, and every segment is either
        // stored whole or still to fetch (current or waiting).
        const Json list = ok({"download", "list"});
        const Json *task = nullptr;
        for (const Json &t : list["videoWaitList"])
            if (json::toQString(t["m3u8Url"].get<std::string>()) == url) task = &t;
        ASSERT_TRUE(task);
        EXPECT_EQ((*task)["state"], "unStart");
        EXPECT_LE((*task)["waitList"].size(), size_t(6 - seen));
        QStringList toFetch;
        for (const Json &ts : (*task)["waitList"]) toFetch << json::toQString(ts["fileName"].get<std::string>()) + ".ts";
        if (!(*task)["currentTS"].is_null()) toFetch << json::toQString((*task)["currentTS"]["fileName"].get<std::string>()) + ".ts";
        const QStringList stored = QDir(folder(name, url) + "/ts").entryList(QDir::Files);
        EXPECT_GE(stored.size(), seen);
        for (const QString &segment : segments) EXPECT_TRUE(stored.contains(segment) || toFetch.contains(segment)) << segment.toStdString();
        expectClips(folder(name, url) + "/ts", int(stored.size()));
    }

    const CliRun rest = cli({"download", "run"});
    EXPECT_EQ(rest.code, 0) << rest.err.toStdString();
    for (const int seen : {1, 3, 5}) {
        const QString url = episode("enc", QStringLiteral("slow300-kill%1").arg(seen));
        EXPECT_EQ(json::toQString(parse(rest.out)["allLoadMap"][url.toStdString()].get<std::string>()), QStringLiteral("丙 %1").arg(seen));
        expectClips(folder(QStringLiteral("丙 %1").arg(seen), url) + "/ts", 6);
    }
}

// Two episodes whose playlists list the same segment addresses, with names that hold an encoded
// "/" ("seg%2F000.ts"): both download to the end and the run returns; each progress line shows
// the task and segment names as they are.
TEST_F(CliDownload, EpisodesSharingSegmentsBothFinishWithNamesShownAsTheyAre) {
    const QString first = DemoSite::shared().url("/hostile/shared/one.m3u8?ms=150");
    const QString second = DemoSite::shared().url("/hostile/shared/two.m3u8?ms=150");
    ok({"download", "add", first, "--video", "共用%1", "--episode", "第1集"});
    ok({"download", "add", second, "--video", "共用%1", "--episode", "第2集"});

    const CliRun run = cli({"download", "run"});
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    const QStringList lines = QString::fromUtf8(run.err).split('\n', Qt::SkipEmptyParts);
    for (const QString episode : {"第1集", "第2集"}) {
        const QString task = QStringLiteral("共用%1 ") + episode;
        for (int i = 1; i <= 3; ++i) {
            const QString line = task + QStringLiteral(": seg%2F00") + QString::number(i - 1) + QStringLiteral(".ts (") + QString::number(i) +
                                 QStringLiteral("/3)");
            EXPECT_TRUE(lines.contains(line)) << line.toStdString() << "\n" << run.err.toStdString();
        }
    }
    Json after = parse(run.out); // not const: a missing key reads as null instead of undefined behaviour
    EXPECT_EQ(after["allLoadMap"][first.toStdString()], "共用%1 第1集");
    EXPECT_EQ(after["allLoadMap"][second.toStdString()], "共用%1 第2集");
    expectClips(folder("共用%1 第1集", first) + "/ts", 3);
    expectClips(folder("共用%1 第2集", second) + "/ts", 3);
}
