// The favourites page against the demo site: the update pass's progress turning into the refresh
// button, the tabs by keyboard, selection mode with select all and delete, and the empty texts.
// MIVO_SHOT_DIR=dir saves screenshots.

#include "support/demo_site.h"
#include "support/test_env.h"
#include "support/ui_support.h"

#include "app/app_loader.h"
#include "catalogue/api.h"
#include "core/runtime/controller_registry.h"
#include "core/runtime/router.h"
#include "core/store/f_strorage.h"
#include "features/favorite_list/browser_history_controller.h"
#include "features/favorite_list/favorite_boxes.h"
#include "features/favorite_list/favorite_list_controller.h"
#include "features/home/home_controller.h"
#include "features/setting/setting_box.h"

#include <QQmlApplicationEngine>
#include <QTest>

namespace {

class FavoriteView : public ::testing::Test {
protected:
    void SetUp() override {
        DemoSite::shared().useAsDeployment();
        env = std::make_unique<TestEnv>();
        FStrorage::settingBox().put("welcome", json::str(QCoreApplication::applicationVersion()));
    }
    void TearDown() override {
        engine.reset();
        Router::instance()->clear();
        env.reset();
    }
    void shot(const QString &name) { ui::shotIfAsked(window, name, 300); }

    std::unique_ptr<TestEnv> env;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;
};

TEST_F(FavoriteView, ProgressTabsSelectionAndDelete) {
    // Two favourites and a visit, stored before the page opens.
    VideoHostSource a;
    a.name = QStringLiteral("演示影院");
    a.api = DemoSite::shared().url(QStringLiteral("/vod/a/api.php/provide/vod"));
    const auto page = QCoro::waitFor(API::getIndexData(a));
    ASSERT_TRUE(page && page->list.size() >= 2);
    {
        FavoriteListController seed(false);
        seed.readAll();
        for (int i = 0; i < 2; ++i) {
            VideoDetailModel v = page->list[i];
            v.host = a;
            seed.add(v);
        }
        BrowserHistoryController history;
        history.addHistory(page->list[0]);
    }

    engine = std::make_unique<QQmlApplicationEngine>();
    window = AppLoader::load(*engine);
    ASSERT_NE(window, nullptr);
    window->resize(1280, 720);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    getOrPutController<HomeController>()->setTabIndex(1);
    ASSERT_TRUE(ui::waitShown(window, "favoriteListView"));
    ASSERT_TRUE(ui::waitShown(window, "favoriteCard_1"));
    // The pass ends with the refresh button and the cards showing their update dates.
    ASSERT_TRUE(ui::waitShown(window, "updateButton"));
    auto *favorites = getOrPutController<FavoriteListController>();
    EXPECT_EQ(favorites->updateCount(), 2);
    shot("favorites");

    // Selection mode: select all ticks the box, delete empties the grid.
    ui::click(window, ui::find(window, "manageButton"));
    ASSERT_TRUE(ui::waitShown(window, "selectAll"));
    EXPECT_FALSE(ui::shown(ui::find(window, "updateButton")));
    ui::click(window, ui::find(window, "favoriteCard_0"));
    EXPECT_EQ(favorites->selectedCount(), 1);
    shot("favorites_selection");
    ui::click(window, ui::find(window, "selectAll"));
    EXPECT_TRUE(favorites->isSelectedAll());
    // The delete icon as a remote reaches it: focus and select.
    ui::find(window, "deleteSelected")->forceActiveFocus();
    ui::key(window, Qt::Key_Return);
    ASSERT_TRUE(ui::waitShown(window, "noFavorites"));
    EXPECT_EQ(FStrorage::favoriteBox().length(), 0);
    ui::click(window, ui::find(window, "manageButton"));

    // The history tab by keyboard: from the first tab, Right and Return.
    ui::find(window, "favoriteTab_0")->forceActiveFocus();
    ui::key(window, Qt::Key_Right);
    EXPECT_EQ(ui::focusName(window), QStringLiteral("favoriteTab_1"));
    ui::key(window, Qt::Key_Return);
    ASSERT_TRUE(ui::waitShown(window, "historyCard_0"));
    EXPECT_EQ(favorites->currentTab(), 1);
    shot("history");
}

} // namespace
