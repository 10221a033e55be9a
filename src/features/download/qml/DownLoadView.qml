import QtQuick
import QtQuick.Layouts
import MivoCore
import Mivo
import MivoDownload

// The download screen: the tabs "下载中" (the running tasks, then the waiting, paused and failed
// ones, each with its remaining count, progress and state button) and "已完成" (the finished
// downloads by name). A cell plays its download in the floating player; sliding it left (or Right
// from its last control) uncovers "删除". A home page without a back arrow, or pushed from the
// episode panel with one.
FocusScope {
    id: root
    objectName: "downLoadView"
    property bool showBack: false
    // The shown tab: view state, kept while the user switches home pages.
    property int tab: 0
    readonly property var controller: DownLoadController
    readonly property var tasks: DownLoadScreens.tasks
    readonly property var finished: DownLoadScreens.finished
    readonly property real rowWidth: width - 24

    // The state button of a task: icon and label per state.
    function stateIcon(state) {
        return state === "downloading" ? "pause" : state === "error" ? "refresh" : "file_download"
    }
    function stateLabel(state) {
        switch (state) {
        case "downloading": return "下载中"
        case "pause": return "已暂停"
        case "error": return "下载失败"
        case "wait": return "队列中"
        default: return "点击下载"
        }
    }
    function focusTab() { (root.tab === 0 ? tab0 : tab1).forceActiveFocus() }
    // Pushed as a screen of its own it takes the focus (as a home page the shell decides).
    Component.onCompleted: if (showBack) tab0.forceActiveFocus()

    Rectangle { anchors.fill: parent; color: Theme.background }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 8
            spacing: 4
            IconButton {
                objectName: "downLoadBack"
                visible: root.showBack
                icon: "arrow_back"
                onTapped: Router.pop()
            }
            FText {
                id: tab0
                objectName: "downLoadTab_0"
                accessibleRole: Accessible.PageTab
                Accessible.selected: root.tab === 0
                text: "下载中"
                fontSize: 16
                fontWeight: root.tab === 0 ? Font.Bold : Font.Normal
                color: root.tab === 0 ? Theme.primary : Theme.onSurface
                padding: 8
                radius: 8
                focusable: true
                focus: true
                onTapped: root.tab = 0
                Rectangle { visible: root.tab === 0; anchors.horizontalCenter: parent.horizontalCenter; anchors.bottom: parent.bottom; width: 20; height: 3; radius: 1.5; color: Theme.primary }
            }
            FText {
                id: tab1
                objectName: "downLoadTab_1"
                accessibleRole: Accessible.PageTab
                Accessible.selected: root.tab === 1
                text: "已完成"
                fontSize: 16
                fontWeight: root.tab === 1 ? Font.Bold : Font.Normal
                color: root.tab === 1 ? Theme.primary : Theme.onSurface
                padding: 8
                radius: 8
                focusable: true
                onTapped: root.tab = 1
                Rectangle { visible: root.tab === 1; anchors.horizontalCenter: parent.horizontalCenter; anchors.bottom: parent.bottom; width: 20; height: 3; radius: 1.5; color: Theme.primary }
            }
            Item { Layout.fillWidth: true }
            FText {
                objectName: "startAllButton"
                visible: root.tab === 0 && root.tasks.count > 0
                text: "全部开始"
                color: Theme.primary
                padding: 8
                radius: 8
                focusable: true
                onTapped: root.controller.startAll()
            }
            IconButton {
                objectName: "downLoadTip"
                accessibleName: "下载提示"
                icon: "warning"
                iconColor: "#f9a825"
                onTapped: Toast.toast("如出现黑屏，请关闭后重试，多试几次～", 2.5)
            }
        }

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: root.tab

            ListView {
                id: taskList
                objectName: "taskList"
                clip: true
                spacing: 4
                keyNavigationEnabled: false
                model: root.tasks
                topMargin: 4
                bottomMargin: 12
                // The focus stays in the list when its row goes: on the row that took its place.
                function focusRow(i) {
                    if (count === 0) { root.focusTab(); return }
                    i = Math.max(0, Math.min(i, count - 1))
                    positionViewAtIndex(i, ListView.Contain)
                    const cell = itemAtIndex(i)
                    if (cell) cell.focusBody()
                }
                // A focus scope per row: when the list hands the focus to a row (its current row
                // moved or went), the row's own focused control gets it.
                delegate: FocusScope {
                    id: cell
                    required property int index
                    required property string name
                    required property string url
                    required property string taskState
                    required property int remaining
                    required property int done
                    required property int allCount
                    width: root.rowWidth
                    x: 12
                    height: 84
                    // A removed row waits for its deletion off the list: never a focus target.
                    visible: index >= 0
                    function focusBody() { taskBody.forceActiveFocus() }
                    ListView.onRemove: if (cell.activeFocus) Qt.callLater(taskList.focusRow, index)
                    // A focused row that moves (paused: to the end of the queue) stays in view.
                    onIndexChanged: if (cell.activeFocus) Qt.callLater(taskList.positionViewAtIndex, index, ListView.Contain)

                    DownLoadSwipeRow {
                        id: swipe
                        anchors.fill: parent
                        deleteName: "taskDelete_" + cell.index
                        returnFocus: stateButton
                        onDeleteTapped: root.controller.deleteTask(cell.url)
                        Rectangle {
                            anchors.fill: parent
                            anchors.topMargin: 4
                            anchors.bottomMargin: 4
                            radius: 12
                            color: Theme.surface
                            border.width: 1
                            border.color: FColor.setAlpha(Theme.onSurface, 0.06)
                        }
                        RowLayout {
                            anchors.fill: parent
                            anchors.topMargin: 4
                            anchors.bottomMargin: 4
                            spacing: 4
                            FButton {
                                id: taskBody
                                objectName: "taskCell_" + cell.index
                                focus: true
                                Layout.fillWidth: true
                                Layout.fillHeight: true
                                radius: 12
                                padding: 12
                                onTapped: root.controller.playLocal(cell.name, cell.url)
                                Column {
                                    width: parent.width
                                    anchors.verticalCenter: parent.verticalCenter
                                    spacing: 6
                                    FText {
                                        objectName: "taskName_" + cell.index
                                        width: parent.width
                                        text: cell.name
                                        fontWeight: Font.Bold
                                        fontSize: 15
                                        maxLines: 1
                                    }
                                    RowLayout {
                                        width: parent.width
                                        spacing: 10
                                        FText {
                                            objectName: "taskRemaining_" + cell.index
                                            Layout.preferredWidth: Math.max(implicitWidth, 116)
                                            text: "剩余任务点：" + cell.remaining
                                            fontSize: 12
                                            color: Theme.onSurfaceVariant
                                        }
                                        Rectangle {
                                            Layout.fillWidth: true
                                            Layout.maximumWidth: 360
                                            Layout.alignment: Qt.AlignLeft | Qt.AlignVCenter
                                            height: 4
                                            radius: 2
                                            color: FColor.setAlpha(Theme.primary, 0.15)
                                            Rectangle {
                                                objectName: "taskProgress_" + cell.index
                                                readonly property real value: cell.allCount > 0 ? cell.done / cell.allCount : 0
                                                width: parent.width * value
                                                height: parent.height
                                                radius: 2
                                                color: cell.taskState === "error" ? Theme.error : Theme.primary
                                            }
                                        }
                                        Item { Layout.fillWidth: true }
                                    }
                                }
                            }
                            FButton {
                                id: stateButton
                                objectName: "taskState_" + cell.index
                                Layout.fillHeight: true
                                boxWidth: 84
                                radius: 12
                                onTapped: root.controller.toggleTask(cell.url)
                                Keys.onRightPressed: event => { swipe.openActions(); event.accepted = true }
                                Column {
                                    anchors.centerIn: parent
                                    spacing: 2
                                    Icon {
                                        anchors.horizontalCenter: parent.horizontalCenter
                                        name: root.stateIcon(cell.taskState)
                                        size: 26
                                        color: cell.taskState === "error" ? Theme.error : Theme.primary
                                    }
                                    FText {
                                        objectName: "taskStateLabel_" + cell.index
                                        anchors.horizontalCenter: parent.horizontalCenter
                                        text: root.stateLabel(cell.taskState)
                                        fontSize: 12
                                        color: cell.taskState === "error" ? Theme.error : Theme.onSurfaceVariant
                                    }
                                }
                            }
                        }
                    }
                }
                Icon {
                    anchors.centerIn: parent
                    visible: taskList.count === 0
                    name: "file_download"
                    size: 72
                    color: FColor.setAlpha(Theme.onSurfaceVariant, 0.3)
                }
            }

            ListView {
                id: finishedList
                objectName: "finishedList"
                clip: true
                spacing: 4
                keyNavigationEnabled: false
                model: root.finished
                topMargin: 4
                bottomMargin: 12
                function focusRow(i) {
                    if (count === 0) { root.focusTab(); return }
                    i = Math.max(0, Math.min(i, count - 1))
                    positionViewAtIndex(i, ListView.Contain)
                    const cell = itemAtIndex(i)
                    if (cell) cell.focusBody()
                }
                delegate: FocusScope {
                    id: fin
                    required property int index
                    required property string name
                    required property string url
                    width: root.rowWidth
                    x: 12
                    height: 64
                    visible: index >= 0
                    function focusBody() { finishedBody.forceActiveFocus() }
                    ListView.onRemove: if (fin.activeFocus) Qt.callLater(finishedList.focusRow, index)

                    DownLoadSwipeRow {
                        id: finishedSwipe
                        anchors.fill: parent
                        deleteName: "finishedDelete_" + fin.index
                        returnFocus: finishedBody
                        onDeleteTapped: root.controller.removeDownload(fin.name, fin.url)
                        FButton {
                            id: finishedBody
                            objectName: "finishedCell_" + fin.index
                            focus: true
                            anchors.fill: parent
                            anchors.topMargin: 4
                            anchors.bottomMargin: 4
                            radius: 12
                            padding: 14
                            backgroundColor: Theme.surface
                            onTapped: root.controller.playLocal(fin.name, fin.url)
                            Keys.onRightPressed: event => { finishedSwipe.openActions(); event.accepted = true }
                            FText {
                                objectName: "finishedName_" + fin.index
                                width: parent.width
                                anchors.verticalCenter: parent.verticalCenter
                                text: fin.name
                                fontWeight: Font.Bold
                                fontSize: 15
                                maxLines: 1
                            }
                        }
                    }
                }
                Icon {
                    anchors.centerIn: parent
                    visible: finishedList.count === 0
                    name: "video_library"
                    size: 72
                    color: FColor.setAlpha(Theme.onSurfaceVariant, 0.3)
                }
            }
        }
    }
}
