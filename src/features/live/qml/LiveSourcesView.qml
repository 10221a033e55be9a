import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import MivoCore
import Mivo
import MivoLive

// The live source list "直播源": one card per source (name, address or "本地文件", delete). A
// card moves by its handle: dragged with the pointer, or with Return on the handle, then up and
// down, then Return. The title bar adds a source by address or from a local m3u/txt file.
FocusScope {
    id: root
    objectName: "liveSourcesView"
    // Held as var: Qt 6.4's compiled bindings fail to assign an invokable's object result to a
    // typed property.
    readonly property var controller: LiveScreens.live()
    // View state: the card being moved with the keys, or -1.
    property int movingIndex: -1

    LiveSourceListModel { id: sources }
    Component.onCompleted: Qt.callLater(() => addButton.forceActiveFocus())

    function startMove(index) {
        movingIndex = index
        list.currentIndex = index
    }
    function moveBy(step) {
        const to = movingIndex + step
        if (to < 0 || to >= list.count) return
        root.controller.moveItem(movingIndex, to)
        movingIndex = to
        list.currentIndex = to
        list.positionViewAtIndex(to, ListView.Contain)
        if (list.currentItem) list.currentItem.focusHandle()
    }
    // After a delete the focus stays on the list: the card now at that place, or the last one.
    function deleteAt(index) {
        root.controller.deleteItem(index)
        Qt.callLater(() => {
            if (list.count === 0) { addButton.forceActiveFocus(); return }
            list.currentIndex = Math.min(index, list.count - 1)
            list.positionViewAtIndex(list.currentIndex, ListView.Contain)
            if (list.currentItem) list.currentItem.focusDelete()
        })
    }

    Rectangle { anchors.fill: parent; color: Theme.background }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 56
            IconButton {
                objectName: "backButton"
                anchors.left: parent.left
                anchors.leftMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                icon: "arrow_back"
                onTapped: Router.pop()
            }
            FText {
                objectName: "liveSourcesTitle"
                anchors.centerIn: parent
                text: "直播源"
                fontSize: 20
                fontWeight: Font.Bold
            }
            Row {
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                IconButton {
                    id: addButton
                    objectName: "addLiveSource"
                    accessibleName: "添加直播源"
                    icon: "add"
                    focus: true
                    onTapped: Router.push("/add-source", { isVideo: false })
                }
                IconButton {
                    id: fileButton
                    objectName: "openLiveFile"
                    accessibleName: "打开本地直播源文件"
                    icon: "folder_open"
                    onTapped: filePicker.open()
                }
            }
        }

        ListView {
            id: list
            objectName: "liveSourceList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            keyNavigationEnabled: false
            highlightMoveDuration: 0
            spacing: 8
            topMargin: 4
            bottomMargin: 16
            model: sources

            // The move mode's keys come before the list's own.
            Keys.priority: Keys.BeforeItem
            Keys.onPressed: event => ListReorder.moveKey(root, event)

            delegate: FocusScope {
                id: card
                required property int index
                required property string name
                required property string detail
                required property bool current
                width: list.width
                height: cardBox.implicitHeight + 16
                z: dragging ? 10 : 0
                focus: ListView.isCurrentItem
                readonly property bool moving: root.movingIndex === index
                readonly property bool dragging: drag.active
                function focusHandle() { handle.forceActiveFocus() }
                function focusDelete() { deleteButton.forceActiveFocus() }
                onActiveFocusChanged: if (activeFocus) list.currentIndex = index

                Rectangle {
                    x: 12
                    y: card.dragging ? drag.translation.y : 0
                    width: card.width - 24
                    height: card.height
                    radius: 12
                    color: card.moving || card.dragging ? Theme.primaryContainer : Theme.surfaceVariant
                    border.width: card.current ? 2 : 0
                    border.color: Theme.primary
                }
                RowLayout {
                    id: cardBox
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.verticalCenterOffset: card.dragging ? drag.translation.y : 0
                    anchors.leftMargin: 16
                    anchors.rightMargin: 16
                    spacing: 8
                    IconButton {
                        id: handle
                        objectName: "liveMoveHandle_" + card.index
                        accessibleName: (card.moving ? "放下 " : "移动 ") + card.name
                        icon: card.moving ? "swap_vert" : "drag_indicator"
                        iconColor: card.moving ? Theme.primary : Theme.onSurfaceVariant
                        onTapped: {
                            if (card.moving) root.movingIndex = -1
                            else root.startMove(card.index)
                        }
                        DragHandler {
                            id: drag
                            target: null
                            xAxis.enabled: false
                            onActiveChanged: if (!active) root.controller.dropItem(card.index, ListReorder.dropGap(list, handle, translation.y))
                        }
                    }
                    Column {
                        Layout.fillWidth: true
                        spacing: 4
                        FText {
                            objectName: "liveSourceName_" + card.index
                            width: parent.width
                            text: card.name
                            fontSize: 16
                            fontWeight: Font.Bold
                            maxLines: 1
                        }
                        FText {
                            objectName: "liveSourceDetail_" + card.index
                            width: parent.width
                            text: card.detail
                            fontSize: 12
                            maxLines: 2
                            color: Theme.onSurfaceVariant
                        }
                    }
                    IconButton {
                        id: deleteButton
                        objectName: "liveDelete_" + card.index
                        accessibleName: "删除 " + card.name
                        icon: "delete"
                        iconColor: Theme.error
                        focus: true
                        onTapped: root.deleteAt(card.index)
                    }
                }
            }
            FText {
                anchors.centerIn: parent
                visible: list.count === 0
                text: "没有直播源"
                color: Theme.onSurfaceVariant
            }
        }
    }

    FilePicker {
        id: filePicker
        title: "选择直播源文件"
        suffix: "m3u,txt"
        onFinished: path => {
            fileButton.forceActiveFocus()
            if (path !== "") LiveScreens.addLocalFile(path)
        }
    }
}
