import QtQuick
import QtQuick.Layouts
import MivoCore
import Mivo

// The casting panel's content: the title "投屏" with a spinner while the search runs (a radar
// button that searches again otherwise), then one row per device found: its name and a TV glyph
// when it can take the video, a no-entry glyph when it cannot. Choosing a row casts there.
FocusScope {
    id: root
    objectName: "dlnaView"
    property string url: ""
    property bool isLive: false
    property string title: ""
    // The panel's DLNAController (CastingScreens.controller(), asked once when the panel opens: the
    // first ask makes it, which starts a search).
    property var controller
    readonly property bool searching: controller ? controller.isSearching : false
    // The remote's arrows stay inside the panel.
    property bool focusGroup: true

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 12
            Layout.bottomMargin: 8
            FText {
                objectName: "dlnaTitle"
                text: "投屏"
                fontSize: 20
                fontWeight: Font.Bold
            }
            Item { Layout.fillWidth: true }
            Item {
                Layout.preferredWidth: 40
                Layout.preferredHeight: 40
                LoadingSpinner {
                    objectName: "dlnaSpinner"
                    anchors.fill: parent
                    visible: root.searching
                    scale: 0.7
                }
                IconButton {
                    id: radar
                    objectName: "dlnaRadarButton"
                    accessibleName: "搜索投屏设备"
                    anchors.centerIn: parent
                    visible: !root.searching
                    icon: "radar"
                    iconSize: 24
                    iconColor: Theme.primary
                    onTapped: root.controller.startDLNA()
                }
            }
        }
        ListView {
            id: list
            objectName: "dlnaDevices"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.margins: 8
            clip: true
            spacing: 6
            focus: true
            keyNavigationEnabled: true
            model: root.controller ? root.controller.deviceList : []
            delegate: FocusScope {
                id: row
                required property int index
                required property var modelData
                width: list.width
                height: 56
                focus: ListView.isCurrentItem
                FButton {
                    objectName: "dlnaDevice_" + row.index
                    anchors.fill: parent
                    radius: 10
                    focus: true
                    backgroundColor: Theme.surfaceVariant
                    onTapped: root.controller.castTo(row.index, root.url, root.isLive, root.title)
                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 14
                        anchors.rightMargin: 14
                        spacing: 12
                        FText {
                            objectName: "dlnaDeviceName"
                            Layout.fillWidth: true
                            text: row.modelData.name
                            maxLines: 1
                        }
                        Icon {
                            objectName: row.modelData.castable ? "dlnaCastable" : "dlnaNotCastable"
                            name: row.modelData.castable ? "connected_tv" : "do_not_disturb_on"
                            color: row.modelData.castable ? Theme.primary : Theme.onSurfaceVariant
                        }
                    }
                }
            }
            // The first device to answer takes the focus when nothing in the panel has it yet.
            onCountChanged: if (count > 0 && !root.activeFocus) forceActiveFocus()
        }
    }
}
