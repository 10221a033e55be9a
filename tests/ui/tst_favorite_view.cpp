// The favourites page against the demo site: the update pass's progress turning into the refresh
// button, the tabs by keyboard, selection mode with select all and delete, and the empty texts.
// MIVO_SHOT_DIR=dir saves screenshots.

#include "support/app_window.h"
#include "support/demo_site.h"
#include "support/test_env.h"
#include "support/ui_support.h"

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
        ui::skipWelcome();
    }
    void TearDown() override {
        engine.reset();
        Router::instance()->clear();
        env.reset();
    }
    void shot(const QString &name) { ui::shotIfAsked(window, name, 300); }
    // Presses `key` until the item named `name` has the focus (at most a few presses).
    bool reach(const char *name, int key) {
        for (int i = 0; i < 6 && ui::focusName(window) != QLatin1String(name); ++i) ui::key(window, key);
        return ui::focusName(window) == QLatin1String(name);
    }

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
        // The oldest favourite lives on the slow source: its check is still out after the others.
        VideoHostSource slow = a;
        slow.name = QStringLiteral("慢速源");
        slow.api = DemoSite::shared().url(QStringLiteral("/vod/slow/api.php/provide/vod"));
        for (int i = 2; i >= 0; --i) {
            VideoDetailModel v = page->list[i];
            v.host = i == 2 ? slow : a;
            seed.add(v);
        }
        BrowserHistoryController history;
        history.addHistory(page->list[0]);
    }

    engine = std::make_unique<QQmlApplicationEngine>();
    window = ui::openApp(*engine);
    ASSERT_NE(window, nullptr);
    getOrPutController<HomeController>()->setTabIndex(1);
    ASSERT_TRUE(ui::waitShown(window, "favoriteListView"));
    ASSERT_TRUE(ui::waitShown(window, "favoriteCard_2"));
    // While the slow source's check is out, the tool is a progress ring filled to the share
    // updated so far; the pass ends with the refresh button and the update dates on the cards.
    auto *favorites = getOrPutController<FavoriteListController>();
    ASSERT_TRUE(waitUntil([&] { return favorites->updateCount() == 2; }));
    QQuickItem *progress = ui::find(window, "updateProgress");
    ASSERT_TRUE(ui::shown(progress));
    EXPECT_FALSE(ui::shown(ui::find(window, "updateButton")));
    EXPECT_NEAR(progress->property("value").toDouble(), 2.0 / 3.0, 1e-9);
    shot("favorites_progress");
    ASSERT_TRUE(ui::waitShown(window, "updateButton", 6000));
    EXPECT_FALSE(ui::shown(progress));
    EXPECT_EQ(favorites->updateCount() + favorites->failCount(), 3);
    shot("favorites");

    // Selection mode with the remote only: from the tabs to "管理", down into the grid, select
    // toggles a card, up to select all, then delete.
    ui::find(window, "favoriteTab_0")->forceActiveFocus();
    ASSERT_TRUE(reach("manageButton", Qt::Key_Right));
    ui::key(window, Qt::Key_Return);
    ASSERT_TRUE(ui::waitShown(window, "selectAll"));
    EXPECT_FALSE(ui::shown(ui::find(window, "updateButton")));
    ui::key(window, Qt::Key_Down);
    ASSERT_TRUE(ui::focusName(window).startsWith(QStringLiteral("favoriteCard_"))) << ui::focusName(window).toStdString();
    ui::key(window, Qt::Key_Return);
    EXPECT_EQ(favorites->selectedCount(), 1);
    EXPECT_NE(Router::instance()->currentRoute(), QStringLiteral("/video-detail")) << "select in selection mode must not open the video";
    ui::key(window, Qt::Key_Return);
    EXPECT_EQ(favorites->selectedCount(), 0);
    ui::key(window, Qt::Key_Return);
    shot("favorites_selection");
    ui::key(window, Qt::Key_Up);
    EXPECT_EQ(ui::focusName(window), QStringLiteral("manageButton"));
    ui::key(window, Qt::Key_Left);
    ASSERT_EQ(ui::focusName(window), QStringLiteral("selectAll"));
    ui::key(window, Qt::Key_Return);
    EXPECT_TRUE(favorites->isSelectedAll());
    ui::key(window, Qt::Key_Return);
    EXPECT_EQ(favorites->selectedCount(), 0);
    ui::key(window, Qt::Key_Return);
    ui::key(window, Qt::Key_Left);
    ASSERT_EQ(ui::focusName(window), QStringLiteral("deleteSelected"));
    ui::key(window, Qt::Key_Return);
    ASSERT_TRUE(ui::waitShown(window, "noFavorites"));
    EXPECT_EQ(FStrorage::favoriteBox().length(), 0);
    // "取消" leaves selection mode; entering again starts with nothing selected.
    ASSERT_TRUE(reach("manageButton", Qt::Key_Right));
    ui::key(window, Qt::Key_Return);
    EXPECT_FALSE(favorites->isManage());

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
