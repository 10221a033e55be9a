// LiveController against the real store and the demo site: the defaults of a first start, the
// current source kept in the settings, a local-file source, order and deletion across a restart,
// loading each demo list (and the failures), grouping, and hiding groups.

#include "support/demo_site.h"
#include "support/test_env.h"

#include "core/runtime/controller_registry.h"
#include "core/runtime/toast.h"
#include "core/store/f_strorage.h"
#include "features/live/live_boxes.h"
#include "features/live/live_controller.h"
#include "features/live/live_models.h"
#include "features/setting/setting_box.h"
#include "features/setting/setting_controller.h"

#include <QFile>
#include <QTest>
#include <QThreadPool>

namespace {

const QString emptyMessage = QStringLiteral("网络请求成功，数据解析为空。请检查数据是否为 m3u 格式。");
const QString failMessage = QStringLiteral("资源获取失败");

// "group=[name, name]|group=[...]" for compact comparisons.
std::string summary(const QList<LiveGroup> &groups) {
    QStringList parts;
    for (const LiveGroup &g : groups) {
        QStringList names;
        for (const M3U8Entry &e : g.entries) names << e.tvgName.value_or(QStringLiteral("<none>"));
        parts << g.name + "=[" + names.join(", ") + "]";
    }
    return parts.join(" | ").toStdString();
}

QStringList names(const QList<LiveSource> &list) {
    QStringList out;
    for (const LiveSource &s : list) out << s.name;
    return out;
}

QStringList toasts() {
    QStringList out;
    for (const auto &r : Toast::instance()->history())
        if (r.kind == QLatin1String("toast")) out << r.text;
    return out;
}

class LiveControllerTest : public ::testing::Test {
protected:
    void SetUp() override { DemoSite::shared().useAsDeployment(); }

    // The registered controller, after the load its init hook started has finished.
    LiveController *start() {
        LiveController *c = getOrPutController<LiveController>();
        EXPECT_TRUE(waitUntil([c] { return c->loadState() != LoadStateEnum::loading; }));
        return c;
    }

    // Chooses a source and waits for its channels.
    void choose(LiveController *c, const LiveSource &s) {
        Toast::instance()->clearHistory();
        LiveController::setCurrentSource(s);
        EXPECT_TRUE(waitUntil([c] { return c->loadState() != LoadStateEnum::loading; }));
    }

    TestEnv env;
};

} // namespace

TEST_F(LiveControllerTest, FirstStartWritesTheDefaultsAndTheFirstIsCurrent) {
    const QList<LiveSource> defaults = LiveSource::defaultLiveSourceList();
    ASSERT_EQ(defaults.size(), 4);
    ASSERT_TRUE(defaults[0].url.startsWith(DemoSite::shared().base()));
    // A fresh store, and a settings record written before live sources existed (no currentLiveSource).
    for (bool oldRecord : {false, true}) {
        SCOPED_TRACE(oldRecord ? "old settings record" : "fresh store");
        TestEnv fresh;
        if (oldRecord) FStrorage::settingBox().put("setMoel", Json{{"isFilterAd", false}}, SetModel::typeName());
        LiveController *c = start();
        EXPECT_EQ(c->liveSourceList(), defaults);
        FBox &box = FStrorage::liveSourceBox();
        ASSERT_EQ(box.length(), 4);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(box.getAt(i), defaults[i].toJson());
        EXPECT_EQ(LiveController::currentSource(), defaults[0]);
        EXPECT_EQ(c->loadState(), LoadStateEnum::success) << "the first default list loads";
        if (oldRecord) EXPECT_FALSE(getOrPutController<SettingController>()->setModel().isFilterAd);
    }
}

TEST_F(LiveControllerTest, LocalFileSourceLoadsWithoutTheNetworkAndChoosingIsStored) {
    LiveController *c = start();
    const QString path = env.dir() + "/list.txt";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("央视,#genre#\nCCTV-1,http://127.0.0.1:1/1.m3u8\n#EXTINF:-1 group-title=\"卫视\",X\nhttp://127.0.0.1:1/x\n");
    f.close();
    QFile bad(env.dir() + "/bad.m3u");
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("A,http://a\n\xff\xfe\n");
    bad.close();

    EXPECT_FALSE(c->addLocalFile(env.dir() + "/missing.m3u"));
    EXPECT_FALSE(c->addLocalFile(bad.fileName())) << "not UTF-8 text";
    ASSERT_EQ(c->liveSourceList().size(), 4);
    ASSERT_TRUE(c->addLocalFile(QUrl::fromLocalFile(path).toString()));
    ASSERT_EQ(c->liveSourceList().size(), 5);
    const LiveSource local = c->liveSourceList().last();
    EXPECT_EQ(local.name, "list.txt");
    EXPECT_EQ(local.url, "");
    EXPECT_TRUE(local.content.startsWith("央视,#genre#\n"));
    EXPECT_EQ(FStrorage::liveSourceBox().getAt(4), local.toJson());

    // Choosing it reloads at once: with no network request there is nothing to wait for.
    LiveController::setCurrentSource(local);
    EXPECT_EQ(c->loadState(), LoadStateEnum::success);
    EXPECT_EQ(summary(c->showGroupList()), "央视=[CCTV-1] | 卫视=[X]");
    EXPECT_EQ(getOrPutController<SettingController>()->setModel().currentLiveSource, local);
    EXPECT_EQ(FStrorage::settingBox().get("setMoel")->at("currentLiveSource"), local.toJson());

    // Deleting the current source leaves it current; the next run starts with it.
    c->deleteItem(4);
    EXPECT_EQ(LiveController::currentSource(), local);
    env.restart();
    LiveController *again = getOrPutController<LiveController>();
    EXPECT_EQ(LiveController::currentSource(), local);
    EXPECT_EQ(again->loadState(), LoadStateEnum::success);
    EXPECT_EQ(again->liveSourceList().size(), 4);
}

TEST_F(LiveControllerTest, MoveAndDeleteSurviveARestart) {
    LiveController *c = start();
    const QStringList d = names(LiveSource::defaultLiveSourceList());
    c->moveItem(0, 3);
    EXPECT_EQ(names(c->liveSourceList()), (QStringList{d[1], d[2], d[3], d[0]}));
    c->moveItem(9, 0);
    c->deleteItem(-1);
    c->deleteItem(4);
    EXPECT_EQ(names(c->liveSourceList()), (QStringList{d[1], d[2], d[3], d[0]})) << "indexes outside change nothing";
    c->addSource("前面", "http://127.0.0.1:1/f.m3u", true);
    c->addSource("后面", "http://127.0.0.1:1/b.m3u");
    c->deleteItem(2);

    env.restart();
    c = start();
    EXPECT_EQ(names(c->liveSourceList()), (QStringList{"前面", d[1], d[3], d[0], "后面"}));
    EXPECT_EQ(c->liveSourceList().first().content, "");
    while (!c->liveSourceList().isEmpty()) c->deleteItem(0);
    EXPECT_EQ(FStrorage::liveSourceBox().length(), 0);

    env.restart();
    c = start();
    EXPECT_EQ(names(c->liveSourceList()), d) << "an empty list comes back as the defaults";
    EXPECT_EQ(FStrorage::liveSourceBox().length(), 4);
}

TEST_F(LiveControllerTest, LoadsEachDemoListAndReportsFailures) {
    struct Case {
        const char *path;
        LoadStateEnum state;
        QString toast;
        std::string groups;
    };
    const QList<Case> cases = {
        {"/live/demo.m3u", LoadStateEnum::success, {},
         "新闻=[新闻一台, 新闻二台] | 体育=[体育一台] | 电影=[电影频道, 失效频道] | 其他=[未知4] | 综艺=[音乐频道]"},
        {"/live/demo.txt", LoadStateEnum::success, {},
         "其他=[少儿频道] | 新闻=[新闻一台, 新闻二台] | 体育=[体育一台, 体育二台] | 电影=[电影频道, 失效频道]"},
        {"/live/mixed.m3u", LoadStateEnum::success, {}, "新闻=[新闻一台] | 体育=[体育一台, 音乐频道] | 电影=[电影频道]"},
        {"/live/sports.m3u", LoadStateEnum::success, {}, "体育=[体育一台, 体育二台] | 赛事=[赛事回放]"},
        {"/live/empty.m3u", LoadStateEnum::empty, emptyMessage, ""},
        {"/live/missing.m3u", LoadStateEnum::error, failMessage, ""},
        {"/test/status/500", LoadStateEnum::error, failMessage, ""},
        {"/test/empty", LoadStateEnum::error, failMessage, ""},
    };
    LiveController *c = start();
    for (const Case &k : cases) {
        SCOPED_TRACE(k.path);
        c->hideGroup(0); // a hidden group from before is shown again by the next load
        choose(c, LiveSource{QStringLiteral("演示"), DemoSite::shared().url(k.path), QString()});
        EXPECT_EQ(c->loadState(), k.state);
        EXPECT_EQ(summary(c->showGroupList()), k.groups);
        EXPECT_TRUE(c->hideGroupList().isEmpty());
        EXPECT_EQ(toasts(), k.toast.isEmpty() ? QStringList() : QStringList{k.toast}) << "only the live message, no HTTP toast";
    }
    // The address line after "#EXTINF" is taken whatever it holds, also a directive.
    choose(c, LiveSource{QStringLiteral("混合"), DemoSite::shared().url("/live/mixed.m3u"), QString()});
    EXPECT_EQ(c->showGroupList().at(2).entries.at(0).mediaUrl, "#EXTVLCOPT:http-user-agent=mivo");
    EXPECT_EQ(c->showGroupList().at(0).entries.at(0).mediaUrl, DemoSite::shared().url("/live/ch/news1/index.m3u8"))
        << "CRLF line ends are trimmed away";

    // After a failure the next source loads normally.
    choose(c, LiveSource{QStringLiteral("坏"), DemoSite::shared().url("/test/status/404"), QString()});
    ASSERT_EQ(c->loadState(), LoadStateEnum::error);
    choose(c, LiveSource::defaultLiveSourceList().first());
    EXPECT_EQ(c->loadState(), LoadStateEnum::success);
}

TEST_F(LiveControllerTest, GroupingAndTheGroupPanel) {
    auto e = [](std::optional<QString> group, std::optional<QString> name) {
        M3U8Entry x;
        x.groupTitle = std::move(group);
        x.tvgName = std::move(name);
        return x;
    };
    LiveController c; // not registered: no init hook, no network
    c.configData({e("B", "b1"), e({}, {}), e("A", "a1"), e("B", {}), e({}, "o1"), e("", ""), e("A", "a2")});
    EXPECT_EQ(c.loadState(), LoadStateEnum::success);
    EXPECT_EQ(summary(c.showGroupList()), "B=[b1, 未知3] | 其他=[未知1, o1] | A=[a1, a2] | =[]");

    c.hideGroup(0);
    c.hideGroup(1);
    EXPECT_EQ(summary(c.showGroupList()), "其他=[未知1, o1] | =[]");
    EXPECT_EQ(summary(c.hideGroupList()), "B=[b1, 未知3] | A=[a1, a2]");
    c.showGroup(0);
    EXPECT_EQ(summary(c.showGroupList()), "其他=[未知1, o1] | =[] | B=[b1, 未知3]") << "a group shown again is the last tab";
    c.hideGroup(0);
    c.hideGroup(0);
    c.hideGroup(0);
    EXPECT_TRUE(c.showGroupList().isEmpty());
    EXPECT_EQ(c.hideGroupList().size(), 4);

    c.configData({});
    EXPECT_EQ(c.loadState(), LoadStateEnum::empty);
    EXPECT_TRUE(c.showGroupList().isEmpty());
}

TEST_F(LiveControllerTest, AnEntryThatNoLongerReadsIsSetAside) {
    FBox &box = FStrorage::liveSourceBox();
    box.add(Json{{"name", 5}, {"url", "http://127.0.0.1:1/x"}});
    box.add(LiveSource{QStringLiteral("好"), QStringLiteral("http://127.0.0.1:1/ok.m3u"), QString()}.toJson());
    const int setAsideBefore = FDatabase::instance().quarantinedCount();
    LiveController c; // not registered: only the list is read
    c.getSource();
    EXPECT_EQ(names(c.liveSourceList()), QStringList{"好"});
    EXPECT_EQ(box.length(), 1);
    EXPECT_EQ(FDatabase::instance().quarantinedCount(), setAsideBefore + 1);
    EXPECT_EQ(toasts(), QStringList{"有 1 个已保存的直播源无法读取，已移入备份"});
}

// A list too large to parse on the UI thread loads through the worker (the page shows loading
// meanwhile); a source chosen while it parses wins, and the late result is dropped.
TEST_F(LiveControllerTest, LargeListsParseOnAWorkerAndTheNewestChoiceWins) {
    LiveController *c = start();
    QString big = QStringLiteral("#EXTM3U\n");
    for (int i = 0; i < 6000; ++i)
        big += QStringLiteral("#EXTINF:-1 tvg-name=\"频道%1\" group-title=\"组%2\",频道%1\nhttp://127.0.0.1:1/c%1.m3u8\n").arg(i).arg(i % 3);
    ASSERT_GT(big.size(), 256 * 1024);
    const LiveSource large{QStringLiteral("大列表"), QString(), big};
    const LiveSource small{QStringLiteral("小列表"), QString(), QStringLiteral("小,#genre#\n一台,http://127.0.0.1:1/1.m3u8\n")};

    LiveController::setCurrentSource(large);
    EXPECT_EQ(c->loadState(), LoadStateEnum::loading);
    QTRY_COMPARE_WITH_TIMEOUT(c->loadState(), LoadStateEnum::success, 10000);
    ASSERT_EQ(c->showGroupList().size(), 3);
    EXPECT_EQ(c->showGroupList()[0].entries.size() + c->showGroupList()[1].entries.size() + c->showGroupList()[2].entries.size(), 6000);
    EXPECT_EQ(c->showGroupList()[1].entries[0].tvgName, QStringLiteral("频道1"));

    // Large, then small at once: the small list shows and stays after the worker is done.
    LiveController::setCurrentSource(small);
    LiveController::setCurrentSource(large);
    LiveController::setCurrentSource(small);
    // Group names only: a failure must not print six thousand channels.
    const auto groupNames = [&] {
        QStringList out;
        for (const LiveGroup &g : c->showGroupList()) out << g.name;
        return out.join(u',').toStdString();
    };
    ASSERT_EQ(c->loadState(), LoadStateEnum::success);
    EXPECT_EQ(groupNames(), "小");
    QThreadPool::globalInstance()->waitForDone();
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents(); // the worker's result is delivered and dropped
    EXPECT_EQ(groupNames(), "小");
}

// The picker marks the source in use: the same address, or for local files (whose address is
// always "") the same list text, so two local files are never both marked.
TEST(LiveSourceListModelRule, TheSourceInUse) {
    const LiveSource net{"a", "http://127.0.0.1:1/a.m3u", ""};
    const LiveSource otherNet{"b", "http://127.0.0.1:1/b.m3u", ""};
    const LiveSource local1{"l1.txt", "", "A,http://x\n"};
    const LiveSource local2{"l2.txt", "", "B,http://y\n"};
    struct Case {
        LiveSource row, current;
        bool marked;
    } cases[] = {
        {net, net, true}, {otherNet, net, false}, {local1, local1, true}, {local2, local1, false}, {local1, net, false}, {net, local1, false},
    };
    for (const Case &k : cases) EXPECT_EQ(LiveSourceListModel::isCurrent(k.row, k.current), k.marked) << k.row.name.toStdString() << " / " << k.current.name.toStdString();
}
