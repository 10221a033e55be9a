// mivo-cli open against the demo site with the matching sources m and n displayed: the page's state
// as one JSON object (matched lines in acceptance order, history and favourite), an episode played
// and then restored, an index out of range, a refused video, the switch to a matched line when the
// video's own line has no episodes, and a detail that cannot be loaded.

#include "support/cli_test.h"
#include "support/demo_site.h"

namespace {

QString vod(const char *key) { return DemoSite::shared().url(QStringLiteral("/vod/%1/api.php/provide/vod").arg(QLatin1String(key))); }

class CliOpen : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        ok({"sources", "add", "演示对照", vod("m")});
        ok({"sources", "add", "演示对照二", vod("n")});
        ok({"sources", "delete", vod("a"), vod("b"), vod("c"), vod("d"), vod("forbidden"), vod("slow")});
    }
};

QStringList urls(const Json &episodes) {
    QStringList out;
    for (const Json &e : episodes) out << json::toQString(e["url"].get<std::string>());
    return out;
}

} // namespace

TEST_F(CliOpen, PrintsThePageStateWithTheMatchedLines) {
    const Json page = ok({"open", "9001", "--source", vod("m")});
    EXPECT_EQ(page["vodName"], "雾港谜案");
    EXPECT_EQ(page["searchWord"], "雾港谜案");
    EXPECT_EQ(page["videoCount"], 12);
    EXPECT_EQ(page["playIndex"], 0);
    EXPECT_EQ(page["currentTitle"], "第1集");
    EXPECT_EQ(page["isReverse"], false);
    EXPECT_EQ(page["isAutoNext"], true);
    EXPECT_EQ(page["isFavorite"], false);
    EXPECT_EQ(page["isForceUpdate"], false);
    EXPECT_EQ(page["timeSections"], Json::array());
    ASSERT_EQ(page["playList"].size(), 12u);
    EXPECT_EQ(page["playList"][0]["vodName"], "雾港谜案");
    EXPECT_EQ(page["playList"][0]["title"], "第1集");
    ASSERT_EQ(page["sourceList"].size(), 5u) << page["sourceList"].dump();
    int fromN = 0;
    for (const Json &line : page["sourceList"]) {
        const std::string source = line["source"].get<std::string>();
        EXPECT_TRUE(source == vod("m").toStdString() || source == vod("n").toStdString()) << source;
        fromN += source == vod("n").toStdString();
        EXPECT_EQ(line["updateText"], "更新至：" + line["episodes"].back()["title"].get<std::string>());
    }
    EXPECT_EQ(fromN, 2);
    EXPECT_FALSE(page.contains("played"));

    // The visit is in the history; a favourite is read.
    EXPECT_EQ(ok({"history", "list"}).size(), 1u);
    ok({"favorites", "add", "9001", "--source", vod("m")});
    EXPECT_EQ(ok({"open", "9001", "--source", vod("m"), "--wait", "0"})["isFavorite"], true);
}

TEST_F(CliOpen, PlayHandsTheEpisodeToThePlayerAndIsRestoredNextTime) {
    const Json page = ok({"open", "9001", "--source", vod("m"), "--play", "3"});
    EXPECT_EQ(page["playIndex"], 3);
    EXPECT_EQ(page["currentTitle"], "第4集");
    ASSERT_TRUE(page.contains("played"));
    EXPECT_EQ(page["played"]["title"], "雾港谜案 第4集");
    // The address itself, or the ad filter's proxy address that ends with it.
    const QString played = json::toQString(page["played"]["url"].get<std::string>());
    EXPECT_TRUE(played.endsWith(urls(page["playList"]).at(3))) << played.toStdString();

    const Json again = ok({"open", "9001", "--source", vod("m"), "--wait", "0"});
    EXPECT_EQ(again["playIndex"], 3);
    EXPECT_EQ(again["currentTitle"], "第4集");

    const CliRun out = cli({"open", "9001", "--source", vod("m"), "--play", "12", "--wait", "0"});
    EXPECT_EQ(out.code, 1);
    EXPECT_EQ(out.err.trimmed().count('\n'), 0) << out.err.toStdString();
    EXPECT_TRUE(out.out.isEmpty());
}

TEST_F(CliOpen, RefusedVideoPrintsThePageAndTheToast) {
    const CliRun r = cli({"open", "9007", "--source", vod("m"), "--play", "0", "--wait", "0"});
    EXPECT_EQ(r.code, 1);
    const Json page = parse(r.out);
    EXPECT_EQ(page["isForceUpdate"], true);
    EXPECT_FALSE(page.contains("played"));
    EXPECT_TRUE(r.err.contains("部分视频解析错误，无法播放。请更新最新版本")) << r.err.toStdString();
    EXPECT_EQ(ok({"open", "9006", "--source", vod("m"), "--wait", "0"})["isForceUpdate"], false);
}

TEST_F(CliOpen, WithoutEpisodesTheMatchedLineIsTakenBeforePrinting) {
    const Json page = ok({"open", "9005", "--source", vod("m"), "--play", "1"});
    ASSERT_EQ(page["playList"].size(), 6u);
    ASSERT_EQ(page["sourceList"].size(), 1u);
    EXPECT_EQ(page["sourceList"][0]["source"], vod("n").toStdString());
    EXPECT_EQ(urls(page["playList"]), urls(page["sourceList"][0]["episodes"]));
    EXPECT_EQ(page["played"]["title"], "夜航船 第2集");
}

TEST_F(CliOpen, DetailThatCannotBeLoaded) {
    const CliRun r = cli({"open", "nothing", "--source", vod("m")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("获取数据失败")) << r.err.toStdString();
    EXPECT_EQ(r.err.trimmed().count('\n'), 0) << r.err.toStdString();
}
