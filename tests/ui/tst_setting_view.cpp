// The settings page driven with the keys against the demo site and the real store: the items in
// order with the switches following the setting, the TV switch keeping the page in view, the
// main-source switch rebuilding the category and search homes, clearing real cached images, the
// update check's dialog and toasts for each manifest, and the feedback item. MIVO_SHOT_DIR=dir
// saves screenshots (MIVO_UI_SIZE=420x860 for the phone size).

#include "support/app_window.h"
#include "support/demo_site.h"
#include "support/test_env.h"
#include "support/ui_support.h"

#include "core/net/image_cache.h"
#include "core/runtime/controller_registry.h"
#include "core/runtime/deployment.h"
#include "core/runtime/router.h"
#include "core/runtime/toast.h"
#include "core/store/f_strorage.h"
#include "features/class_main/class_list_controller.h"
#include "features/class_main/class_main_controller.h"
#include "features/home/home_controller.h"
#include "features/search/search_main_controller.h"
#include "features/setting/external_url.h"
#include "features/setting/setting_box.h"
#include "features/setting/setting_controller.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

namespace {

// Fixture for the settings page: each test gets a fresh environment, engine and window, and
// `opened` collects every address handed to the external opener so tests can check what would have
// been opened.
class SettingView : public ::testing::Test {
protected:
    void SetUp() override {
        // The demo site is made the deployment before the test environment is built; TearDown does
        // it again to undo the manifest address the update test sets per case.
        DemoSite::shared().useAsDeployment();
        env = std::make_unique<TestEnv>();
        ui::skipWelcome();
        // Clearing the toast history lets tests read `history().last()` and see only toasts raised
        // during this test.
        Toast::instance()->clearHistory();
        // The opener is replaced so links are recorded rather than opened; returning true reports
        // success. The lambda captures the fixture, so TearDown resets the opener to empty before
        // the fixture goes away.
        ExternalUrl::setOpener([this](const QUrl &url) {
            opened << url.toString();
            return true;
        });
    }
    void TearDown() override {
        // The engine, and with it the window, goes first; the router's stack and the test
        // environment are cleared after.
        engine.reset();
        Router::instance()->clear();
        env.reset();
        ExternalUrl::setOpener({});
        DemoSite::shared().useAsDeployment();
    }
    // Starts the client and opens the settings tab from the bottom bar with Return.
    void start() {
        engine = std::make_unique<QQmlApplicationEngine>();
        window = ui::openApp(*engine);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(ui::waitShown(window, "classMainView"));
        QQuickItem *tab = ui::find(window, "tab_设置");
        ASSERT_TRUE(tab);
        // The tab gets the focus directly and Return activates it, the same way a remote would.
        tab->forceActiveFocus();
        ui::key(window, Qt::Key_Return);
        ASSERT_TRUE(ui::waitShown(window, "settingView"));
        // Up from the bottom bar enters the page.
        ui::key(window, Qt::Key_Up);
        // Up from the bottom bar must land on one of the page's items, or every later `reach`
        // starts from the wrong place.
        ASSERT_TRUE(focus().startsWith("settingItem_")) << focus().toStdString();
    }
    QString focus() { return ui::focusName(window); }
    // Presses Up or Down until the item named `name` has the focus.
    bool reach(const QString &name) {
        // Presses Up up to 14 times, then Down up to 14 times, stopping as soon as `name` has the
        // focus. With ten items, 14 presses are enough to reach either end. Example: from
        // checkUpdate (tenth) to isFilterAd (third), the Up pass stops after 7 presses.
        for (int key : {Qt::Key_Up, Qt::Key_Down})
            for (int i = 0; i < 14 && focus() != name; ++i) ui::key(window, key);
        return focus() == name;
    }
    void press(const QString &item) {
        ASSERT_TRUE(reach(item)) << item.toStdString() << " focus at " << focus().toStdString();
        ui::key(window, Qt::Key_Return);
    }
    QString text(const QString &name) {
        QQuickItem *i = ui::find(window, name);
        return i ? i->property("text").toString() : QString();
    }
    // Returns false when the item has no switch part as well as when the switch is off.
    bool switchOn(const QString &setting) {
        QQuickItem *i = ui::find(window, "settingItem_" + setting + "_switch");
        return i && i->property("checked").toBool();
    }
    int pageIndex() { return ui::find(window, "homePages")->property("currentIndex").toInt(); }
    const SetModel &setModel() { return getOrPutController<SettingController>()->setModel(); }
    void shot(const QString &name) { ui::shotIfAsked(window, name, 400); }
    // Waits until a shown toast of either kind, the bottom one or the centred one, carries exactly
    // `message`.
    bool toastShown(const QString &message) {
        return waitUntil([&] {
            for (const char *kind : {"toastItem", "centerToastItem"})
                for (QQuickItem *t : ui::findAll(window, kind))
                    if (t->property("message").toString() == message && ui::shown(t)) return true;
            return false;
        });
    }

    std::unique_ptr<TestEnv> env;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;
    QStringList opened;
};

TEST_F(SettingView, ItemsInOrderAndSwitchesShowTheSetting) {
    start();
    shot("setting_page");
    // Items top to bottom.
    QList<QQuickItem *> items = ui::findAll(window, "settingItem_");
    // Keeps names with a single underscore, which drops parts such as settingItem_ipv6_title or
    // settingItem_isFilterAd_switch and leaves one entry per item.
    items.erase(std::remove_if(items.begin(), items.end(), [](QQuickItem *i) { return i->objectName().count('_') != 1; }), items.end());
    // Sorting by scene y gives the order on screen, not the order the items were found in.
    std::sort(items.begin(), items.end(), [](QQuickItem *a, QQuickItem *b) { return a->mapToScene({0, 0}).y() < b->mapToScene({0, 0}).y(); });
    QStringList order;
    // mid(12) strips the 12 characters of "settingItem_".
    for (QQuickItem *i : items) order << i->objectName().mid(12);
    EXPECT_EQ(order, (QStringList{"videoSources", "liveSources", "isFilterAd", "isMainSource", "isSaveBrowserHistory", "isShowTV", "ipv6",
                                  "imageCache", "feedback", "checkUpdate"}));
    EXPECT_EQ(text("settingWarning"), "播放源收集于网络，视频内 字幕、音频、画面 等广告不可信 !!!");
    EXPECT_LT(ui::find(window, "settingWarning")->mapToScene({0, 0}).y(), items.first()->mapToScene({0, 0}).y());
    EXPECT_EQ(text("settingItem_ipv6_title"), "IPV6 测试  " + DemoSite::shared().url("/ipv6"));
    EXPECT_EQ(text("settingItem_feedback_title"), "意见反馈 " + DemoSite::shared().url("/feedback"));
    // The title shows the cache size as the controller formats it, so the test compares with the
    // same formatting of the current size.
    EXPECT_EQ(text("settingItem_imageCache_title"), "清除图片缓存:" + SettingController::formatCacheSize(ImageCache::size()));
    EXPECT_EQ(text("settingVersion"), "版本号:1.0.0");

    // The switches follow the setting however it changes...
    const QStringList keys{"isFilterAd", "isMainSource", "isSaveBrowserHistory", "isShowTV"};
    for (const QString &k : keys) EXPECT_TRUE(switchOn(k)) << k.toStdString();
    // The setting changes through the controller, not the page; only the two named fields are
    // given here.
    SettingController::updateSetting({.isFilterAd = false, .isSaveBrowserHistory = false});
    EXPECT_FALSE(switchOn("isFilterAd"));
    EXPECT_FALSE(switchOn("isSaveBrowserHistory"));
    // ...and Return on a switch item turns its setting over.
    press("settingItem_isFilterAd");
    EXPECT_TRUE(setModel().isFilterAd);
    EXPECT_TRUE(switchOn("isFilterAd"));
    press("settingItem_isSaveBrowserHistory");
    EXPECT_TRUE(setModel().isSaveBrowserHistory);
    // A second Return on the same item, which still has the focus, turns the setting back.
    ui::key(window, Qt::Key_Return);
    EXPECT_FALSE(setModel().isSaveBrowserHistory);
    EXPECT_FALSE(switchOn("isSaveBrowserHistory"));
    // Written to the box.
    EXPECT_FALSE(FStrorage::settingBox().get("setMoel")->at("isSaveBrowserHistory").get<bool>());
}

TEST_F(SettingView, TvSwitchKeepsTheSettingsPageInView) {
    start();
    // QPointer turns null if the page is deleted, so `shown(page)` also proves the page was not
    // rebuilt.
    QPointer<QQuickItem> page = ui::find(window, "settingView");
    HomeController *home = getOrPutController<HomeController>();
    // With the TV tab shown, settings is the fifth tab; turning TV off drops a tab, so settings
    // moves to index 3 and must stay the same page object with the focus kept on the switch.
    ASSERT_EQ(home->tabIndex(), 4);
    press("settingItem_isShowTV");
    EXPECT_FALSE(setModel().isShowTV);
    EXPECT_EQ(home->tabs()->count(), 4);
    EXPECT_EQ(home->tabIndex(), 3);
    EXPECT_EQ(pageIndex(), 3);
    EXPECT_TRUE(waitUntil([&] { return ui::shown(page); })) << "the same settings page stays";
    EXPECT_EQ(focus(), "settingItem_isShowTV");
    EXPECT_FALSE(switchOn("isShowTV"));
    shot("setting_tv_off");
    ui::key(window, Qt::Key_Return);
    EXPECT_TRUE(setModel().isShowTV);
    EXPECT_EQ(home->tabs()->count(), 5);
    EXPECT_EQ(home->tabIndex(), 4);
    EXPECT_EQ(pageIndex(), 4);
    EXPECT_TRUE(waitUntil([&] { return ui::shown(page); }));
    EXPECT_EQ(focus(), "settingItem_isShowTV");
}

TEST_F(SettingView, MainSourceSwitchRebuildsTheCategoryAndSearchHomes) {
    start();
    ControllerRegistry &registry = ControllerRegistry::instance();
    // Waits for the category home to register and load its class list, so there is a first type id
    // to look up.
    ASSERT_TRUE(waitUntil([&] { return registry.isRegistered<ClassMainController>() && !registry.find<ClassMainController>()->showClassList().isEmpty(); }));
    QPointer<ClassMainController> classMain = registry.find<ClassMainController>();
    const QString typeId = classMain->showClassList().first().type_id;
    ASSERT_TRUE(waitUntil([&] { return registry.isRegistered<ClassListController>(typeId); }));
    // List controllers are registered per type id; the one for the first category is held to check
    // it is deleted.
    QPointer<ClassListController> list = registry.find<ClassListController>(typeId);
    QPointer<SearchMainController> search = getOrPutController<SearchMainController>();

    press("settingItem_isMainSource");
    EXPECT_FALSE(setModel().isMainSource);
    EXPECT_FALSE(switchOn("isMainSource"));
    // The three QPointers turn null once the old controllers are deleted by the switch.
    ASSERT_TRUE(waitUntil([&] { return !classMain && !list && !search; })) << "the old controllers are deleted";
    // With the main source off, the first tab's screen becomes the search home.
    EXPECT_EQ(getOrPutController<HomeController>()->tabs()->data(getOrPutController<HomeController>()->tabs()->index(0), HomeTabModel::ScreenRole),
              "SearchMainView");
    EXPECT_TRUE(ui::shown(ui::find(window, "settingView")));
    ASSERT_TRUE(waitUntil([&] { return registry.isRegistered<SearchMainController>(); })) << "the search home is built again";

    QPointer<SearchMainController> search2 = registry.find<SearchMainController>();
    // The focus is still on the isMainSource item, so Return turns the setting back on.
    ui::key(window, Qt::Key_Return);
    EXPECT_TRUE(setModel().isMainSource);
    // The search home built while the setting was off is deleted again and the category home is
    // registered in its place.
    ASSERT_TRUE(waitUntil([&] { return !search2 && registry.isRegistered<ClassMainController>(); }));
    EXPECT_NE(registry.find<ClassMainController>(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return !registry.find<ClassMainController>()->showClassList().isEmpty(); })) << "the category home loads again";
}

TEST_F(SettingView, ClearingTheImageCacheRemovesRealCachedImages) {
    start();
    // Images loaded through the client's engine go through the image cache on disk (new
    // addresses: an image loaded by an earlier test in this process is served from memory).
    const auto loadImage = [&](const QString &name) -> QObject * {
        // Component and image are parented to the engine, so both go with it in TearDown.
        auto *c = new QQmlComponent(engine.get(), engine.get());
        c->setData(QStringLiteral("import QtQuick\nImage { source: \"%1\" }").arg(DemoSite::shared().url("/img/" + name)).toUtf8(), {});
        QObject *item = c->create();
        EXPECT_TRUE(item) << c->errorString().toStdString();
        if (item) item->setParent(engine.get());
        return item;
    };
    // Both loads are over before the clear, so neither lands in the cache after it.
    const QList<QObject *> images{loadImage("poster1.jpg?before-clear"), loadImage("poster2.jpg?before-clear")};
    ASSERT_TRUE(waitUntil(
        [&] {
            // Status 1 is Image.Ready: both images finished loading before the clear.
            return std::all_of(images.begin(), images.end(), [](QObject *i) { return i && i->property("status").toInt() == 1; });
        },
        15000));
    // The cache size must pass 2000 before the page is reopened, so the two images are known to be
    // on disk.
    ASSERT_TRUE(waitUntil([] { return ImageCache::size() > 2000; }, 15000));
    // The page reads the size again when it shows.
    QQuickItem *home = ui::find(window, "tab_电影");
    home->forceActiveFocus();
    ui::key(window, Qt::Key_Return);
    ASSERT_TRUE(ui::waitShown(window, "classMainView"));
    ui::find(window, "tab_设置")->forceActiveFocus();
    ui::key(window, Qt::Key_Return);
    // Up enters the page again, as in start().
    ui::key(window, Qt::Key_Up);
    const qint64 before = ImageCache::size();
    ASSERT_GT(before, 0);
    EXPECT_EQ(text("settingItem_imageCache_title"), "清除图片缓存:" + SettingController::formatCacheSize(before));
    press("settingItem_imageCache");
    EXPECT_TRUE(toastShown("清除成功"));
    EXPECT_EQ(ImageCache::size(), 0);
    // After the clear the title shows the formatted size of zero.
    EXPECT_EQ(text("settingItem_imageCache_title"), "清除图片缓存:0.0 MB");
    // The cache keeps working: a new image is cached again.
    loadImage("poster3.jpg?after-clear");
    EXPECT_TRUE(waitUntil([] { return ImageCache::size() > 0; }));
}

TEST_F(SettingView, UpdateCheckShowsTheDialogOrAToastForEachManifest) {
    start();
    const QString download = DemoSite::shared().url("/update/download");
    struct Case {
        QString file;
        QString dialog; // the dialog's title, or
        QString toast;  // the toast
        int button;     // pressed in the dialog: 0 取消, 1 去更新
        QStringList opened;
    };
    // A non-empty `dialog` means the check must open the dialog; otherwise only `toast` is
    // expected. Button 1 on manifest.json opens the download address, while on local-apk.json it
    // opens nothing.
    const QList<Case> cases{
        {"manifest.json", "检测到最新版本 1.0.1", "", 1, {download}},
        {"manifest.json", "检测到最新版本 1.0.1", "", 0, {}},
        {"local-apk.json", "检测到最新版本 9.0.0", "", 1, {}},
        {"same.json", "", "已是最新版本~", 0, {}},
        {"bad.json", "", "已是最新版本~", 0, {}},
        {"notjson.json", "", "检查更新失败~", 0, {}},
        {"noversion.json", "", "检查更新失败~", 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file.toStdString() + " " + c.dialog.toStdString());
        opened.clear();
        // Each case points the deployment's manifest address at a different file of the demo site.
        Deployment d = Deployment::current();
        d.updateManifestUrl = DemoSite::shared().url("/update/" + c.file);
        Deployment::setCurrent(d);
        auto *settings = getOrPutController<SettingController>();
        // The spy exists before the press, so a check that finishes quickly is still counted.
        QSignalSpy finished(settings, &SettingController::updateCheckFinished);
        press("settingItem_checkUpdate");
        if (!c.dialog.isEmpty()) {
            ASSERT_TRUE(ui::waitPopupOpened(window, "alertDialog"));
            EXPECT_FALSE(Toast::instance()->hudShown());
            // The dialog's title is also recorded in the toast history, and no busy indicator is
            // left up.
            EXPECT_EQ(Toast::instance()->history().last().text, c.dialog);
            if (c.file == "manifest.json" && c.button == 1) shot("update_dialog");
            // Into the dialog's buttons with the arrows, then Return.
            for (int i = 0; i < 4 && focus() != "alertButton" + QString::number(c.button); ++i) ui::key(window, Qt::Key_Down);
            ASSERT_EQ(focus(), "alertButton" + QString::number(c.button));
            ui::key(window, Qt::Key_Return);
        } else {
            // The signal may already have fired before `wait` starts, so the count is checked
            // first.
            ASSERT_TRUE(finished.count() > 0 || finished.wait(10000));
            EXPECT_EQ(Toast::instance()->history().last().text, c.toast);
            ASSERT_TRUE(toastShown(c.toast));
            EXPECT_FALSE(Toast::instance()->hudShown());
            if (c.file == "same.json") shot("update_latest_toast");
        }
        // After a dialog button, the check must still report that it finished.
        ASSERT_TRUE(finished.count() > 0 || finished.wait(10000));
        EXPECT_FALSE(ui::shown(ui::find(window, "hud")));
        // Compared whole: 取消 and the toast cases must open nothing at all.
        EXPECT_EQ(opened, c.opened);
        // The focus comes back to the page.
        ASSERT_TRUE(waitUntil([&] { return focus().startsWith("settingItem_") || focus() == "settingView"; })) << focus().toStdString();
    }
}

TEST_F(SettingView, FeedbackCopiesAndOpensTheAddress) {
    start();
    // The feedback item both copies the address to the clipboard and hands it to the opener.
    press("settingItem_feedback");
    const QString address = DemoSite::shared().url("/feedback");
    EXPECT_TRUE(toastShown("复制成功"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), address);
    EXPECT_EQ(opened, QStringList{address});
}

TEST_F(SettingView, SourceItemsOpenTheirScreens) {
    start();
    press("settingItem_videoSources");
    ASSERT_TRUE(ui::waitShown(window, "videoSourcesView"));
    EXPECT_EQ(Router::instance()->currentRoute(), "/video-sources");
    // Pushing the source screen hides the settings page behind it.
    ASSERT_TRUE(waitUntil([&] { return !ui::shown(ui::find(window, "settingView")); }));
    ui::key(window, Qt::Key_Escape);
    ASSERT_TRUE(ui::waitShown(window, "settingView"));
    // Escape pops the screen; it must be destroyed and the focus must come back to the item that
    // opened it.
    ASSERT_TRUE(waitUntil([&] { return !ui::find(window, "videoSourcesView"); }));
    ASSERT_TRUE(waitUntil([&] { return focus() == "settingItem_videoSources"; })) << focus().toStdString();
    // Down from videoSources reaches liveSources, the next item, whose screen has its own route.
    ui::key(window, Qt::Key_Down);
    ui::key(window, Qt::Key_Return);
    EXPECT_EQ(Router::instance()->currentRoute(), "/live-source-settings");
}

} // namespace
