// The application shell driven like a user would, against the demo site: the bottom tabs following
// the settings, the error page's retry, toasts, the choice dialog, and reaching a video of the
// second category with the arrow keys alone. MIVO_SHOT_DIR=dir saves screenshots of each state.

#include "support/app_window.h"
#include "support/demo_site.h"
#include "support/test_env.h"
#include "support/ui_support.h"

#include "catalogue/video_host_source.h"
#include "core/runtime/controller_registry.h"
#include "core/runtime/router.h"
#include "core/runtime/toast.h"
#include "core/store/f_strorage.h"
#include "features/class_main/class_main_controller.h"
#include "features/home/home_controller.h"
#include "features/setting/setting_box.h"
#include "features/setting/setting_controller.h"

#include <QCoroTask>
#include <QQmlApplicationEngine>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>

namespace {

// Drives the application shell of the demo-site deployment through its QML window with keys,
// clicks, pointer drags and direct controller calls, then checks both the scene and the
// controllers' state. SetUp prepares a fresh TestEnv and skips the welcome sheet, but the window
// opens only when a test calls start(), so a test can first change settings or storage and pick a
// window size. TearDown releases the engine before clearing the router and dropping the
// environment. Helpers look items up by object name, wait for them to be shown, and read the
// bottom tab labels back from those names.
class HomeView : public ::testing::Test {
protected:
    void SetUp() override {
        DemoSite::shared().useAsDeployment();
        env = std::make_unique<TestEnv>();
        ui::skipWelcome();
    }
    // An ASSERT here only leaves start itself, so each test still asserts on the first item it
    // waits for.
    void start(const QSize &size = {1280, 720}) {
        engine = std::make_unique<QQmlApplicationEngine>();
        window = ui::openApp(*engine, size);
        ASSERT_NE(window, nullptr);
    }
    // The QML engine goes first, then the router's routes, then the environment, so the next test
    // starts from an empty router and a new store.
    void TearDown() override {
        engine.reset();
        Router::instance()->clear();
        env.reset();
    }
    void shot(const QString &name) { ui::shotIfAsked(window, name, 300); }
    QQuickItem *waitFor(const QString &name, int ms = 8000) { return ui::waitShown(window, name, ms); }
    // Bottom tabs are named "tab_" plus an index or a label; character 4 is the first after the
    // prefix, so "tab_0" is skipped and "tab_电影" gives "电影", in findAll's order.
    QStringList tabLabels() {
        QStringList out;
        for (QQuickItem *t : ui::findAll(window, "tab_"))
            if (!t->objectName().at(4).isDigit()) out << t->objectName().mid(4);
        return out;
    }

    std::unique_ptr<TestEnv> env;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;
};

} // namespace

TEST_F(HomeView, TabsFollowTheSettingsLive) {
    start();
    ASSERT_TRUE(waitFor("classMainView"));
    EXPECT_EQ(tabLabels(), (QStringList{"电影", "收藏", "TV", "下载", "设置"}));
    // Hiding TV must drop its tab after a single pass of the event loop, without a timed wait.
    SettingController::updateSetting({.isShowTV = false});
    QCoreApplication::processEvents();
    EXPECT_EQ(tabLabels(), (QStringList{"电影", "收藏", "下载", "设置"}));
    // With isMainSource off the category home is removed and the first tab shows another page; the
    // wait covers the page swap.
    SettingController::updateSetting({.isMainSource = false});
    ASSERT_TRUE(waitUntil([&] { return !ui::find(window, "classMainView"); }));
    EXPECT_NE(ui::find(window, "page_电影"), nullptr) << "the first tab now holds the search home";
    SettingController::updateSetting({.isMainSource = true, .isShowTV = true});
    ASSERT_TRUE(waitFor("classMainView"));
    EXPECT_EQ(tabLabels(), (QStringList{"电影", "收藏", "TV", "下载", "设置"}));
}

TEST_F(HomeView, ErrorPageRetryShowsTheSpinnerAtOnce) {
    SettingController::updateSetting({.currentSource = VideoHostSource::defaultHostList()[4]}); // answers 403
    start();
    QQuickItem *retry = waitFor("retryButton");
    ASSERT_TRUE(retry);
    shot("error_page");
    // Tapped (the tap handler's action runs synchronously); checked before any event is processed.
    QMetaObject::invokeMethod(retry, "activate");
    // No event is processed between the tap and these checks, so the spinner must come from the
    // tap's own action, not from the request's answer.
    EXPECT_TRUE(ui::shown(ui::find(window, "loadingSpinner"))) << "before the request returns";
    EXPECT_FALSE(ui::shown(ui::find(window, "errorPage")));
    EXPECT_TRUE(waitFor("retryButton")) << "the refused source fails again";
}

TEST_F(HomeView, ToastsLastTheirTime) {
    start();
    Toast::instance()->clearHistory();
    Toast::showToast("");
    EXPECT_TRUE(Toast::instance()->history().isEmpty()) << "an empty message shows nothing";
    QElapsedTimer clock;
    clock.start();
    Toast::showTopToast("两秒半", 2.5);
    Toast::showToast("两秒");
    ASSERT_EQ(Toast::instance()->history().size(), 2);
    // The 2.5-second top toast is stored as 2500 ms; showToast without a duration is stored as
    // 2000 ms.
    EXPECT_EQ(Toast::instance()->history()[0].milliseconds, 2500);
    EXPECT_EQ(Toast::instance()->history()[1].milliseconds, 2000);
    ASSERT_TRUE(waitUntil([&] { return ui::findAll(window, "toastItem").size() == 2; }));
    for (QQuickItem *t : ui::findAll(window, "toastItem")) EXPECT_TRUE(ui::shown(t)) << "a toast is on screen " << t->isVisible() << " " << t->width() << "x" << t->height() << " " << t->property("alignment").toInt() << " parentvis " << t->parentItem()->isVisible() << " " << t->parentItem()->parentItem()->objectName().toStdString() << " " << t->parentItem()->parentItem()->isVisible();
    shot("toast");
    // The 2000 ms toast leaves first, dropping the count to one; the bounds below allow 10 ms of
    // slack under 2000 and 2500.
    ASSERT_TRUE(waitUntil([&] { return ui::findAll(window, "toastItem").size() == 1; }, 5000));
    const qint64 first = clock.elapsed();
    ASSERT_TRUE(waitUntil([&] { return ui::findAll(window, "toastItem").isEmpty(); }, 5000));
    const qint64 second = clock.elapsed();
    EXPECT_GE(first, 1990) << "the 2-second toast stayed its time";
    EXPECT_GE(second, 2490) << "the 2.5-second toast stayed its time";
    EXPECT_LT(first, second);
}

TEST_F(HomeView, ChoiceDialogResolvesToThePressedButton) {
    start();
    // The outer optional says whether the dialog has answered at all; the inner one holds the
    // pressed button's index, or nullopt when the dialog is dismissed.
    std::optional<std::optional<int>> result;
    const QStringList buttons{"取消", "去更新"};
    const QString title = "检测到最新版本 1.0.1";
    auto ask = [&]() -> QCoro::Task<void> { result = co_await Toast::showAlert(buttons, title); };
    // The coroutine runs detached from the test body, which then waits for the dialog's button to
    // appear.
    spawn(ask());
    QQuickItem *update = waitFor("alertButton1");
    ASSERT_TRUE(update);
    ASSERT_TRUE(ui::waitPopupOpened(window, "alertDialog")) << "the dialog's opening animation ends";
    shot("choice_dialog");
    ui::click(window, update);
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    // alertButton1 is "去更新", index 1 in buttons.
    EXPECT_EQ(*result, 1);

    result.reset();
    spawn(ask());
    ASSERT_TRUE(waitFor("alertButton0"));
    ASSERT_TRUE(ui::waitPopupOpened(window, "alertDialog"));
    ui::key(window, Qt::Key_Escape); // the back action
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    // Escape closes the dialog without a button, so the answer is an empty inner optional rather
    // than an index.
    EXPECT_EQ(*result, std::nullopt);
}

// From a fresh start, keyboard only: into the tab bar, over to the second category, down into its
// grid, and Return opens the video.
TEST_F(HomeView, ArrowKeysReachAVideoOfTheSecondCategory) {
    start();
    ASSERT_TRUE(waitFor("videoCard_0"));
    ui::key(window, Qt::Key_Down); // nothing focused yet: the first control
    EXPECT_EQ(ui::focusName(window), "sourceButton");
    ui::key(window, Qt::Key_Down);
    EXPECT_EQ(ui::focusName(window), "tab_0");
    ui::key(window, Qt::Key_Right);
    EXPECT_EQ(ui::focusName(window), "tab_1");
    QQuickItem *secondList = waitFor("classList_1");
    ASSERT_TRUE(secondList) << "the second category's list is shown";
    // Down is pressed only once the new list has drawn a card, so the focus lands inside the
    // second category and not in a list still loading.
    ASSERT_TRUE(waitUntil([&] { return ui::shown(ui::findIn(secondList, "videoCard_1")); })) << "its first page is drawn";
    ui::key(window, Qt::Key_Down);
    const QString card = ui::focusName(window);
    EXPECT_TRUE(card.startsWith("videoCard_")) << card.toStdString();
    QQuickItem *focused = window->activeFocusItem();
    bool inSecond = false;
    // Every ancestor of the focused item is checked; any one named classList_1 sets the flag.
    for (QQuickItem *p = focused; p; p = p->parentItem()) inSecond |= p->objectName() == "classList_1";
    EXPECT_TRUE(inSecond) << "the focused card belongs to the second category";
    ui::key(window, Qt::Key_Right);
    shot("keyboard_focus");
    ui::key(window, Qt::Key_Return);
    EXPECT_EQ(Router::instance()->currentRoute(), "/video-detail");
    ui::key(window, Qt::Key_Escape);
    EXPECT_EQ(Router::instance()->currentRoute(), "/home");
}

TEST_F(HomeView, PanelsAndNarrowWindow) {
    // A narrow portrait window, 420 by 860.
    start({420, 860});
    ASSERT_TRUE(waitFor("videoCard_0"));
    shot("category_home_420x860");
    ui::click(window, ui::find(window, "categoryButton"));
    ASSERT_TRUE(waitFor("categoryPanel"));
    ASSERT_TRUE(ui::waitPopupOpened(window, "present_")) << "the panel's slide-in ends";
    EXPECT_TRUE(ui::find(window, "shownChip_电影"));
    shot("category_panel");
    // Dragging a chip onto another puts it in that one's place.
    QQuickItem *dragged = ui::find(window, "shownChip_纪录片");
    QQuickItem *target = ui::find(window, "shownChip_电视剧");
    ASSERT_TRUE(dragged && target);
    // Both points are chip centres in scene coordinates; 20 moves 10 ms apart follow from + (to -
    // from) * i / 20, so i = 10 is the midpoint, giving a drag rather than a tap.
    const QPoint from = dragged->mapToScene(QPointF(dragged->width() / 2, dragged->height() / 2)).toPoint();
    const QPoint to = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    QTest::mousePress(window, Qt::LeftButton, {}, from);
    for (int i = 1; i <= 20; ++i) QTest::mouseMove(window, from + (to - from) * i / 20, 10);
    QTest::mouseRelease(window, Qt::LeftButton, {}, to, 10);
    auto *classMain = ControllerRegistry::instance().find<ClassMainController>();
    // Success is order only: 纪录片 now comes before 电视剧 in the controller's shown list.
    ASSERT_TRUE(waitUntil([&] { return classMain->showNameList().indexOf("纪录片") < classMain->showNameList().indexOf("电视剧"); }))
        << classMain->showNameList().join(',').toStdString();
    ui::click(window, ui::find(window, "shownChip_电影"));
    EXPECT_TRUE(waitFor("hiddenChip_电影")) << "a tapped chip moves to the hidden ones";
    ui::key(window, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !ui::shown(ui::find(window, "categoryPanel")); }));

    ui::click(window, ui::find(window, "sourceButton"));
    ASSERT_TRUE(waitFor("chooseSourceView"));
    ASSERT_TRUE(waitFor("sourceRow_2"));
    ASSERT_TRUE(ui::waitPopupOpened(window, "present_"));
    EXPECT_EQ(ui::focusName(window), "sourceRow_0") << "the current source's row has the focus";
    shot("source_picker");
    ui::click(window, ui::find(window, "sourceRow_2"));
    ASSERT_TRUE(waitUntil([&] { return !ui::shown(ui::find(window, "chooseSourceView")); }));
    // Row 2 stands for defaultHostList()[2]; picking it makes that host's api the current source
    // in the settings.
    EXPECT_EQ(getOrPutController<SettingController>()->setModel().currentSource.api, VideoHostSource::defaultHostList()[2].api);
}

// The countdown runs on an injected 40 ms step instead of real seconds; the sheet shows every
// value the controller counts through, then closes.
TEST_F(HomeView, WelcomeSheetOncePerVersion) {
    // A stored version other than the app's makes the sheet show; it is written before start so
    // the home controller reads it on opening.
    FStrorage::settingBox().put("welcome", "0.0.1");
    // Ticks of 40 ms instead of seconds; set back to 1000 below because the setter is static and
    // would carry into later tests.
    HomeController::setWelcomeTickInterval(40);
    start();
    QPointer<QQuickItem> text = waitFor("welcomeText");
    ASSERT_TRUE(text);
    auto *home = ControllerRegistry::instance().find<HomeController>();
    // Showing the sheet stores the running version, so the sheet stays away until the version
    // changes.
    EXPECT_EQ(FStrorage::settingBox().get("welcome"), json::str(QCoreApplication::applicationVersion()));
    QList<int> shown;
    // The text's first line carries one digit, the seconds left, captured as group 1.
    const QRegularExpression line("^\\*\\* 请勿相信任何广告，(\\d) 秒后自动关闭弹窗\\*\\*\n");
    ASSERT_TRUE(waitUntil([&] {
        // Returning true ends the wait: the text item was destroyed or the view hid. While shown,
        // each distinct digit is recorded, e.g. 5, 4, 3, and compared with the controller.
        if (!text || !ui::shown(ui::find(window, "welcomeView"))) return true;
        const auto m = line.match(text->property("text").toString());
        EXPECT_TRUE(m.hasMatch()) << text->property("text").toString().toStdString();
        const int n = m.captured(1).toInt();
        if (shown.isEmpty() || shown.last() != n) shown << n;
        EXPECT_EQ(n, home->welcomeCountdown()) << "the text follows the controller";
        return false;
    })) << "closes when the countdown ends";
    HomeController::setWelcomeTickInterval(1000);
    ASSERT_GE(shown.size(), 2) << "the sheet counts down live";
    // Each recorded value must be lower than the one before it: the sheet only counts down, never
    // repeats or jumps back.
    for (int i = 1; i < shown.size(); ++i) EXPECT_LT(shown[i], shown[i - 1]);
    EXPECT_EQ(home->welcomeCountdown(), 0);
}
