// Downloads end to end against the demo site over loopback: encrypted episodes (IV attribute and
// IV from the media sequence) stored decrypted and equal to the plaintext clips, the local
// playlist text, the ad filter setting, the queue of five, pause and start again, failures
// (404 segment, bad key, bad padding, a disk that refuses) that set only their task to error,
// deletion, the queues after a restart (also one that ends in the middle of running tasks, which
// wrote only their own progress), the folder check, creation failures, offline playback and the
// download played from disk by mpv.

#include "support/demo_site.h"
#include "support/mpv_run.h"
#include "support/store_rows.h"
#include "support/test_env.h"

#include "core/hls/parser_m3u8.h"
#include "core/net/download_manager.h"
#include "core/net/http.h"
#include "core/player/mpv_engine.h"
#include "core/proxy/local_serve.h"
#include "core/runtime/controller_registry.h"
#include "core/runtime/toast.h"
#include "core/store/f_strorage.h"
#include "features/download/down_load_controller.h"
#include "features/download/download_boxes.h"
#include "features/home/home_controller.h"
#include "features/setting/setting_controller.h"
#include "player/player_adapter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cstdlib>

#include <mpv/client.h>

namespace {

// Blocking GET for the raw body. A failed request records a test failure and returns an empty
// array, so later comparisons fail instead of crashing.
QByteArray fetchBytes(const QString &url) {
    HttpOptions o;
    o.responseType = HttpResponseType::bytes;
    const HttpResult r = QCoro::waitFor(Http::share().get(url, false, o));
    EXPECT_TRUE(r.ok()) << url.toStdString();
    return r.ok() ? r.response->body : QByteArray();
}

// Fetched and parsed once per process and kept in a function-local static; every later test reuses
// the same catalog.
const Json &catalog() {
    static const Json c = json::parse(fetchBytes(DemoSite::shared().url("/hls/catalog.json")));
    return c;
}

// First program whose name matches; an unknown name throws, which the test framework reports as a
// failure of the running test.
const Json &program(const QString &name) {
    for (const Json &p : catalog()["programs"])
        if (json::toQString(p["name"].get<std::string>()) == name) return p;
    throw std::runtime_error("no program " + name.toStdString());
}

// An empty array when the file cannot be opened, so a missing file compares unequal to any
// non-empty clip.
QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Hidden files are included and names come sorted, so the result can be compared with a sorted
// list.
QStringList filesIn(const QString &folder) { return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

// The file name a segment is stored under (".ts" removed, then ".ts" appended).
QString storedName(const std::string &uri) {
    // Example: "media/seg001.ts" gives "seg001.ts", then "seg001", then "seg001.ts" again; a name
    // without the extension, such as "seg001", also ends as "seg001.ts".
    QString name = json::toQString(uri).section(u'/', -1);
    return name.remove(QStringLiteral(".ts")) + QStringLiteral(".ts");
}

class DownloadTest : public ::testing::Test {
protected:
    // The download manager is initialised before the controllers that use it are created.
    void SetUp() override {
        DemoSite::shared().useAsDeployment();
        DownloadManager::initialise();
        home = getOrPutController<HomeController>();
        c = getOrPutController<DownLoadController>();
    }

    // The program's urlPattern with "{tag}" replaced, so each tag gives an address of its own and
    // tasks do not collide.
    QString episodeUrl(const QString &programName, const QString &tag) const {
        QString pattern = json::toQString(program(programName)["urlPattern"].get<std::string>());
        return pattern.replace(QStringLiteral("{tag}"), tag);
    }
    // Blocking wrapper over addLoadVideoSource; a null result means creation failed.
    TaskInfoPtr add(const QString &url, const QString &vod = "演示", const QString &title = "第1集") {
        return QCoro::waitFor(c->addLoadVideoSource(SingleVideoModel{vod, title, url}));
    }
    // The map holds an empty name while a task is unfinished and the task's name once it is done,
    // so only a non-empty value counts.
    bool finished(const QString &url) const {
        const auto v = c->allLoadValue(url);
        return v && !v->isEmpty();
    }
    // A task no longer in the lists reads as finish, since a finished task leaves them.
    TaskInfoState stateOf(const QString &url) const {
        const TaskInfoPtr t = c->findTask(url);
        return t ? t->state : TaskInfoState::finish;
    }
    // Puts hand-made tasks into box "vwb" and reads the queues back, as a new run would.
    void queue(const QList<TaskInfo> &tasks) {
        // The box is replaced and then read back, so the tasks come out as a new run would have
        // them, all unStart.
        FStrorage::videoWaitBox().replaceAllRecords(tasks);
        c->readLocalData();
    }
    // A task over the plain program's content segments at the given tag.
    TaskInfo plainTask(const QString &tag, int segments = 6) const {
        // Builds segments seg000, seg001, … at the playlist's base address, each with no key and a
        // file name without extension; arg(i, 3, 10, '0') turns 7 into "seg007".
        const QString url = episodeUrl("plain", tag);
        TaskInfo t(segments, "", url, "手工 " + tag);
        for (int i = 0; i < segments; ++i) {
            const QString name = QStringLiteral("seg%1").arg(i, 3, 10, QChar(u'0'));
            t.waitList.append(TSInfo{ParserM3u8::getFrontTrueUrl(url) + name + ".ts", std::nullopt, name});
        }
        return t;
    }
    // false gives the folder for finished segments, true the temporary folder.
    QString tsFolder(const TaskInfo &t) const { return c->getVideoCateroyPath(t, false); }
    QString tempFolder(const TaskInfo &t) const { return c->getVideoCateroyPath(t, true); }

    // The environment is a member, so it exists before SetUp and is destroyed after everything
    // else.
    TestEnv env;
    HomeController *home = nullptr;
    DownLoadController *c = nullptr;
};

} // namespace

TEST_F(DownloadTest, EncryptedEpisodesAreStoredDecryptedAndPlayFromDisk) {
    for (const QString name : {"enc", "enc-noiv"}) {
        SCOPED_TRACE(name.toStdString());
        const Json &p = program(name);
        ASSERT_TRUE(p["encrypted"].get<bool>());
        // Only the "enc" program carries an IV attribute; "enc-noiv" relies on the media sequence.
        EXPECT_EQ(p["ivPresent"].get<bool>(), name == "enc");
        const QString url = episodeUrl(name, "e1");
        const TaskInfoPtr task = add(url, "演示片", "第01集");
        ASSERT_TRUE(task);
        // The task name is the show and the title joined by one space.
        EXPECT_EQ(task->name, "演示片 第01集");
        // The key address is the playlist's base address plus "key.key", and the key read from it
        // equals the catalog's.
        EXPECT_EQ(task->keyUrl, ParserM3u8::getFrontTrueUrl(url) + "key.key");
        EXPECT_EQ(task->encryptionKey, json::toQString(catalog()["key"].get<std::string>()));
        ASSERT_TRUE(waitUntil([&] { return finished(url); }, 30000));
        EXPECT_EQ(*c->allLoadValue(url), task->name);
        EXPECT_EQ(task->state, TaskInfoState::finish);
        // A finished task is no longer found in the lists.
        EXPECT_FALSE(c->findTask(url));

        // Every kept segment (the ads are filtered: isFilterAd is on by default) equals its clip,
        // and the local playlist lists exactly them.
        QString expected = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2.0\n#EXT-X-MEDIA-SEQUENCE:0";
        QStringList names;
        for (const Json &seg : p["media"][0]["segments"]) {
            if (seg["ad"].get<bool>()) continue;
            const QString file = storedName(seg["uri"].get<std::string>());
            names << file;
            EXPECT_EQ(readAll(tsFolder(*task) + "/" + file), fetchBytes(json::toQString(seg["plain"].get<std::string>())))
                << file.toStdString();
            // The catalog gives the duration as text; "2.0", for example, becomes 2000000
            // microseconds for durationText.
            const double seconds = std::strtod(seg["duration"].get<std::string>().c_str(), nullptr);
            expected += "\n#EXTINF:" + ParserM3u8::durationText(qint64(seconds * 1e6)) + ",\nts/" + file;
        }
        expected += "\n#EXT-X-ENDLIST";
        EXPECT_EQ(names.size(), 6);
        EXPECT_EQ(task->allCount, 6);
        names.sort();
        EXPECT_EQ(filesIn(tsFolder(*task)), names);
        // The temporary folder is empty once everything is stored.
        EXPECT_TRUE(filesIn(tempFolder(*task)).isEmpty());
        const QString index = c->getVideoLocalM3u8Url(task->name, url);
        EXPECT_EQ(QString::fromUtf8(readAll(index)), expected);
        EXPECT_EQ(QCoro::waitFor(c->getLocalVideoPathByUrl(url)), index);

        // The stored queues are empty again and the map is saved.
        EXPECT_EQ(FStrorage::videoLoadBox().length(), 0);
        EXPECT_EQ(FStrorage::videoWaitBox().length(), 0);
        // The map is stored as one JSON object in record 0, keyed by the episode address.
        EXPECT_EQ(FStrorage::allLoadBox().getAt(0)[url.toStdString()], task->name.toStdString());
    }

    // The last download plays from disk in headless mpv to its end (12 s of content).
    const QString index = *QCoro::waitFor(c->getLocalVideoPathByUrl(episodeUrl("enc-noiv", "e1")));
    const MpvRun run = playToEnd(index);
    ASSERT_TRUE(run.ended) << run.log.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.log.toStdString();
    EXPECT_TRUE(run.reachedEnd) << run.log.toStdString();
    ASSERT_TRUE(run.duration) << run.log.toStdString();
    EXPECT_NEAR(*run.duration, 12.0, 0.5);

    // The client's own player opens the download instead of the address, and not through the proxy.
    DownLoadController::installPlayerLookup();
    // Both outputs are set to "null" so the player's engine runs without a display or sound
    // device.
    MpvEngine::setOutputs("null", "null");
    {
        StreamPlayerAdapter adapter;
        // The episode's address is given, and the installed lookup must turn it into the local
        // playlist.
        QCoro::waitFor(adapter.play(true, false, std::nullopt, episodeUrl("enc-noiv", "e1"), std::nullopt));
        const auto enginePath = [&] {
            // mpv returns a newly allocated string or null; it is copied into a QString and freed
            // with mpv_free.
            char *path = mpv_get_property_string(adapter.player()->core()->handle(), "path");
            const QString out = path ? QString::fromUtf8(path) : QString();
            mpv_free(path);
            return out;
        };
        EXPECT_TRUE(waitUntil([&] { return enginePath() == index; }, 5000)) << enginePath().toStdString();
        EXPECT_FALSE(LocalServe::instance().isRunning());
        QCoro::waitFor(adapter.release());
    }
    // The lookup is cleared so later tests play addresses as given.
    StreamPlayerAdapter::setLocalVideoLookup({});
}

TEST_F(DownloadTest, AdFilterSettingDecidesTheSegments) {
    for (const bool filter : {false, true}) {
        SCOPED_TRACE(filter);
        // Only isFilterAd is named in the initializer; each setting applies to the task created
        // next.
        SettingController::updateSetting({.isFilterAd = filter});
        // Two tags, so the filtered and unfiltered episodes are separate tasks with separate
        // folders.
        const QString url = episodeUrl("ads", filter ? "on" : "off");
        const TaskInfoPtr task = add(url);
        ASSERT_TRUE(task);
        // The episode has nine segments, three of them ads; with the filter on only the six
        // content segments are counted.
        EXPECT_EQ(task->allCount, filter ? 6 : 9);
        ASSERT_TRUE(waitUntil([&] { return finished(url); }, 30000));
        const QStringList files = filesIn(tsFolder(*task));
        EXPECT_EQ(files.size(), filter ? 6 : 9);
        EXPECT_EQ(files.filter("ad").size(), filter ? 0 : 3);
    }
}

TEST_F(DownloadTest, FiveRunAtOnceAndOtherStatesKeepTheirPlace) {
    QList<TaskInfo> tasks;
    // One paused task of one segment first, then six waiting tasks of two segments each; the tags
    // are separate, so the addresses differ.
    TaskInfo paused = plainTask("slow200-p", 1);
    tasks << paused;
    for (int i = 0; i < 6; ++i) tasks << plainTask(QStringLiteral("slow200-w%1").arg(i), 2);
    queue(tasks);
    ASSERT_EQ(c->videoWaitList().size(), 7);
    for (const TaskInfoPtr &t : c->videoWaitList()) {
        EXPECT_EQ(t->state, TaskInfoState::unStart);
        // States are set by hand after the read, since readLocalData leaves every task unStart.
        t->state = t->m3u8Url == paused.m3u8Url ? TaskInfoState::pause : TaskInfoState::wait;
    }
    // startLoadMax fills up to five slots in list order and passes over the paused task.
    c->startLoadMax();
    ASSERT_EQ(c->videoLoadSet().size(), 5);
    // tasks[1] to tasks[5] run, in the order they were queued.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(c->videoLoadSet()[i]->m3u8Url, tasks[i + 1].m3u8Url);
    ASSERT_EQ(c->videoWaitList().size(), 2);
    EXPECT_EQ(c->videoWaitList()[0]->m3u8Url, paused.m3u8Url); // passed over, kept first
    EXPECT_EQ(c->videoWaitList()[1]->m3u8Url, tasks[6].m3u8Url);
    EXPECT_EQ(c->videoWaitList()[1]->state, TaskInfoState::wait);
    EXPECT_EQ(FStrorage::videoLoadBox().length(), 5);
    EXPECT_EQ(DownloadManager::instance().runningCount(), 5);

    // The sixth starts when a slot frees up; at no time do more than five run.
    int most = 0;
    // The size of the running set is sampled at every poll, so "most" is the largest seen while
    // waiting.
    const bool done = waitUntil(
        [&] {
            most = std::max(most, int(c->videoLoadSet().size()));
            return finished(tasks[6].m3u8Url);
        },
        30000);
    ASSERT_TRUE(done);
    EXPECT_LE(most, 5);
    for (int i = 1; i < 7; ++i) EXPECT_TRUE(finished(tasks[i].m3u8Url)) << i;
    // The paused task is never started and is the only one left waiting.
    EXPECT_EQ(stateOf(paused.m3u8Url), TaskInfoState::pause);
    EXPECT_EQ(c->videoWaitList().size(), 1);
}

TEST_F(DownloadTest, AnEmptyTaskFinishesAtOnce) {
    TaskInfo empty = plainTask("empty", 0);
    queue({empty});
    // With no segments, starting finishes the task at once: the map holds its name and both lists
    // are empty before any wait.
    ASSERT_TRUE(c->startTask(empty.m3u8Url));
    EXPECT_EQ(*c->allLoadValue(empty.m3u8Url), empty.name);
    EXPECT_TRUE(c->videoWaitList().isEmpty());
    EXPECT_TRUE(c->videoLoadSet().isEmpty());
}

TEST_F(DownloadTest, EpisodesThatListTheSameSegmentsBothFinish) {
    // Two playlists of other addresses whose segments have the same absolute addresses; both
    // tasks run at once and fetch the same segment at the same moment.
    const QString first = DemoSite::shared().url("/hostile/shared/one.m3u8?ms=200");
    const QString second = DemoSite::shared().url("/hostile/shared/two.m3u8?ms=200");
    ASSERT_TRUE(add(first, "共用", "第1集"));
    ASSERT_TRUE(add(second, "共用", "第2集"));
    ASSERT_TRUE(waitUntil([&] { return finished(first) && finished(second); }, 15000))
        << int(stateOf(first)) << " " << int(stateOf(second));
    for (const QString &url : {first, second}) {
        // A TaskInfo rebuilt with the stored name gives the task's folder; the segment count
        // passed does not matter for the path.
        const QString ts = c->getVideoCateroyPath(TaskInfo(3, "", url, *c->allLoadValue(url)), false);
        const QStringList files = filesIn(ts);
        ASSERT_EQ(files.size(), 3) << url.toStdString();
        // With every "%2F" removed from a stored file name, it gives the clip's path under
        // /hls/media/.
        for (const QString &f : files) EXPECT_EQ(readAll(ts + "/" + f), fetchBytes(DemoSite::shared().url("/hls/media/" + QString(f).remove("%2F"))));
    }
}

TEST_F(DownloadTest, PauseAndStartAgain) {
    const TaskInfo t = plainTask("slow300-pause");
    queue({t});
    int stored = 0;
    // Counts the segments stored by any task; here there is only one task.
    QObject::connect(c, &DownLoadController::segmentFinished, c, [&] { ++stored; });
    ASSERT_TRUE(c->startTask(t.m3u8Url));
    EXPECT_EQ(stateOf(t.m3u8Url), TaskInfoState::downloading);
    ASSERT_TRUE(waitUntil([&] { return stored >= 2; }, 10000));
    const TaskInfoPtr task = c->findTask(t.m3u8Url);
    ASSERT_TRUE(task->currentTS);
    // The segment in flight is copied before pausing, to check that the pause returns it to the
    // front.
    const TSInfo current = *task->currentTS;

    ASSERT_TRUE(c->pauseTask(t.m3u8Url));
    EXPECT_EQ(task->state, TaskInfoState::pause);
    EXPECT_TRUE(c->videoLoadSet().isEmpty());
    ASSERT_EQ(c->videoWaitList().size(), 1);
    // The paused event returns the segment to the front of the list.
    ASSERT_TRUE(waitUntil([&] { return !task->currentTS; }, 5000));
    EXPECT_EQ(task->waitList.first(), current);
    // Six segments less the stored ones remain, the returned one included.
    EXPECT_EQ(task->waitList.size(), 6 - stored);
    // A predicate that is never true makes this a plain 500 ms wait that keeps the event loop
    // running.
    waitUntil([] { return false; }, 500);
    EXPECT_EQ(filesIn(tsFolder(t)).size(), stored); // nothing moves while paused
    EXPECT_TRUE(filesIn(tempFolder(t)).isEmpty());

    // Pausing a task that does not run: only its state changes.
    ASSERT_TRUE(c->pauseTask(t.m3u8Url));
    EXPECT_EQ(task->state, TaskInfoState::pause);

    ASSERT_TRUE(c->startTask(t.m3u8Url));
    ASSERT_TRUE(waitUntil([&] { return finished(t.m3u8Url); }, 15000));
    const QStringList files = filesIn(tsFolder(t));
    ASSERT_EQ(files.size(), 6);
    for (const QString &f : files) EXPECT_EQ(readAll(tsFolder(t) + "/" + f), fetchBytes(DemoSite::shared().url("/hls/media/" + f)));
}

TEST_F(DownloadTest, AFailedSegmentSetsOnlyItsTaskToError) {
    // A 16-byte key from 32 hex digits.
    const QByteArray key = QByteArray::fromHex("0f1e2d3c4b5a69788796a5b4c3d2e1f0");
    struct Case {
        const char *what;
        std::function<TaskInfo(TaskInfo)> make; // from a two-segment plain task
        std::function<void(const TaskInfo &)> prepare;
        int storedBefore; // segments stored before the failure
    };
    // Creates a plain file where the folder should be, after making its parent, so creating the
    // folder fails.
    const auto blockFolder = [this](const QString &path) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    };
    const std::vector<Case> cases{
        {"404 on the second segment",
         [](TaskInfo t) {
             // The second segment points at "missing.ts" at the same base address, which the site
             // answers with 404; the first one is stored before the failure.
             t.waitList[1].url = ParserM3u8::getFrontTrueUrl(t.waitList[1].url) + "missing.ts";
             t.waitList[1].fileName = "missing";
             return t;
         },
         {}, 1},
        {"a key of 15 bytes",
         [&](TaskInfo t) {
             // The first 15 bytes only, 30 hex digits, a key of the wrong length.
             t.encryptionKey = QString::fromLatin1(key.left(15).toHex());
             return t;
         },
         {}, 0},
        {"bad padding (plain bytes read as ciphertext)",
         [&](TaskInfo t) {
             // The full key on segments that are not encrypted, so their decryption fails on the
             // padding.
             t.encryptionKey = QString::fromLatin1(key.toHex());
             return t;
         },
         {}, 0},
        {"the ts folder cannot be created", [](TaskInfo t) { return t; }, [&](const TaskInfo &t) { blockFolder(tsFolder(t)); }, 0},
        {"the temp folder cannot be created", [](TaskInfo t) { return t; }, [&](const TaskInfo &t) { blockFolder(tempFolder(t)); }, 0},
    };
    int n = 0;
    for (const Case &cs : cases) {
        SCOPED_TRACE(cs.what);
        // Each case gets new tags through n, so no folder or address is left from a case before
        // it; the healthy task has three segments.
        const TaskInfo failing = cs.make(plainTask(QStringLiteral("fail%1").arg(n), 2));
        const TaskInfo healthy = plainTask(QStringLiteral("ok%1").arg(n++), 3);
        if (cs.prepare) cs.prepare(failing);
        queue({failing, healthy});
        Toast::instance()->clearHistory();
        ASSERT_TRUE(c->startTask(failing.m3u8Url));
        ASSERT_TRUE(c->startTask(healthy.m3u8Url));
        // The failing task must reach error while the healthy one, started at the same time, still
        // finishes.
        ASSERT_TRUE(waitUntil([&] { return stateOf(failing.m3u8Url) == TaskInfoState::error && finished(healthy.m3u8Url); }, 15000));

        const TaskInfoPtr task = c->findTask(failing.m3u8Url);
        EXPECT_FALSE(task->currentTS);
        ASSERT_EQ(task->waitList.size(), 2 - cs.storedBefore);
        EXPECT_EQ(task->waitList.first(), failing.waitList[cs.storedBefore]); // the failed segment first
        // The failed task is put last in the waiting list and nothing keeps running.
        EXPECT_EQ(c->videoWaitList().last(), task);
        EXPECT_TRUE(c->videoLoadSet().isEmpty());
        // The map entry stays empty because the task did not finish.
        EXPECT_EQ(*c->allLoadValue(failing.m3u8Url), "");
        // Nothing half-written looks finished: only whole segments in ts, nothing in temp.
        if (QFileInfo(tsFolder(failing)).isDir()) {
            EXPECT_EQ(filesIn(tsFolder(failing)).size(), cs.storedBefore);
        }
        if (QFileInfo(tempFolder(failing)).isDir()) {
            EXPECT_TRUE(filesIn(tempFolder(failing)).isEmpty());
        }
        // The stored record carries the failed segment.
        const TaskInfo storedTask = FStrorage::videoWaitBox().recordAt<TaskInfo>(0);
        EXPECT_EQ(storedTask.waitList.first(), task->waitList.first());

        // Started again, it fails the same way without disturbing anything else.
        ASSERT_TRUE(c->startTask(failing.m3u8Url));
        ASSERT_TRUE(waitUntil([&] { return stateOf(failing.m3u8Url) == TaskInfoState::error; }, 10000));
        EXPECT_EQ(task->waitList.size(), 2 - cs.storedBefore);
        // The task is removed so the next case starts with empty lists.
        c->removeTaskInfo(task);
    }
}

TEST_F(DownloadTest, DeleteRemovesTheFolderAndTheEntry) {
    const TaskInfo t = plainTask("slow300-del");
    queue({t});
    ASSERT_TRUE(c->startTask(t.m3u8Url));
    ASSERT_TRUE(waitUntil([&] { return filesIn(tsFolder(t)).size() >= 1; }, 10000));
    const QString folder = c->getVideoDataPathByTaskInfo(t);
    ASSERT_TRUE(QFileInfo(folder).isDir());

    // Refused while its local copy plays in the floating player.
    home->setFloatVideo(FloatVideoModel{t.name, t.m3u8Url, c->getVideoLocalM3u8Url(t.name, t.m3u8Url), false});
    Toast::instance()->clearHistory();
    // deleteTask returns true even when it refuses; the toast and the unchanged state show the
    // refusal.
    ASSERT_TRUE(c->deleteTask(t.m3u8Url));
    ASSERT_FALSE(Toast::instance()->history().isEmpty());
    EXPECT_EQ(Toast::instance()->history().last().text, "当前视频播放中，不能删除");
    EXPECT_EQ(stateOf(t.m3u8Url), TaskInfoState::downloading);
    home->setFloatVideo(std::nullopt);

    const TaskInfoPtr task = c->findTask(t.m3u8Url);
    ASSERT_TRUE(c->deleteTask(t.m3u8Url));
    // The state is read on the pointer taken before the deletion, since the task is no longer in
    // the lists.
    EXPECT_EQ(task->state, TaskInfoState::delete_);
    EXPECT_FALSE(c->findTask(t.m3u8Url));
    EXPECT_FALSE(c->allLoadValue(t.m3u8Url));
    ASSERT_TRUE(waitUntil([&] { return !QFileInfo::exists(folder); }, 5000));
    // Late events of the deleted task change nothing.
    waitUntil([] { return false; }, 800);
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_FALSE(c->allLoadValue(t.m3u8Url));
    EXPECT_EQ(FStrorage::videoLoadBox().length() + FStrorage::videoWaitBox().length(), 0);
    // The map is an empty JSON object.
    EXPECT_EQ(json::dump(FStrorage::allLoadBox().getAt(0)), "{}");

    // A finished download is deleted by removeVideoData.
    const TaskInfo small = plainTask("small", 1);
    queue({small});
    ASSERT_TRUE(c->startTask(small.m3u8Url));
    ASSERT_TRUE(waitUntil([&] { return finished(small.m3u8Url); }, 10000));
    QCoro::waitFor(c->removeVideoData(small.name, small.m3u8Url));
    EXPECT_FALSE(QFileInfo::exists(c->getVideoDataPathByTaskInfo(small)));
    EXPECT_FALSE(c->allLoadValue(small.m3u8Url));
}

TEST_F(DownloadTest, ARestartQueuesRunningTasksFirstAllNotStarted) {
    const TaskInfo a = plainTask("a"), b = plainTask("b"), cc = plainTask("c"), d = plainTask("d");
    TaskInfo running = a;
    // The first segment becomes the current one, as a task stopped in the middle of a segment
    // would have stored it.
    running.currentTS = running.waitList.takeFirst();
    FStrorage::videoLoadBox().replaceAllRecords(QList<TaskInfo>{running, b});
    FStrorage::videoWaitBox().replaceAllRecords(QList<TaskInfo>{cc, d});
    // Map: task a unfinished, one finished entry, and one empty entry with no task.
    Json map = Json::object();
    map[a.m3u8Url.toStdString()] = "";
    map["http://h/finished.m3u8"] = "完成的 第1集";
    map["http://h/empty.m3u8"] = "";
    FStrorage::allLoadBox().replaceAll({map});
    // The environment is restarted, so new controllers read the boxes as a new run would.
    env.restart();

    home = getOrPutController<HomeController>();
    c = getOrPutController<DownLoadController>();
    EXPECT_EQ(c->mainLocalPath(), env.dir() + "/video");
    EXPECT_TRUE(c->videoLoadSet().isEmpty());
    QStringList order;
    for (const TaskInfoPtr &t : c->videoWaitList()) {
        order << t->m3u8Url;
        EXPECT_EQ(t->state, TaskInfoState::unStart);
    }
    // Tasks from the load box come first, then those from the wait box, all unStart.
    EXPECT_EQ(order, (QStringList{a.m3u8Url, b.m3u8Url, cc.m3u8Url, d.m3u8Url}));
    EXPECT_EQ(c->videoWaitList().first()->currentTS, running.currentTS);
    // After the restart every queued address has an empty entry, the finished entry stays, and the
    // empty entry with no task is gone.
    DownLoadController::LoadMap expected{{a.m3u8Url, ""}, {b.m3u8Url, ""}, {cc.m3u8Url, ""}, {d.m3u8Url, ""},
                                         {"http://h/finished.m3u8", "完成的 第1集"}};
    EXPECT_EQ(c->allLoadMap(), expected);
    EXPECT_EQ(FStrorage::allLoadBox().length(), 1);

    // Started again, the running task fetches its current segment first and finishes.
    ASSERT_TRUE(c->startTask(a.m3u8Url));
    ASSERT_TRUE(waitUntil([&] { return finished(a.m3u8Url); }, 10000));
    // Six files: the current segment plus the five still waiting.
    EXPECT_EQ(filesIn(tsFolder(a)).size(), 6);
}

TEST_F(DownloadTest, ARunningTasksProgressIsSavedForItAloneAndReadsBackAfterARestart) {
    const TaskInfo slow = plainTask("slow300-progress"), other = plainTask("slow300-beside"), idle = plainTask("idle");
    queue({slow, other, idle});
    int stored = 0;
    // Counts only the slow task's segments; the comparison adds 1 or 0.
    QObject::connect(c, &DownLoadController::segmentFinished, c, [&](const QString &url) { stored += url == slow.m3u8Url; });
    ASSERT_TRUE(c->startTask(slow.m3u8Url));
    ASSERT_TRUE(c->startTask(other.m3u8Url));
    ASSERT_EQ(c->videoLoadSet().size(), 2);
    // Snapshots of the rows in the three boxes right after both tasks start: two running and one
    // waiting.
    const QList<StoredRow> load = storedRows("vlb"), wait = storedRows("vwb"), map = storedRows("downloadBox");
    ASSERT_EQ(load.size(), 2);
    ASSERT_EQ(wait.size(), 1);

    ASSERT_TRUE(waitUntil([&] { return stored >= 3; }, 15000));
    // Segments went by in both running tasks: no list and not the map was written again.
    EXPECT_EQ(storedRows("vlb"), load);
    EXPECT_EQ(storedRows("vwb"), wait);
    EXPECT_EQ(storedRows("downloadBox"), map);
    // The tasks' live state after three segments, to compare with what the next run reads back.
    const Json expected = c->findTask(slow.m3u8Url)->toJson();
    const Json expectedBeside = c->findTask(other.m3u8Url)->toJson();
    ASSERT_FALSE(expected["currentTS"].is_null());

    // The process ends without pausing anything: the next run reads both back where they were.
    env.restart();
    home = getOrPutController<HomeController>();
    c = getOrPutController<DownLoadController>();
    ASSERT_EQ(c->videoWaitList().size(), 3);
    EXPECT_EQ(c->videoWaitList()[0]->toJson(), expected);
    EXPECT_EQ(c->videoWaitList()[1]->toJson(), expectedBeside);
    EXPECT_EQ(c->videoWaitList()[2]->toJson(), idle.toJson());
    for (const TaskInfoPtr &t : c->videoWaitList()) EXPECT_EQ(t->state, TaskInfoState::unStart);
    // At least three of the six segments were stored, so at most three remain waiting.
    EXPECT_LE(c->videoWaitList()[0]->waitList.size(), 6 - 3);

    // Started again, it goes on from its current segment and ends with every segment whole.
    ASSERT_TRUE(c->startTask(slow.m3u8Url));
    ASSERT_TRUE(waitUntil([&] { return finished(slow.m3u8Url); }, 15000));
    const QStringList files = filesIn(tsFolder(slow));
    ASSERT_EQ(files.size(), 6);
    for (const QString &f : files) EXPECT_EQ(readAll(tsFolder(slow) + "/" + f), fetchBytes(DemoSite::shared().url("/hls/media/" + f)));
    EXPECT_EQ(FStrorage::allLoadBox().getAt(0)[slow.m3u8Url.toStdString()], slow.name.toStdString());
    EXPECT_FALSE(FStrorage::loadProgressBox().containsKey(slow.urlMD5)); // its progress entry is spent
}

TEST_F(DownloadTest, CompareFileRemovesOnlyStraysAndOnlyWhenCountsDiffer) {
    const TaskInfo known = plainTask("known"), done = plainTask("done");
    const auto makeFolder = [](const QString &path) {
        // Each folder gets a ts folder holding one file.
        ASSERT_TRUE(QDir().mkpath(path + "/ts"));
        QFile f(path + "/ts/x.ts");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    };
    const QString root = c->mainLocalPath();
    makeFolder(c->getVideoDataPathByTaskInfo(known));
    makeFolder(c->getVideoDataPathByTaskInfo(done));
    makeFolder(root + "/stray");
    Json map = Json::object();
    map[done.m3u8Url.toStdString()] = done.name.toStdString();
    map["http://h/other.m3u8"] = "其他";
    FStrorage::allLoadBox().replaceAll({map});
    queue({known}); // three entries, three folders: nothing is examined
    ASSERT_EQ(c->allLoadMap().size(), 3);
    Toast::instance()->clearHistory();
    QCoro::waitFor(c->compareFile());
    EXPECT_TRUE(QFileInfo::exists(root + "/stray"));
    EXPECT_TRUE(Toast::instance()->history().isEmpty());

    // A fourth folder now stands against three entries, so the folders are examined: both strays
    // go, the known and the finished ones stay.
    makeFolder(root + "/.hidden stray");
    QCoro::waitFor(c->compareFile());
    EXPECT_FALSE(QFileInfo::exists(root + "/stray"));
    EXPECT_FALSE(QFileInfo::exists(root + "/.hidden stray"));
    EXPECT_TRUE(QFileInfo::exists(c->getVideoDataPathByTaskInfo(known)));
    EXPECT_TRUE(QFileInfo::exists(c->getVideoDataPathByTaskInfo(done) + "/ts/x.ts"));
    ASSERT_FALSE(Toast::instance()->history().isEmpty());
    EXPECT_EQ(Toast::instance()->history().first().text, "检测到异常占用存储空间，正在恢复...");
    // The recovery toast comes first and a dismiss record closes it.
    EXPECT_EQ(Toast::instance()->history().last().kind, "dismiss");
    // A folder that does not exist gives an empty list.
    EXPECT_TRUE(QCoro::waitFor(DownLoadController::getAllDirectories(root + "/none")).isEmpty());
}

TEST_F(DownloadTest, CreationFailuresTellTheUserAndLeaveNothingQueued) {
    QString keyless = QString::fromUtf8(fetchBytes(episodeUrl("enc", "nokey")));
    keyless.replace("key.key", "nokey.key"); // answered 404
    // std::get throws if the text does not parse as a media playlist.
    const HlsMediaPlaylist noKey = std::get<HlsMediaPlaylist>(HlsParser::parse(keyless, episodeUrl("enc", "nokey")));

    struct Case {
        const char *what;
        QString url;
        QString toast; // the last top toast
        bool parse;    // creation from a parsed playlist (the key case)
    };
    const std::vector<Case> cases{
        {"playlist 404", DemoSite::shared().url("/hls/missing/x/index.m3u8"), "下载格式解析失败～", false},
        {"not a playlist", episodeUrl("broken", "x"), "下载解析失败，", false},
        {"two variants", episodeUrl("master2", "x"), "下载格式解析失败～", false},
        {"no segments", episodeUrl("nosegments", "x"), "下载格式解析失败～", false},
        {"key 404", episodeUrl("enc", "nokey"), "获取加密key失败～", true},
    };
    for (const Case &cs : cases) {
        SCOPED_TRACE(cs.what);
        Toast::instance()->clearHistory();
        TaskInfoPtr task;
        if (cs.parse) {
            // The lists are read from the boxes before createVideoTaskInfo is called directly with
            // the parsed playlist.
            c->readLocalData();
            task = QCoro::waitFor(c->createVideoTaskInfo(SingleVideoModel{"v", "e", cs.url}, noKey));
        } else {
            task = add(cs.url);
        }
        EXPECT_FALSE(task);
        QStringList toasts;
        for (const auto &r : Toast::instance()->history())
            if (r.kind == QLatin1String("toast")) toasts << r.text;
        // One toast; the key case first shows the failed key fetch itself.
        ASSERT_EQ(toasts.size(), cs.parse ? 2 : 1) << toasts.join(" | ").toStdString();
        if (cs.parse) EXPECT_TRUE(toasts.first().startsWith("请求失败：服务器返回 404")) << toasts.first().toStdString();
        EXPECT_TRUE(toasts.last().startsWith(cs.toast)) << toasts.last().toStdString();
        // No case leaves a map entry or a queued task.
        EXPECT_FALSE(c->allLoadValue(cs.url));
        EXPECT_TRUE(c->videoWaitList().isEmpty());
        EXPECT_TRUE(c->videoLoadSet().isEmpty());
    }

    // The local playlist cannot be written: a file stands where the download folder goes.
    const QString url = episodeUrl("plain", "blocked");
    // The name is add()'s default show and title joined by a space, the folder add() will use.
    const QString folder = c->getVideoDataPathByNameUrl("演示 第1集", url);
    QDir().mkpath(QFileInfo(folder).absolutePath());
    // A plain file takes the folder's place, so the local playlist cannot be written.
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Toast::instance()->clearHistory();
    EXPECT_FALSE(add(url));
    EXPECT_EQ(Toast::instance()->history().last().text, "创建文件失败～");
    EXPECT_FALSE(c->allLoadValue(url));
    EXPECT_TRUE(c->videoWaitList().isEmpty());
}

TEST_F(DownloadTest, TheSameEpisodeTwiceIsOneTaskAndTitlesStayInsideTheRoot) {
    const QString url = episodeUrl("plain", "slow300-twice");
    // The show name climbs two folders up, to check that the download folder still lands inside
    // the root.
    const TaskInfoPtr first = add(url, "../../逃逸/", "第1集");
    ASSERT_TRUE(first);
    const TaskInfoPtr second = add(url, "../../逃逸/", "第1集");
    // The second add returns the same task pointer.
    EXPECT_EQ(second, first);
    EXPECT_EQ(c->videoLoadSet().size() + c->videoWaitList().size(), 1);
    const QString folder = c->getVideoDataPathByTaskInfo(*first);
    // The folder's parent is the download root itself.
    EXPECT_EQ(QFileInfo(folder).absolutePath(), QFileInfo(c->mainLocalPath()).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(folder + "/index.m3u8").isFile());
    // Only one folder exists in the root, so nothing was created outside it or twice.
    EXPECT_EQ(QDir(c->mainLocalPath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden).size(), 1);
    ASSERT_TRUE(waitUntil([&] { return finished(url); }, 20000));
    EXPECT_EQ(filesIn(folder + "/ts").size(), 6);
}

TEST_F(DownloadTest, OfflinePlaybackInTheFloatingPlayer) {
    const TaskInfo t = plainTask("play", 1);
    queue({t});
    EXPECT_FALSE(QCoro::waitFor(c->getLocalVideoPathByUrl(t.m3u8Url))); // in progress: ""
    EXPECT_FALSE(QCoro::waitFor(c->getLocalVideoPathByUrl("http://h/unknown.m3u8")));
    ASSERT_TRUE(c->startTask(t.m3u8Url));
    ASSERT_TRUE(waitUntil([&] { return finished(t.m3u8Url); }, 10000));
    const QString index = c->getVideoLocalM3u8Url(t.name, t.m3u8Url);
    EXPECT_EQ(QCoro::waitFor(c->getLocalVideoPathByUrl(t.m3u8Url)), index);

    // A live stream is showing in the floating player before the local video is opened.
    home->setFloatVideo(FloatVideoModel{"直播", "http://h/live.m3u8", "", true});
    Toast::instance()->clearHistory();
    QCoro::waitFor(c->playLocalVideo(t.name, t.m3u8Url));
    EXPECT_FALSE(home->floatVideo()); // closed at once
    ASSERT_FALSE(Toast::instance()->history().isEmpty());
    // A hud toast shows while the player prepares.
    EXPECT_EQ(Toast::instance()->history().last().text, "准备中...");
    EXPECT_EQ(Toast::instance()->history().last().tag, "hud");
    // A plain 600 ms wait; the player must still be closed.
    waitUntil([] { return false; }, 600);
    EXPECT_FALSE(home->floatVideo()); // not before 1000 ms
    ASSERT_TRUE(waitUntil([&] { return home->floatVideo().has_value(); }, 2000));
    // The floating player now shows the local playlist and is not live.
    EXPECT_EQ(*home->floatVideo(), (FloatVideoModel{t.name, t.m3u8Url, index, false}));
    EXPECT_EQ(c->localVideo(), home->floatVideo());
    EXPECT_EQ(Toast::instance()->history().last().kind, "dismiss");

    // Already shown: nothing happens.
    const qsizetype shown = Toast::instance()->history().size();
    QCoro::waitFor(c->playLocalVideo(t.name, t.m3u8Url));
    EXPECT_EQ(Toast::instance()->history().size(), shown);
    EXPECT_TRUE(home->floatVideo());

    // Deleting what plays is refused; after closeVideo it goes.
    QCoro::waitFor(c->removeVideoData(t.name, t.m3u8Url));
    EXPECT_EQ(Toast::instance()->history().last().text, "当前视频播放中，不能删除");
    EXPECT_TRUE(c->allLoadValue(t.m3u8Url));
    QCoro::waitFor(c->closeVideo());
    EXPECT_FALSE(home->floatVideo());
    QCoro::waitFor(c->removeVideoData(t.name, t.m3u8Url));
    EXPECT_FALSE(c->allLoadValue(t.m3u8Url));
    EXPECT_FALSE(QFileInfo::exists(c->getVideoDataPathByTaskInfo(t)));
}
