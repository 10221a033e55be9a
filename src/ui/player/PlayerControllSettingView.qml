import QtQuick
import QtQuick.Layouts
import MivoCore
import MivoPlayer
import Mivo

// The player settings panel (at the right edge over the player): the picture mode and the skip
// step, and the skip step's wheel of 0..300 seconds.
FocusScope {
    id: root
    objectName: "playerSettingView"
    property StreamPlayerAdapter adapter
    property string panelTag: "playerSettings"
    readonly property PlayerControllSetting setting: setting

    PlayerControllSetting { id: setting; adapter: root.adapter }

    Component.onCompleted: fitButton.forceActiveFocus()

    // The main page: two buttons side by side, wrapping.
    Flow {
        visible: setting.settingType === 0
        anchors.fill: parent
        anchors.margins: 16
        spacing: 8
        FText {
            id: fitButton
            objectName: "fitButton"
            text: "画面:" + setting.fitText
            padding: 10
            radius: 8
            backgroundColor: Theme.surfaceVariant
            focusable: true
            onTapped: setting.cycleFit()
        }
        FText {
            objectName: "fastForwardButton"
            text: "快进快退:" + setting.fastForwardTime + "s"
            padding: 10
            radius: 8
            backgroundColor: Theme.surfaceVariant
            focusable: true
            onTapped: {
                setting.openFastForward()
                wheel.positionViewAtIndex(setting.pendingSeconds, ListView.Center)
                wheel.currentIndex = setting.pendingSeconds
                wheel.forceActiveFocus()
            }
        }
    }

    // The skip-step page.
    ColumnLayout {
        visible: setting.settingType === 1
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12
        FText {
            text: "快进快退(0s 不展示按钮)"
            fontSize: 16
            fontWeight: Font.Bold
        }
        ListView {
            id: wheel
            objectName: "fastForwardWheel"
            Accessible.role: Accessible.List
            Accessible.name: "快进快退秒数"
            Accessible.focusable: true
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: setting.rowCount
            snapMode: ListView.SnapToItem
            highlightRangeMode: ListView.StrictlyEnforceRange
            preferredHighlightBegin: height / 2 - 22
            preferredHighlightEnd: height / 2 + 22
            highlightMoveDuration: 100
            keyNavigationEnabled: true
            activeFocusOnTab: true
            onCurrentIndexChanged: if (setting.settingType === 1) setting.pendingSeconds = currentIndex
            // Select on the wheel goes on to "确定".
            Keys.onReturnPressed: confirmButton.forceActiveFocus()
            Keys.onEnterPressed: confirmButton.forceActiveFocus()
            highlight: Rectangle {
                radius: 8
                color: Theme.primaryContainer
                border.width: wheel.activeFocus ? 2 : 0
                border.color: Theme.primary
            }
            delegate: Item {
                required property int index
                width: wheel.width
                height: 44
                FText {
                    anchors.centerIn: parent
                    text: setting.rowText(parent.index)
                    fontSize: parent.index === wheel.currentIndex ? 18 : 14
                    color: parent.index === wheel.currentIndex ? Theme.primary : Theme.onSurfaceVariant
                }
            }
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 16
            FText {
                objectName: "fastForwardBack"
                text: "返回"
                padding: 10
                radius: 8
                focusable: true
                onTapped: setting.back()
            }
            FText {
                id: confirmButton
                objectName: "fastForwardConfirm"
                text: "确定"
                padding: 10
                radius: 8
                color: Theme.primary
                backgroundColor: Theme.primaryContainer
                focusable: true
                onTapped: {
                    setting.confirm()
                    Toast.close(root.panelTag)
                }
            }
        }
    }
}
