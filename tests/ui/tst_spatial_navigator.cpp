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

TEST(SpatialNavigatorTest, ArrowsAndReturnWorkInsideAPopup) {
    TestEnv env;
    QQmlEngine engine;
    engine.addImportPath("qrc:/");
    QQuickWindow window;
    window.resize(600, 400);
    SpatialNavigator::install(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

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
