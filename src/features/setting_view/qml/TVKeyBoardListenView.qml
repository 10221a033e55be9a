import QtQuick
import QtQuick.Layouts
import QtQuick.Window
import MivoCore
import Mivo
import MivoSettingView

// The remote-key tester: every key that goes down shows Qt's name and code for it, with the
// window size, as material for a feedback report. Escape (a remote's back key) is shown and then
// leaves the screen as everywhere else.
FocusScope {
    id: root
    objectName: "tVKeyBoardListenView"
    readonly property var controller: SettingScreens.keyBoardListen()

    Rectangle { anchors.fill: parent; color: Theme.background }

    // The focus node the keys arrive at; it takes the focus as soon as the screen is ready.
    Item {
        id: listener
        objectName: "keyListener"
        anchors.fill: parent
        focus: true
        Keys.onPressed: event => {
            root.controller.keyDown(event.key, event.nativeScanCode)
            event.accepted = event.key !== Qt.Key_Escape && event.key !== Qt.Key_Back
        }
        Component.onCompleted: Qt.callLater(() => listener.forceActiveFocus())
        // A tap anywhere gives the focus back to the listener.
        TapHandler { onTapped: listener.forceActiveFocus() }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 56
            IconButton {
                objectName: "keyBoardListenBack"
                anchors.left: parent.left
                anchors.leftMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                icon: "arrow_back"
                focusable: false
                onTapped: Router.pop()
            }
            FText {
                objectName: "keyBoardListenTitle"
                anchors.centerIn: parent
                text: "遥控器按键检测"
                fontSize: 20
                fontWeight: Font.Bold
            }
        }
        Item { Layout.fillHeight: true }
        FText {
            Layout.fillWidth: true
            text: "请按下遥控器按键"
            fontSize: 16
            alignment: Text.AlignHCenter
        }
        FText {
            objectName: "currentKeyText"
            Layout.fillWidth: true
            Layout.topMargin: 16
            text: "当前按键 code 为：" + root.controller.currentKey
            fontSize: 24
            fontWeight: Font.Bold
            alignment: Text.AlignHCenter
        }
        FText {
            objectName: "screenSizeText"
            Layout.fillWidth: true
            Layout.topMargin: 16
            text: root.controller.screenText(root.Window.width, root.Window.height)
            fontSize: 14
            color: Theme.onSurfaceVariant
            alignment: Text.AlignHCenter
        }
        Item { Layout.fillHeight: true }
    }
}
