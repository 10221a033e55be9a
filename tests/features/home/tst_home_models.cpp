// What the home screens draw, from the home controller: the displayed sources as rows (with the
// current one marked), the bottom bar's tabs following the settings, a card's source name, and the
// welcome countdown on an injected step.

#include "support/test_env.h"

#include "core/runtime/controller_registry.h"
#include "core/runtime/toast.h"
#include "core/store/f_strorage.h"
#include "features/home/home_controller.h"
#include "features/home/video_source_name.h"
#include "features/setting/setting_box.h"
#include "features/setting/setting_controller.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

namespace {

// Builds a source whose display name is "名" followed by the api when no name is given, so
// source("b") is named "名b"; show sets isShow, and a false value keeps the source out of the
// displayed list.
VideoHostSource source(const QString &api, const QString &name = {}, bool show = true) {
    VideoHostSource s;
    s.api = api;
    s.name = name.isEmpty() ? "名" + api : name;
    s.isShow = show;
    return s;
}

// roleNames() maps role numbers to names, so key() turns a role name such as "api" back into its
// number; a name the model lacks gives -1.
QStringList column(QAbstractItemModel *model, const QByteArray &role) {
    const int r = model->roleNames().key(role, -1);
    QStringList out;
    // Reads column 0 of every row in the chosen role as a string, in row order.
    for (int row = 0; row < model->rowCount(); ++row) out << model->index(row, 0).data(r).toString();
    return out;
}

} // namespace

TEST(HomeModels, DisplayedSourcesFollowTheListRowByRow) {
    TestEnv env;
    auto *home = getOrPutController<HomeController>();
    SourceListModel *shown = home->displaySourcesModel();
    // With Fatal reporting, any change the model makes that breaks QAbstractItemModel's rules
    // aborts the test at that point, not only at the final checks.
    QAbstractItemModelTester tester(shown, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester allTester(home->sourcesModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Counted at the end: each change below must reach the view as row inserts, moves or removals,
    // never as a full reset.
    QSignalSpy reset(shown, &QAbstractItemModel::modelReset);
    // Before any setSources the displayed model holds the default host list.
    EXPECT_EQ(shown->count(), VideoHostSource::defaultHostList().size());

    // Only the display list follows save: "b" is hidden, so the displayed model holds a and c
    // while sourcesModel keeps all three.
    home->setSources({source("a"), source("b", {}, false), source("c")});
    home->saveSources();
    EXPECT_EQ(column(shown, "api"), (QStringList{"a", "c"}));
    EXPECT_EQ(column(home->sourcesModel(), "api"), (QStringList{"a", "b", "c"}));
    home->addSource(source("first"), true);
    EXPECT_EQ(column(shown, "api"), (QStringList{"first", "a", "c"}));
    // The second argument is the row taken and the first is where it goes: the full list
    // first,a,b,c loses "first" (row 0) and gets it back at row 2, giving a,b,first,c, which shows
    // as a,first,c.
    home->moveSource(2, 0);
    EXPECT_EQ(column(shown, "api"), (QStringList{"a", "first", "c"}));
    // The switch shows only the hidden sources, here "b" alone.
    home->toggleDisplaySource();
    EXPECT_EQ(column(shown, "api"), QStringList{"b"});
    EXPECT_EQ(column(shown, "name"), QStringList{"名b"});
    EXPECT_EQ(reset.count(), 0);
}

TEST(HomeModels, TheCurrentSourceIsMarkedAndFound) {
    TestEnv env;
    auto *home = getOrPutController<HomeController>();
    // Both sources share an instance, but only "s" has a remark; "t" checks that a script source
    // without a remark falls back to its address.
    VideoHostSource script = source("s");
    script.instance = "demo";
    script.remark = "脚本说明";
    VideoHostSource bare = source("t");
    bare.instance = "demo";
    home->setSources({source("a"), script, bare, source("c")});
    home->saveSources();
    SourceListModel *shown = home->displaySourcesModel();
    QAbstractItemModelTester tester(shown, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(column(shown, "detail"), (QStringList{"a", "脚本说明", "t", "c"}))
        << "a script source shows its remark, others (and one without a remark) their address";

    struct Case {
        int choose;
        QString currentRows; // "true"/"false" per row
        int currentIndex;
    };
    // Each case picks a displayed row and expects only that row marked, so the order 3, 0, 1 also
    // proves the previous mark is cleared.
    const Case cases[] = {{3, "false,false,false,true", 3}, {0, "true,false,false,false", 0}, {1, "false,true,false,false", 1}};
    for (const Case &k : cases) {
        home->chooseSource(k.choose);
        EXPECT_EQ(column(shown, "current").join(','), k.currentRows) << k.choose;
        EXPECT_EQ(shown->currentIndex(), k.currentIndex);
    }
    // The current source "s" is not in the new list, so no displayed row matches it.
    home->setSources({source("a"), source("c")});
    home->saveSources();
    EXPECT_EQ(shown->currentIndex(), -1) << "the current source is no longer displayed";
}

TEST(HomeModels, TabsFollowTheSettings) {
    TestEnv env;
    auto *home = getOrPutController<HomeController>();
    HomeTabModel *tabs = home->tabs();
    QAbstractItemModelTester tester(tabs, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy reset(tabs, &QAbstractItemModel::modelReset);
    struct Case {
        bool mainSource, showTV;
        QStringList labels, screens;
    };
    const Case cases[] = {
        {true, true, {"电影", "收藏", "TV", "下载", "设置"}, {"ClassMainView", "FavoriteListView", "LiveView", "DownLoadView", "SettingView"}},
        {true, false, {"电影", "收藏", "下载", "设置"}, {"ClassMainView", "FavoriteListView", "DownLoadView", "SettingView"}},
        {false, false, {"电影", "收藏", "下载", "设置"}, {"SearchMainView", "FavoriteListView", "DownLoadView", "SettingView"}},
        {false, true, {"电影", "收藏", "TV", "下载", "设置"}, {"SearchMainView", "FavoriteListView", "LiveView", "DownLoadView", "SettingView"}},
    };
    for (const Case &k : cases) {
        // Designated initializers leave every other setting at its default; isMainSource picks
        // ClassMainView or SearchMainView for the first tab, and isShowTV adds the TV tab at row
        // 2.
        SettingController::updateSetting({.isMainSource = k.mainSource, .isShowTV = k.showTV});
        EXPECT_EQ(column(tabs, "label"), k.labels) << k.mainSource << k.showTV;
        EXPECT_EQ(column(tabs, "screen"), k.screens);
    }
    // Checked after the last case, which shows TV, so all five tabs are present.
    EXPECT_EQ(column(tabs, "icon"), (QStringList{"play_circle_filled", "favorite", "live_tv", "file_download", "settings"}));
    EXPECT_EQ(column(tabs, "iconOff"), (QStringList{"play_circle_outline", "favorite_border", "tv", "file_download", "settings"}));
    EXPECT_EQ(reset.count(), 0);
}

TEST(HomeModels, CardSourceNameFollowsTheDisplayedSources) {
    TestEnv env;
    auto *home = getOrPutController<HomeController>();
    // "b" appears twice and the later entry's name is expected, while the hidden "h" is not
    // searched and falls back to 未知源 like an unknown or empty api.
    home->setSources({source("a", "甲"), source("b", "乙"), source("b", "乙二"), source("h", "隐", false)});
    home->saveSources();
    struct Case {
        QString api, name;
    };
    const Case cases[] = {{"a", "甲"}, {"b", "乙二"}, {"h", "未知源"}, {"nope", "未知源"}, {"", "未知源"}};
    for (const Case &k : cases) EXPECT_EQ(VideoSourceName::nameFor(k.api), k.name) << k.api.toStdString();

    // A lookup object that follows its api as the saved list changes.
    VideoSourceName lookup;
    QSignalSpy changed(&lookup, &VideoSourceName::nameChanged);
    lookup.setApi("a");
    EXPECT_EQ(lookup.name(), "甲");
    // A name of one space is kept as it is, not replaced by the fallback.
    home->setSources({source("a", " "), source("b", "乙")});
    home->saveSources();
    EXPECT_EQ(lookup.name(), " ");
    VideoHostSource unnamed;
    unnamed.api = "a";
    home->setSources({unnamed});
    home->saveSources();
    EXPECT_EQ(lookup.name(), "未知源") << "a source without a name";
    // One signal per change of name: 甲, then " ", then 未知源.
    EXPECT_EQ(changed.count(), 3);
}

TEST(HomeModels, WelcomeCountdownRunsOnItsStepAndClosesTheSheet) {
    TestEnv env;
    HomeController::setWelcomeTickInterval(5);
    auto *home = getOrPutController<HomeController>();
    QList<int> seen;
    // Records every countdown value as it is emitted.
    QObject::connect(home, &HomeController::welcomeCountdownChanged, [&] { seen << home->welcomeCountdown(); });
    ASSERT_TRUE(home->showWelcome());
    EXPECT_EQ(FStrorage::settingBox().get("welcome"), json::str(QCoreApplication::applicationVersion()));
    ASSERT_TRUE(waitUntil([&] { return home->welcomeCountdown() == 0; }, 3000));
    // Seven emissions counting down from 6 to 0.
    EXPECT_EQ(seen, (QList<int>{6, 5, 4, 3, 2, 1, 0}));
    const auto &history = Toast::instance()->history();
    ASSERT_FALSE(history.isEmpty());
    // The last toast record is a dismiss tagged "welcome", which closes the sheet.
    EXPECT_EQ(history.last().kind, "dismiss");
    EXPECT_EQ(history.last().tag, "welcome");
    EXPECT_FALSE(home->showWelcome()) << "once per version";
    HomeController::setWelcomeTickInterval(1000);
}
