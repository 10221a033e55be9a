import QtQuick
import QtQuick.Layouts
import MivoCore
import Mivo

// The import panel "添加视频源": the counters of the import under test, select all (once the check
// is complete), the check's progress ring or the refresh button that checks the failed entries
// again, "添加", and one row per entry whose mark follows its state as its check ends. Selecting
// a passed row ticks or unticks it.
FocusScope {
    id: root
    objectName: "addVideoSourcesListView"
    property var controller
    readonly property int total: controller ? controller.importList.count : 0
    readonly property int done: controller ? controller.successCount + controller.errorCount : 0
    focus: true
    // The panel opens with the focus on its first row (on "添加" when there is none).
    function focusFirst() {
        if (list.count > 0) list.forceActiveFocus()
        else addButton.forceActiveFocus()
    }
    Component.onCompleted: Qt.callLater(focusFirst)

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 12
            Layout.topMargin: 12
            Layout.bottomMargin: 8
            spacing: 4
            Column {
                spacing: 2
                FText { text: "添加视频源"; fontSize: 18; fontWeight: Font.Bold }
                FText {
                    objectName: "importCounters"
                    fontSize: 10
                    color: Theme.onSurfaceVariant
                    text: "成功:" + root.controller.successCount + "个，选中" + root.controller.addCount + "个\n"
                          + "重复:" + root.controller.repeatCount + "个，错误:" + root.controller.errorCount + "个"
                }
            }
            Item { Layout.fillWidth: true }
            IconButton {
                objectName: "importSelectAll"
                accessibleName: "全选"
                icon: root.controller.addCount === root.controller.successCount ? "check_box" : "check_box_outline_blank"
                iconColor: root.controller.checkComplete ? Theme.primary : Theme.outline
                onTapped: root.controller.tapImportSelectAll()
            }
            CircularProgress {
                objectName: "importProgress"
                visible: !root.controller.checkComplete
                value: root.total > 0 ? root.done / root.total : 0
            }
            IconButton {
                objectName: "importRefresh"
                accessibleName: "重新检测"
                visible: root.controller.checkComplete
                icon: "refresh"
                onTapped: root.controller.checkSource()
            }
            FText {
                id: addButton
                objectName: "importAdd"
                text: "添加"
                fontSize: 16
                fontWeight: Font.Medium
                color: Theme.primary
                padding: 10
                radius: 8
                focusable: true
                onTapped: root.controller.addAndClose()
            }
        }

        ListView {
            id: list
            objectName: "importRows"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            focus: true
            keyNavigationEnabled: true
            highlightMoveDuration: 0
            bottomMargin: 12
            model: root.controller ? root.controller.importList : null
            delegate: FocusScope {
                id: row
                required property int index
                required property string name
                required property string api
                required property string remark
                required property bool isScript
                required property string stateName
                width: list.width
                height: Math.max(52, rowText.implicitHeight + 20)
                focus: ListView.isCurrentItem
                onActiveFocusChanged: if (activeFocus) list.currentIndex = index
                FButton {
                    objectName: "importRow_" + row.index
                    anchors.fill: parent
                    anchors.leftMargin: 12
                    anchors.rightMargin: 12
                    anchors.topMargin: 2
                    anchors.bottomMargin: 2
                    radius: 10
                    focus: true
                    onTapped: root.controller.tapImportEntry(row.index)
                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 12
                        anchors.rightMargin: 12
                        spacing: 12
                        Column {
                            id: rowText
                            Layout.fillWidth: true
                            spacing: 2
                            FText { width: parent.width; text: row.name; fontWeight: Font.Bold; maxLines: 1 }
                            FText {
                                width: parent.width
                                text: row.isScript && row.remark !== "" ? row.remark : row.api
                                fontSize: 12
                                maxLines: 2
                                color: Theme.onSurfaceVariant
                            }
                        }
                        // The state mark: nothing, a spinner, an empty box, a red cross, a ticked box.
                        Item {
                            Layout.preferredWidth: 28
                            Layout.preferredHeight: 28
                            Icon {
                                objectName: "importSpinner_" + row.index
                                anchors.centerIn: parent
                                visible: row.stateName === "checking"
                                name: "autorenew"
                                size: 20
                                color: Theme.primary
                                RotationAnimator on rotation {
                                    from: 0
                                    to: 360
                                    duration: 900
                                    loops: Animation.Infinite
                                    running: row.stateName === "checking"
                                }
                            }
                            Icon {
                                objectName: "importMark_" + row.index
                                anchors.centerIn: parent
                                visible: name !== ""
                                name: row.stateName === "success" ? "check_box_outline_blank"
                                    : row.stateName === "add" ? "check_box"
                                    : row.stateName === "error" ? "close" : ""
                                color: row.stateName === "error" ? Theme.error : Theme.primary
                            }
                        }
                    }
                }
            }
            FText {
                objectName: "importEmpty"
                anchors.centerIn: parent
                visible: list.count === 0
                text: "没有可添加的源"
                color: Theme.onSurfaceVariant
            }
        }
    }
}
