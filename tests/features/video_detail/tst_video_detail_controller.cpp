// The detail page's controller on the real store, the demo site and the headless mpv engine: the
// episode restored by title and the reversed grid, the automatic next episode (off after a "正片"
// first title), the section key, a script source's play error, the cut-off date both ways (and as a
// deployment value), the matching of the same video on other sources as one table, switching lines
// (the episode kept by title or clamped), and the fall-back to the first matched line.

#include "support/demo_site.h"
#include "support/test_env.h"

#include "core/runtime/controller_registry.h"
#include "core/runtime/deployment.h"
#include "core/runtime/errors.h"
#include "core/runtime/toast.h"
#include "core/store/f_strorage.h"
#include "features/favorite_list/browser_history_controller.h"
#include "features/home/home_controller.h"
#include "features/video_detail/video_detail_boxes.h"
#include "features/video_detail/video_detail_controller.h"
#include "player/player_boxes.h"
#include "core/net/http.h"
#include "script/code_box.h"
#include "script/jsruntime_controller.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QTest>

#include <set>
#include <tuple>

namespace {

// Builds the demo site's vod api address for a source key. accepted() reads the key back as the
// fourth path segment from the end: "m" in /vod/m/api.php/provide/vod.
QString vod(const QString &key) { return DemoSite::shared().url(QStringLiteral("/vod/%1/api.php/provide/vod").arg(key)); }

VideoHostSource plain(const QString &key, const QString &name) {
    VideoHostSource s;
    s.api = vod(key);
    s.name = name;
    return s;
}

// instance names the code that ScriptSourcePlayErrorIsToastedAndNothingPlays stores in codeBox,
// and webSite points at the vod api of source c.
VideoHostSource demoScript() {
    VideoHostSource s;
    s.api = DemoSite::shared().url(QStringLiteral("/script/demo.js"));
    s.name = QStringLiteral("脚本演示源");
    s.instance = QStringLiteral("demoScript");
    s.webSite = vod(QStringLiteral("c"));
    return s;
}

// Counts history records with exactly this text, whatever their kind.
int toastCount(const QString &text) {
    int n = 0;
    for (const Toast::Record &r : Toast::instance()->history())
        if (r.text == text) ++n;
    return n;
}

// The toast expected when the cut-off refuses playback.
const QString kRefused = QStringLiteral("部分视频解析错误，无法播放。请更新最新版本");

class DetailTest : public StoreTest {
protected:
    void SetUp() override {
        DemoSite::shared().useAsDeployment();
        // Both engine outputs are "null", so the mpv engine plays without a real device.
        MpvEngine::setOutputs("null", "null");
        // The fall-back to the first matched line waits 500 ms in these tests.
        VideoDetailController::setFallbackDelayMs(500);
        Toast::instance()->clearHistory();
        // Each test starts with m and n displayed, which are the sources searched for matching
        // lines. Tests that need source d replace the list.
        display({plain("m", "演示对照"), plain("n", "演示对照二")});
    }
    // Removes every registered controller, so the next test builds fresh ones.
    void TearDown() override { ControllerRegistry::instance().removeAll(); }

    void display(const QList<VideoHostSource> &sources) {
        auto *home = getOrPutController<HomeController>();
        home->setSources(sources);
        home->saveSources();
    }
    // Opens a video as the page does and waits until it is loaded and every source has answered.
    VideoDetailController *open(const VideoHostSource &host, const QString &vodId) {
        auto &registry = ControllerRegistry::instance();
        // Any earlier detail controller is removed before the new one is put in the registry.
        registry.remove<VideoDetailController>();
        auto *c = registry.put(new VideoDetailController(host, vodId));
        // Waits up to 20 seconds for the load and for pendingSearches to reach zero, so the
        // matching table is complete before the assertions.
        EXPECT_TRUE(waitUntil([c] { return c->isLoadFinished() && c->pendingSearches() == 0; }, 20000));
        return c;
    }
    // Runs a coroutine from synchronous test code. spawn starts a wrapper that stores the awaited
    // result in a shared optional, and waitUntil runs the event loop until it is set. The
    // shared_ptr keeps that slot alive for the coroutine even if the wait times out; T{} is then
    // returned.
    template <class T> T finish(QCoro::Task<T> task) {
        auto done = std::make_shared<std::optional<T>>();
        auto run = [](QCoro::Task<T> t, std::shared_ptr<std::optional<T>> out) -> QCoro::Task<void> { *out = co_await t; };
        spawn(run(std::move(task), done));
        EXPECT_TRUE(waitUntil([&] { return done->has_value(); }, 20000));
        return done->value_or(T{});
    }
};

using Line = std::tuple<QString, QString, int>; // source key, vod_name, episodes

// Reduces each matched line to (source key, vod_name, episode count) in a set, so rows compare
// regardless of order.
std::set<Line> accepted(const VideoDetailController &c) {
    std::set<Line> out;
    for (const MatchedLine &l : c.sourceList()->lines()) {
        const QString key = l.source.api.section(u'/', -4, -4);
        out.insert({key, l.vodName, int(l.episodes.size())});
    }
    return out;
}

} // namespace

TEST_F(DetailTest, LoadsDetailEpisodesHistoryAndFavourite) {
    auto *c = open(plain("m", "演示对照"), QStringLiteral("9001"));
    EXPECT_EQ(c->loadState(), LoadStateEnum::success);
    EXPECT_EQ(c->detail().value("vod_name").toString(), QStringLiteral("雾港谜案"));
    EXPECT_EQ(c->detail().value("vod_year").toString(), QStringLiteral("2020"));
    // Video 9001 on m has 12 episodes, and the variant list carries the same count.
    ASSERT_EQ(c->playList().size(), 12);
    EXPECT_EQ(c->playListVariant().size(), 12);
    EXPECT_EQ(c->playList().first().title, QStringLiteral("第1集"));
    EXPECT_EQ(c->videoCount(), 12);
    // Auto next is on because the first title is not 正片.
    EXPECT_TRUE(c->isAutoNext());
    EXPECT_EQ(c->currentTitle(), QStringLiteral("第1集"));
    EXPECT_EQ(c->playSourceName(), QStringLiteral("演示对照"));
    EXPECT_FALSE(c->playSourceIsScript());
    // The player adapter refers back to the controller that owns it.
    EXPECT_EQ(c->playerAdapter()->detailController(), c);
    EXPECT_FALSE(c->isFavorite());
    // Recorded in the history; the favourite toggles.
    EXPECT_EQ(getOrPutController<BrowserHistoryController>()->count(), 1);
    c->favoriteClick();
    EXPECT_TRUE(c->isFavorite());
    // Reopening builds a new controller that still reports the favourite, so favoriteClick stored
    // it.
    EXPECT_EQ(open(plain("m", "演示对照"), QStringLiteral("9001"))->isFavorite(), true);
}

TEST_F(DetailTest, EpisodeTitlesAndMalformedEpisodesOfARealRecord) {
    // 第 01 集, "EP002 ", 立即播放 (HD), HD中字, 第5集 with two "$", 第6集 without one, a trailing "#".
    display({plain("d", "演示剧场")});
    auto *c = open(plain("d", "演示剧场"), QStringLiteral("3"));
    QStringList titles;
    for (const SingleVideoModel &e : c->playList()) titles << e.title;
    // Of six episodes, 第5集 with two "$" and 第6集 without one are dropped, and the trailing "#" adds
    // none. Four titles are left, formatted as formatEpisodeTitle does.
    EXPECT_EQ(titles, (QStringList{"第1集", "EP2", "HD", "HD中字"}));
    EXPECT_EQ(c->videoCount(), 4);
    // The first title holds no word of the list: the next episode follows.
    EXPECT_TRUE(c->isAutoNext());
}

TEST_F(DetailTest, ThePageControllerIsFoundByTheVideosCategory) {
    VideoDetailModel video;
    video.vod_id = QStringLiteral("9001");
    video.type_id = QStringLiteral("1");
    // With type_id "1" and no host, forVideo uses the first default host.
    auto *first = VideoDetailController::forVideo(video);
    EXPECT_EQ(first->hostSource().api, VideoHostSource::defaultHostList().first().api);
    EXPECT_EQ(first->vodId(), QStringLiteral("9001"));
    video.vod_id = QStringLiteral("9002");
    // A different vod_id in the same category returns the same controller, not a new one.
    EXPECT_EQ(VideoDetailController::forVideo(video), first);
    video.type_id = QStringLiteral("2");
    video.host = plain("m", "演示对照");
    // Category "2" with host m gets a controller of its own, which loads vod 9002 from m.
    auto *second = VideoDetailController::forVideo(video);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->hostSource().api, vod(QStringLiteral("m")));
    EXPECT_TRUE(waitUntil([second] { return second->isLoadFinished(); }, 10000));
    EXPECT_EQ(second->detail().value("vod_name").toString(), QStringLiteral("雾港谜案国语版"));
}

TEST_F(DetailTest, LoadFailureIsTheErrorPage) {
    // The id "nothing" has no record: the state is error and the detail is empty. playVideo
    // returns false and shows the parse-failure toast once.
    auto *c = open(plain("m", "演示对照"), QStringLiteral("nothing"));
    EXPECT_EQ(c->loadState(), LoadStateEnum::error);
    EXPECT_TRUE(c->detail().isEmpty());
    EXPECT_FALSE(finish(c->playVideo()));
    EXPECT_EQ(toastCount(QStringLiteral("当前视频解析失败，请更换播放源")), 1);
}

TEST_F(DetailTest, EpisodeRestoredByTitleAndTheGridReversedInTheSecondHalf) {
    display({plain("d", "演示剧场")});
    const VideoHostSource d = plain("d", "演示剧场");
    struct Case {
        const char *stored;
        int index;
        bool reverse;
    };
    // With no stored title the index is 0. A stored title selects the episode with that title, and
    // an unknown one (第99集) falls back to 0. Of these ten episodes, the grid is reversed for index
    // 6 and 9 but not for index 5, so reversal starts above half the count.
    const Case cases[] = {{nullptr, 0, false}, {"第7集", 6, true}, {"第6集", 5, false}, {"第99集", 0, false}, {"第10集", 9, true}};
    for (const Case &k : cases) {
        // The index box is keyed by the video name, 十集连续剧, and holds an episode title.
        if (k.stored) FStrorage::videoIndexBox().put(QStringLiteral("十集连续剧"), json::str(QString::fromUtf8(k.stored)));
        auto *c = open(d, QStringLiteral("5"));
        EXPECT_EQ(c->playIndex(), k.index) << (k.stored ? k.stored : "none");
        EXPECT_EQ(c->isReverse(), k.reverse) << (k.stored ? k.stored : "none");
        EXPECT_EQ(c->currentTitle(), c->playList().at(k.index).title);
    }
}

TEST_F(DetailTest, PlayingStoresTheTitleInABoxOfAtMostAHundred) {
    display({plain("d", "演示剧场")});
    FBox &box = FStrorage::videoIndexBox();
    // Fills the box with 100 entries before playing, so storing one more must drop one.
    for (int i = 0; i < 100; ++i) box.put(QStringLiteral("v%1").arg(i), json::str(QStringLiteral("第1集")));
    auto *c = open(plain("d", "演示剧场"), QStringLiteral("5"));
    ASSERT_TRUE(finish(c->playVideo(3)));
    EXPECT_EQ(c->playIndex(), 3);
    EXPECT_EQ(c->currentTitle(), QStringLiteral("第4集"));
    EXPECT_TRUE(c->isPlay());
    // Still 100 entries, and v0, the first one put, is gone.
    EXPECT_EQ(box.length(), 100);
    EXPECT_FALSE(box.containsKey(QStringLiteral("v0")));
    EXPECT_EQ(box.get(QStringLiteral("十集连续剧")), Json("第4集"));
    // The player title is the video name and the episode title joined by a space.
    EXPECT_EQ(c->playerAdapter()->title(), QStringLiteral("十集连续剧 第4集"));
    EXPECT_EQ(c->playerAdapter()->playUrl(), c->playList().at(3).url);
}

TEST_F(DetailTest, AutoNextPlaysTheNextEpisodeWhenOneEnds) {
    display({plain("d", "演示剧场")});
    auto *c = open(plain("d", "演示剧场"), QStringLiteral("5"));
    ASSERT_TRUE(c->isAutoNext());
    // Rate 4 speeds playback, so the episode's end comes within the 30-second wait.
    QCoro::waitFor(c->playerAdapter()->setRate(4));
    ASSERT_TRUE(finish(c->playVideo(0)));
    // When the episode ends, auto next moves the index to 1, opens its address and stores 第2集
    // under the video name.
    ASSERT_TRUE(waitUntil([c] { return c->playIndex() == 1; }, 30000));
    EXPECT_EQ(c->currentTitle(), QStringLiteral("第2集"));
    ASSERT_TRUE(waitUntil([c] { return c->playerAdapter()->playUrl() == c->playList().at(1).url; }, 5000));
    EXPECT_EQ(c->playerAdapter()->title(), QStringLiteral("十集连续剧 第2集"));
    EXPECT_EQ(FStrorage::videoIndexBox().get(QStringLiteral("十集连续剧")), Json("第2集"));
}

TEST_F(DetailTest, MediaControlsStepThroughTheEpisodesAndShowThePoster) {
    display({plain("d", "演示剧场")});
    auto *c = open(plain("d", "演示剧场"), QStringLiteral("5"));
    StreamPlayerAdapter *adapter = c->playerAdapter();
    // The poster is the detail's vod_pic, and it is not empty for this video.
    EXPECT_EQ(adapter->posterUrl(), c->detail().value("vod_pic").toString());
    EXPECT_FALSE(adapter->posterUrl().isEmpty());
    ASSERT_TRUE(finish(c->playVideo(0)));
    EXPECT_TRUE(adapter->canGoNext());
    EXPECT_FALSE(adapter->canGoPrevious());
    adapter->playNext();
    ASSERT_TRUE(waitUntil([&] { return adapter->playUrl() == c->playList().at(1).url; }));
    EXPECT_EQ(c->playIndex(), 1);
    EXPECT_TRUE(adapter->canGoPrevious());
    adapter->playPrevious();
    ASSERT_TRUE(waitUntil([&] { return adapter->playUrl() == c->playList().at(0).url; }));
    // At the last episode there is no next one.
    ASSERT_TRUE(finish(c->playVideo(int(c->playList().size()) - 1)));
    EXPECT_FALSE(adapter->canGoNext());
    adapter->playNext();
    // At the last episode playNext leaves the index where it is.
    EXPECT_EQ(c->playIndex(), c->playList().size() - 1);
}

TEST_F(DetailTest, FirstEpisodeZhengPianTurnsAutoNextOffAndTitlesTheVideoAlone) {
    display({plain("d", "演示剧场")});
    auto *c = open(plain("d", "演示剧场"), QStringLiteral("4"));
    // vod 4 has two episodes, and the first is titled 正片, which turns auto next off.
    ASSERT_EQ(c->playList().size(), 2);
    EXPECT_EQ(c->playList().first().title, QStringLiteral("正片"));
    EXPECT_FALSE(c->isAutoNext());
    QCoro::waitFor(c->playerAdapter()->setRate(4));
    ASSERT_TRUE(finish(c->playVideo(0)));
    // With a 正片 first episode the player title is the video name alone.
    EXPECT_EQ(c->playerAdapter()->title(), QStringLiteral("正片测试"));
    ASSERT_TRUE(waitUntil([c] { return c->playerAdapter()->completed(); }, 30000));
    // After completion, 800 ms pass without the index moving on, and the play address reads empty.
    QTest::qWait(800);
    EXPECT_EQ(c->playIndex(), 0);
    EXPECT_EQ(c->playerAdapter()->playUrl(), QString());
}

TEST_F(DetailTest, SkipSectionsAreReadStoredAndKeyedByTheWholeName) {
    // "长夜行动 1" holds a space: the player must still find the sections under the whole name.
    const VideoHostSource big = plain("big", "演示大片库");
    display({big});
    // The stored value is raw. The reader keeps the first and last element of each list, so
    // [2,3,5] gives [2,5]; it drops "x" and the empty list and keeps [99999999,4].
    FStrorage::timeSectionBox().put(QStringLiteral("长夜行动 1"), Json::parse(R"([[2,3,5],"x",[],[99999999,4]])"));
    auto *c = open(big, QStringLiteral("50001"));
    ASSERT_EQ(c->detailModel()->vod_name, QStringLiteral("长夜行动 1"));
    EXPECT_EQ(c->timeSections(), (QList<QList<int>>{{2, 5}, {99999999, 4}}));
    EXPECT_EQ(c->timeSectionsVariant().size(), 2);
    QSignalSpy changed(c, &VideoDetailController::timeSectionsChanged);
    // setTimeSections emits once and writes the new list under the whole name.
    c->setTimeSections({{1, 4}});
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(FStrorage::timeSectionBox().get(QStringLiteral("长夜行动 1")), Json::parse("[[1,4]]"));
    ASSERT_TRUE(finish(c->playVideo(0)));
    // The key handed to the player is the whole vod_name, space included.
    EXPECT_EQ(c->playerAdapter()->sectionKey(), QStringLiteral("长夜行动 1"));
    EXPECT_EQ(c->playerAdapter()->sections(), (QList<QList<int>>{{1, 4}}));
}

TEST_F(DetailTest, ScriptSourcePlayErrorIsToastedAndNothingPlays) {
    // demo.js serves source c; the last episode of 一路繁花 (vod_id 318) is "not out yet".
    const HttpResult script = finish(Http::share().get(DemoSite::shared().url(QStringLiteral("/script/demo.js")), false));
    ASSERT_TRUE(script.ok());
    // Stores demo.js under "demoScript", the name the source's instance refers to.
    // JSRuntimeController::shared() is called before the video is opened.
    FStrorage::codeBox().put(QStringLiteral("demoScript"), json::str(QString::fromUtf8(script.response->body)));
    JSRuntimeController::shared();
    display({demoScript()});
    auto *c = open(demoScript(), QStringLiteral("318"));
    ASSERT_EQ(c->loadState(), LoadStateEnum::success);
    ASSERT_GE(c->playList().size(), 2);
    EXPECT_TRUE(c->playSourceIsScript());
    const int last = int(c->playList().size()) - 1;
    // The last episode fails to play: one toast, no address opened, and no episode title stored
    // for the video.
    EXPECT_FALSE(finish(c->playVideo(last)));
    EXPECT_EQ(toastCount(QStringLiteral("该集暂未上线，请稍后再试")), 1);
    EXPECT_EQ(c->playerAdapter()->openedAddress(), QString());
    EXPECT_FALSE(FStrorage::videoIndexBox().containsKey(QStringLiteral("一路繁花")));

    // The first episode resolves to a playlist address, played without the ad filter.
    ASSERT_TRUE(finish(c->playVideo(0)));
    // The first episode opens an address under the demo site's /hls/, and 第1集 is stored.
    EXPECT_TRUE(c->playerAdapter()->openedAddress().startsWith(DemoSite::shared().url(QStringLiteral("/hls/"))))
        << c->playerAdapter()->openedAddress().toStdString();
    EXPECT_EQ(FStrorage::videoIndexBox().get(QStringLiteral("一路繁花")), Json("第1集"));
}

TEST_F(DetailTest, MatchingTable) {
    // Search words first.
    const std::pair<const char *, const char *> words[] = {
        {"某剧国语版", "某剧"}, {"某剧粤语", "某剧"}, {"某剧(中配)", "某剧"}, {"某剧（中配）中字", "某剧"},
        {"日语版某剧日语版", "某剧"}, {"某剧解说", "某剧解说"}, {"粤语某剧", "粤语某剧"}, {"", ""}};
    for (const auto &[name, word] : words)
        EXPECT_EQ(VideoDetailController::searchWordFor(QString::fromUtf8(name)), QString::fromUtf8(word)) << name;

    // Then every family member of source m opened with m and n displayed: the lines accepted.
    struct Row {
        const char *what;
        const char *id;
        const char *searchWord;
        std::set<Line> lines;
    };
    const Row rows[] = {
        {"exact names (directors in any order, or name and year only: score 2); containment with three "
         "agreements; 解说 refused; 外传 with the year only (score 1) refused; no episodes refused",
         "9001", "雾港谜案",
         {{"m", "雾港谜案", 12}, {"m", "雾港谜案国语版", 12}, {"m", "雾港谜案粤语", 12}, {"n", "雾港谜案", 12}, {"n", "雾港谜案", 22}}},
        {"国语版 searched without the mark: 雾港谜案 is a candidate by containment, not an exact name", "9002", "雾港谜案",
         {{"m", "雾港谜案", 12}, {"m", "雾港谜案国语版", 12}, {"n", "雾港谜案", 12}}},
        {"粤语 at the end is dropped from the word", "9003", "雾港谜案",
         {{"m", "雾港谜案", 12}, {"m", "雾港谜案粤语", 12}, {"n", "雾港谜案", 12}}},
        {"解说 searched for itself: the exact path scores it (name and year)", "9004", "雾港谜案解说",
         {{"m", "雾港谜案解说", 3}, {"n", "雾港谜案解说", 12}}},
    };
    // Each row opens its video on m and expects that search word and those accepted lines.
    for (const Row &row : rows) {
        auto *c = open(plain("m", "演示对照"), QString::fromLatin1(row.id));
        EXPECT_EQ(c->searchWord(), QString::fromUtf8(row.searchWord)) << row.what;
        EXPECT_EQ(accepted(*c), row.lines) << row.what;
        // Every accepted line's update text is "更新至：" followed by its last episode's title.
        for (const MatchedLine &l : c->sourceList()->lines())
            EXPECT_EQ(l.updateText, QStringLiteral("更新至：") + l.episodes.last().title) << row.what;
    }
}

TEST_F(DetailTest, ChangingLinesKeepsTheEpisodeByTitleOrClampsIt) {
    // Kept: 第5集 of 雾港谜案 is 第5集 of the 22-episode line of n.
    FStrorage::videoIndexBox().put(QStringLiteral("雾港谜案"), json::str(QStringLiteral("第5集")));
    auto *c = open(plain("m", "演示对照"), QStringLiteral("9001"));
    ASSERT_EQ(c->playIndex(), 4);
    int longLine = -1;
    // Finds the 22-episode line, the one from n; if several match, the last one wins.
    for (int i = 0; i < c->sourceList()->lines().size(); ++i)
        if (c->sourceList()->lines().at(i).episodes.size() == 22) longLine = i;
    ASSERT_GE(longLine, 0);
    const QModelIndex row = c->sourceList()->index(longLine);
    // InUseRole is false until that line is the one being played.
    EXPECT_FALSE(c->sourceList()->data(row, MatchedLineModel::InUseRole).toBool());
    // changeDetailModel yields no value, so the lambda wraps it in a Task<bool> that finish can
    // wait on.
    finish([](VideoDetailController *c, int i) -> QCoro::Task<bool> { co_await c->changeDetailModel(i); co_return true; }(c, longLine));
    // The index stays 4 because the new line also has 第5集, and its address is what the player now
    // plays.
    EXPECT_EQ(c->playIndex(), 4);
    EXPECT_EQ(c->playList().size(), 22);
    EXPECT_EQ(c->playSourceName(), QStringLiteral("演示对照二"));
    EXPECT_TRUE(c->sourceList()->data(row, MatchedLineModel::InUseRole).toBool());
    EXPECT_EQ(c->playerAdapter()->playUrl(), c->playList().at(4).url);

    // Clamped: 第20集 of the 22-episode video is beyond the 12 episodes of m's line.
    FStrorage::videoIndexBox().put(QStringLiteral("雾港谜案"), json::str(QStringLiteral("第20集")));
    // On n's 22-episode video 9102, the stored 第20集 gives index 19.
    c = open(plain("n", "演示对照二"), QStringLiteral("9102"));
    ASSERT_EQ(c->playIndex(), 19);
    int shortLine = -1;
    for (int i = 0; i < c->sourceList()->lines().size(); ++i)
        if (c->sourceList()->lines().at(i).episodes.size() == 12) shortLine = i;
    ASSERT_GE(shortLine, 0);
    finish([](VideoDetailController *c, int i) -> QCoro::Task<bool> { co_await c->changeDetailModel(i); co_return true; }(c, shortLine));
    // m's line has 12 episodes and no 第20集, so the index is clamped to the last one, 11, and 第12集
    // is stored.
    EXPECT_EQ(c->playIndex(), 11);
    EXPECT_EQ(c->playList().size(), 12);
    EXPECT_EQ(FStrorage::videoIndexBox().get(QStringLiteral("雾港谜案")), Json("第12集"));
}

TEST_F(DetailTest, WithoutEpisodesThePageSwitchesToTheFirstMatchedLine) {
    // vod 9005 on m has no episodes. The page switches to its single matched line, from n with six
    // episodes, plays the first one and reports success.
    auto *c = open(plain("m", "演示对照"), QStringLiteral("9005"));
    ASSERT_EQ(c->sourceList()->rowCount(), 1);
    EXPECT_EQ(c->playSourceName(), QStringLiteral("演示对照二"));
    EXPECT_EQ(c->playList().size(), 6);
    EXPECT_TRUE(c->isPlay());
    EXPECT_EQ(c->playerAdapter()->playUrl(), c->playList().first().url);
    EXPECT_EQ(c->loadState(), LoadStateEnum::success);
}

TEST_F(DetailTest, CutOffDateBothWaysAndAsADeploymentValue) {
    auto *atMidnight = open(plain("m", "演示对照"), QStringLiteral("9006"));
    // This vod_time equals the demo deployment's cut-off, which does not force an update, so no
    // refusal toast appears.
    EXPECT_EQ(atMidnight->detailModel()->vod_time, QStringLiteral("2024-10-27 00:00:00"));
    EXPECT_FALSE(atMidnight->isForceUpdate());
    EXPECT_EQ(toastCount(kRefused), 0);

    auto *atEight = open(plain("m", "演示对照"), QStringLiteral("9007"));
    // A vod_time after the cut-off forces the update and toasts the refusal once on opening.
    EXPECT_TRUE(atEight->isForceUpdate());
    EXPECT_EQ(toastCount(kRefused), 1);
    // Playing fails and toasts the refusal a second time. isPlay is still true, but no address is
    // opened.
    EXPECT_FALSE(finish(atEight->playVideo(0)));
    EXPECT_TRUE(atEight->isPlay());
    EXPECT_EQ(toastCount(kRefused), 2);
    EXPECT_EQ(atEight->playerAdapter()->openedAddress(), QString());

    // No cut-off: the same video plays.
    Json d = Json::parse(DemoSite::shared().deploymentJson().toStdString());
    // A null cut-off turns the check off, so the same video plays.
    d["forceUpdateAfter"] = nullptr;
    Deployment::setCurrent(Deployment::fromJsonText(QByteArray::fromStdString(d.dump()), "test"));
    auto *free = open(plain("m", "演示对照"), QStringLiteral("9007"));
    EXPECT_FALSE(free->isForceUpdate());
    EXPECT_TRUE(finish(free->playVideo(0)));

    // A later cut-off given as text.
    d["forceUpdateAfter"] = "2024-10-27T08:00:00";
    Deployment::setCurrent(Deployment::fromJsonText(QByteArray::fromStdString(d.dump()), "test"));
    EXPECT_FALSE(open(plain("m", "演示对照"), QStringLiteral("9007"))->isForceUpdate());
}

TEST(DeploymentCutOff, AbsentNullTextAndBadValues) {
    Json d = Json::parse(DemoSite::shared().deploymentJson().toStdString());
    // Copies the demo deployment, sets forceUpdateAfter unless present is false, and parses the
    // result.
    auto parse = [&](const Json &value, bool present) {
        Json j = d;
        if (present) j["forceUpdateAfter"] = value;
        return Deployment::fromJsonText(QByteArray::fromStdString(j.dump()), "test").forceUpdateAfter;
    };
    // An absent key gives the built-in default, and null gives no cut-off. Zoneless ISO text gives
    // that time, while other text, a number, or text with "Z" or an offset throws MivoError.
    EXPECT_EQ(parse({}, false), QDateTime(QDate(2024, 10, 27), QTime(0, 0)));
    EXPECT_FALSE(parse(nullptr, true).has_value());
    EXPECT_EQ(parse("2025-01-02T03:04:05", true), QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5)));
    for (const Json &bad : {Json("明天"), Json(20241027), Json("2024-10-27T00:00:00Z"), Json("2024-10-27T00:00:00+08:00")})
        EXPECT_THROW(parse(bad, true), MivoError) << bad.dump();
}

TEST(MatchedLineModel, InUseFollowsTheListInPlay) {
    MatchedLineModel model;
    // A line of two episodes whose last address is b.m3u8, with its update text.
    MatchedLine line{{}, {{"x", "第1集", "a.m3u8"}, {"x", "第2集", "b.m3u8"}}, QStringLiteral("更新至：第2集"), "x"};
    model.append(line);
    const QModelIndex row = model.index(0);
    EXPECT_FALSE(model.data(row, MatchedLineModel::InUseRole).toBool());
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Once the playing last address is b.m3u8, the row reports in use, with a single dataChanged.
    model.setPlayingLastUrl(QStringLiteral("b.m3u8"));
    EXPECT_TRUE(model.data(row, MatchedLineModel::InUseRole).toBool());
    EXPECT_EQ(changed.count(), 1);
    // std::nullopt clears the playing address, and the row is no longer in use.
    model.setPlayingLastUrl(std::nullopt);
    EXPECT_FALSE(model.data(row, MatchedLineModel::InUseRole).toBool());
    EXPECT_EQ(model.roleNames().value(MatchedLineModel::UpdateTextRole), QByteArray("updateText"));
    EXPECT_EQ(model.data(row, MatchedLineModel::UpdateTextRole).toString(), QStringLiteral("更新至：第2集"));
}
