// The remote-key tester under a window: it takes the keys without a tap, names each key with Qt's
// name and code (arrows included, which then do not move the focus), says "未知按键" only for a
// key Qt cannot name, adds the native scan code, shows the window size, and lets Escape leave.
// MIVO_SHOT_DIR=dir saves a screenshot after Up.

#include "support/app_window.h"
#include "support/demo_site.h"
#include "support/test_env.h"
#include "support/ui_support.h"

#include "core/runtime/router.h"
#include "core/store/f_strorage.h"
#include "features/setting/setting_box.h"
#include "features/setting_view/tv_key_board_listen_controller.h"

#include <QQmlApplicationEngine>
#include <QTest>

namespace {

class KeyTester : public ::testing::Test {
protected:
    void SetUp() override {
        DemoSite::shared().useAsDeployment();
        env = std::make_unique<TestEnv>();
        ui::skipWelcome();
        engine = std::make_unique<QQmlApplicationEngine>();
        window = ui::openApp(*engine);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(ui::waitShown(window, "classMainView"));
        Router::instance()->push(QStringLiteral("/t-v-key-board-listen"));
        ASSERT_TRUE(ui::waitShown(window, "tVKeyBoardListenView"));
        ASSERT_TRUE(waitUntil([&] { return ui::focusName(window) == QLatin1String("keyListener"); })) << ui::focusName(window).toStdString();
    }
    void TearDown() override {
        engine.reset();
        Router::instance()->clear();
        env.reset();
    }
    QString shownKey() { return ui::find(window, "currentKeyText")->property("text").toString(); }
    void send(int key, quint32 scanCode) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, scanCode, 0, 0);
        QCoreApplication::sendEvent(window, &press);
        // Sends press and release straight to the window with a chosen native scan code, which
        // ui::key cannot set; a scan code of 0 adds no "扫描码" part to the shown text, as every case
        // below relies on.
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, scanCode, 0, 0);
        QCoreApplication::sendEvent(window, &release);
    }

    std::unique_ptr<TestEnv> env;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;
};

// Initial texts first: the label holds only its prefix until a key arrives, and the size line is
// built from ui::windowSize with ".0" after each integer, so 1280 by 720 reads "1280.0 x 720.0".
TEST_F(KeyTester, NamesEachKeyAndKeepsTheFocus) {
    EXPECT_EQ(ui::find(window, "keyBoardListenTitle")->property("text").toString(), "遥控器按键检测");
    EXPECT_EQ(shownKey(), "当前按键 code 为：");
    const QSize size = ui::windowSize();
    EXPECT_EQ(ui::find(window, "screenSizeText")->property("text").toString(),
              QStringLiteral("如需为该按键添加功能，请联系我们进行反馈\n屏幕： %1.0 x %2.0").arg(size.width()).arg(size.height()));

    // The text is Qt's key name plus its code as eight hex digits, Qt::Key_Up being 0x01000013.
    ui::key(window, Qt::Key_Up);
    EXPECT_EQ(shownKey(), "当前按键 code 为：Up (0x01000013)");
    ui::shotIfAsked(window, "key_tester_up", 300);

    struct Case {
        int key;
        const char *text;
    };
    // The arrows and Return are here to prove they are swallowed: after each one the focus is
    // still on keyListener and no route has changed. Qt::Key_unknown and 0x0123abcd, a code Qt has
    // no name for, both give "未知按键" with no hex code.
    const Case cases[] = {
        {Qt::Key_Down, "Down (0x01000015)"},     {Qt::Key_Left, "Left (0x01000012)"},
        {Qt::Key_Right, "Right (0x01000014)"},   {Qt::Key_Return, "Return (0x01000004)"},
        {Qt::Key_Menu, "Menu (0x01000055)"},     {Qt::Key_MediaPlay, "MediaPlay (0x01000080)"},
        {Qt::Key_VolumeUp, "VolumeUp (0x01000072)"}, {Qt::Key_A, "A (0x00000041)"},
        {Qt::Key_unknown, "未知按键"},             {0x0123abcd, "未知按键"},
    };
    // Each case goes through send with scan code 0, so the expected text is the prefix plus the
    // name and code only.
    for (const Case &c : cases) {
        send(c.key, 0);
        EXPECT_EQ(shownKey(), QStringLiteral("当前按键 code 为：") + QString::fromUtf8(c.text)) << std::hex << c.key;
        EXPECT_EQ(ui::focusName(window), "keyListener") << "the key did not move the focus";
    }
    EXPECT_EQ(Router::instance()->currentRoute(), "/t-v-key-board-listen") << "Return activated nothing";

    // The platform's scan code comes with it.
    send(Qt::Key_Up, 111);
    EXPECT_EQ(shownKey(), "当前按键 code 为：Up (0x01000013) 扫描码 111");
    send(Qt::Key_unknown, 172);
    EXPECT_EQ(shownKey(), "当前按键 code 为：未知按键 扫描码 172");

    // The size text follows the resize asynchronously, hence the wait rather than a direct check.
    window->resize(1000, 700);
    EXPECT_TRUE(waitUntil([&] { return ui::find(window, "screenSizeText")->property("text").toString().endsWith("屏幕： 1000.0 x 700.0"); }));
}

// Escape pops the tester, and the fixture only ever pushed it over the main view, so the route
// returns to "/home".
TEST_F(KeyTester, EscapeLeaves) {
    ui::key(window, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([] { return Router::instance()->currentRoute() == QLatin1String("/home"); }));
}

// The static text helpers need no window: screenText keeps one decimal, so 411.5 stays "411.5"
// while 860 becomes "860.0", and keyText covers keys the remote sends that the window test does
// not, such as Back and Select.
TEST(KeyText, RealSizesAndNames) {
    EXPECT_EQ(TVKeyBoardListenController::screenText(1280, 720), "如需为该按键添加功能，请联系我们进行反馈\n屏幕： 1280.0 x 720.0");
    EXPECT_EQ(TVKeyBoardListenController::screenText(411.5, 860), "如需为该按键添加功能，请联系我们进行反馈\n屏幕： 411.5 x 860.0");
    EXPECT_EQ(TVKeyBoardListenController::keyText(Qt::Key_Back, 0), "Back (0x01000061)");
    EXPECT_EQ(TVKeyBoardListenController::keyText(Qt::Key_Select, 0), "Select (0x01010000)");
}

} // namespace
