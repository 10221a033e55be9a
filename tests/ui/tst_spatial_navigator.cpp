// The window-wide focus navigation inside a popup: Qt Quick Controls popups accept every key that
// reaches them, yet arrows must still move the focus and Return activate the focused control,
// while keys a control takes stay with it.

#include "support/test_env.h"
#include "support/ui_support.h"

#include "ui/navigation/spatial_navigator.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>

namespace {
// A window of the given size with the key navigator installed, shown.
class SpatialNavigatorTest : public ::testing::Test {
protected:
    void open(QSize size) {
        engine.addImportPath("qrc:/");
        window.resize(size);
        SpatialNavigator::install(&window);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    TestEnv env;
    QQmlEngine engine;
    QQuickWindow window;
};
} // namespace

TEST_F(SpatialNavigatorTest, ArrowsAndReturnWorkInsideAPopup) {
    ASSERT_NO_FATAL_FAILURE(open(QSize(600, 400)));

    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import QtQuick.Controls
        import Mivo
        Item {
            id: host
            property int leftTaps: 0
            property int rightTaps: 0
            property int upTaken: 0
            Popup {
                objectName: "popup"
                width: 400; height: 200
                modal: true
                contentItem: Row {
                    spacing: 40
                    FText { objectName: "leftButton"; text: "左"; padding: 8; focusable: true; onTapped: host.leftTaps++ }
                    FText { objectName: "rightButton"; text: "右"; padding: 8; focusable: true; onTapped: host.rightTaps++
                            Keys.onUpPressed: host.upTaken++ }
                }
            }
        })", QUrl("qrc:/popup_test.qml"));
    ASSERT_FALSE(component.isError()) << component.errorString().toStdString();
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root);
    auto *item = qobject_cast<QQuickItem *>(root.get());
    item->setParentItem(window.contentItem());
    QObject *popup = root->findChild<QObject *>("popup");
    QMetaObject::invokeMethod(popup, "open");
    ASSERT_TRUE(waitUntil([&] { return popup->property("opened").toBool(); }));
    ui::find(&window, "leftButton")->forceActiveFocus();

    ui::key(&window, Qt::Key_Right);
    EXPECT_EQ(ui::focusName(&window).toStdString(), "rightButton");
    ui::key(&window, Qt::Key_Return);
    EXPECT_EQ(root->property("rightTaps").toInt(), 1);
    ui::key(&window, Qt::Key_Up); // taken by the control: no move
    EXPECT_EQ(root->property("upTaken").toInt(), 1);
    EXPECT_EQ(ui::focusName(&window).toStdString(), "rightButton");
    ui::key(&window, Qt::Key_Left);
    EXPECT_EQ(ui::focusName(&window).toStdString(), "leftButton");
    ui::key(&window, Qt::Key_Enter);
    EXPECT_EQ(root->property("leftTaps").toInt(), 1);
}

// A scrolling grid over a bar: Down on the last row in sight goes on to the next row (scrolled into
// view), never to the bar below the grid, and reaches the bar only from the grid's last row; Up
// from the first row in sight scrolls back the same way.
TEST_F(SpatialNavigatorTest, ArrowsStayInAScrollingViewWhileItHasAnItemInLine) {
    ASSERT_NO_FATAL_FAILURE(open(QSize(400, 400)));
    QQuickItem *root = ui::createItem(engine, &window, R"(
        import QtQuick
        import Mivo
        Column {
            GridView {
                objectName: "grid"
                width: 400; height: 300
                clip: true
                cellWidth: 100; cellHeight: 100
                cacheBuffer: 400
                keyNavigationEnabled: false
                model: 24
                delegate: FText { objectName: "cell_" + index; width: 90; height: 90; text: index; focusable: true }
            }
            Row {
                FText { objectName: "bar_0"; width: 200; height: 90; text: "首页"; focusable: true }
                FText { objectName: "bar_1"; width: 200; height: 90; text: "我的"; focusable: true }
            }
        })");
    ASSERT_TRUE(root);
    QQuickItem *grid = ui::find(&window, "grid");
    ASSERT_TRUE(waitUntil([&] { return ui::find(&window, "cell_13"); })) << "the row below the view is built ahead";
    ui::find(&window, "cell_9")->forceActiveFocus(); // third row: the last one in sight
    ASSERT_EQ(ui::focusName(&window).toStdString(), "cell_9");
    for (int row = 3; row < 6; ++row) {
        ui::key(&window, Qt::Key_Down);
        ASSERT_EQ(ui::focusName(&window).toStdString(), QStringLiteral("cell_%1").arg(row * 4 + 1).toStdString());
        EXPECT_GE(grid->property("contentY").toReal(), row * 100.0 + 90 - 300) << "scrolled the row into view";
    }
    ui::key(&window, Qt::Key_Down);
    EXPECT_EQ(ui::focusName(&window).toStdString(), "bar_0");
    ui::key(&window, Qt::Key_Up);
    EXPECT_EQ(ui::focusName(&window).toStdString(), "cell_20") << "the bar's first cell in line";
    for (int row = 4; row >= 0; --row) {
        ui::key(&window, Qt::Key_Up);
        ASSERT_EQ(ui::focusName(&window).toStdString(), QStringLiteral("cell_%1").arg(row * 4).toStdString());
    }
    EXPECT_LE(grid->property("contentY").toReal(), 8.0);
}

TEST_F(SpatialNavigatorTest, ArrowsStayOnTheScreenSlidingInAboveAStack) {
    ASSERT_NO_FATAL_FAILURE(open(QSize(400, 300)));
    QQuickItem *root = ui::createItem(engine, &window, R"(
        import QtQuick
        import QtQuick.Controls
        import Mivo
        StackView {
            width: 400; height: 300
            initialItem: Item {
                FText { objectName: "below_top"; x: 0; y: 0; width: 380; height: 40; text: "下层"; focusable: true }
            }
            property Component next: Item {
                FText { objectName: "top_button"; x: 340; y: 0; width: 40; height: 40; text: "上"; focusable: true }
                FText { objectName: "top_page"; x: 0; y: 60; width: 400; height: 200; text: "页"; focusable: true }
            }
            pushEnter: Transition { XAnimator { from: 400; to: 0; duration: 60000 } }
            pushExit: Transition { XAnimator { from: 0; to: -400; duration: 60000 } }
            function pushNext() { push(next) }
        })");
    ASSERT_TRUE(root);
    QMetaObject::invokeMethod(root, "pushNext");
    ASSERT_TRUE(waitUntil([&] { return ui::find(&window, "top_page"); }));
    ASSERT_TRUE(root->property("busy").toBool()) << "still sliding in";
    ui::find(&window, "top_page")->forceActiveFocus();
    // Up from the page: the screen leaving (its button nearer above) is not a place to go.
    ui::key(&window, Qt::Key_Up);
    EXPECT_EQ(ui::focusName(&window).toStdString(), "top_button");
}
