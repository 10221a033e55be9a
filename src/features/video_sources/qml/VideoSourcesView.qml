import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import MivoCore
import Mivo
import MivoHome
import MivoVideoSources

// The source management screen "视频源": every source of the user (hidden ones included) in
// order. A row shows or hides its source, or in a selection mode selects it; its handle moves it
// (dragged with the pointer, or with Return on the handle, then up and down, then Return).
// The title bar holds the display switch and the "more" menu, or in a selection mode select all,
// delete or export, and close.
FocusScope {
    id: root
    objectName: "videoSourcesView"
    // Held as var: Qt 6.4's compiled bindings fail to assign an invokable's object result to a
    // typed property.
    readonly property var controller: VideoSourcesScreens.videoSources()
    readonly property var sources: HomeController.sources
    readonly property string mode: controller.mode
    readonly property bool selecting: mode !== "none"
    // View state: the row being moved with the keys, or -1.
    property int movingIndex: -1
    // A closed panel or picker gives the focus back to the control that opened it.
    property Item opener: null
    function restoreFocus() { if (opener) opener.forceActiveFocus() }

    function showImportPanel() {
        if (!opener) opener = moreButton
        Toast.showCommonPresent(importPanel, { tag: "AddVideoSourcesListView", useSystem: false, onDismiss: restoreFocus })
    }
    Component {
        id: importPanel
        AddVideoSourcesListView { controller: root.controller }
    }
    Connections {
        target: root.controller
        function onImportPanelRequested() { root.showImportPanel() }
    }

    function openMenu() {
        opener = moreButton
        menu.open()
    }
    function menuAction(action) {
        menu.acted = true
        menu.close()
        switch (action) {
        case "manage":
            root.controller.mode = "delete"
            break
        case "addOne":
            Router.push("/add-source", { isVideo: true })
            return
        case "addList":
            root.controller.showDialog()
            return
        case "importFile":
            opener = moreButton
            filePicker.saveMode = false
            filePicker.title = "导入源文件"
            filePicker.open()
            return
        case "exportFile":
            root.controller.mode = "export"
            break
        }
        // The mode's tools replace the menu button.
        Qt.callLater(root.focusTitleBar)
    }
    // The first tool of the title bar that is shown (the mode's tools change with it).
    function focusTitleBar() {
        const tools = root.selecting ? [selectAllButton, closeButton] : [moreButton]
        for (const t of tools) if (t.visible) { t.forceActiveFocus(); return }
    }
    function exportSelected() {
        opener = actionButton
        filePicker.saveMode = true
        filePicker.title = "导出源文件"
        filePicker.fileName = "mivo_sources.json"
        filePicker.open()
    }

    // Moving a row with the keys: Return on its handle starts, up and down move it, Return or
    // Escape ends.
    function startMove(index) {
        movingIndex = index
        list.currentIndex = index
    }
    function moveBy(step) {
        const to = movingIndex + step
        if (to < 0 || to >= list.count) return
        HomeController.moveSource(to, movingIndex)
        movingIndex = to
        list.currentIndex = to
        if (list.currentItem) list.currentItem.focusHandle()
    }

    Rectangle { anchors.fill: parent; color: Theme.background }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            id: titleBar
            Layout.fillWidth: true
            Layout.margins: 8
            spacing: 4
            // Down from the title bar goes into the list, to its current row.
            Keys.onDownPressed: event => {
                if (list.count > 0) {
                    list.forceActiveFocus()
                    event.accepted = true
                } else {
                    event.accepted = false
                }
            }
            IconButton {
                objectName: "backButton"
                icon: "arrow_back"
                onTapped: Router.pop()
            }
            FText {
                objectName: "videoSourcesTitle"
                text: "视频源"
                fontSize: 20
                fontWeight: Font.Bold
            }
            FText {
                objectName: "selectionCount"
                visible: root.selecting
                text: (root.mode === "delete" ? "删除：已选 " : "导出：已选 ") + root.controller.selectedSources.length + " 个"
                fontSize: 13
                color: Theme.onSurfaceVariant
                Layout.leftMargin: 8
            }
            Item { Layout.fillWidth: true }
            // Normal mode.
            IconButton {
                objectName: "displaySwitch"
                accessibleName: "切换显示的源"
                visible: !root.selecting
                icon: HomeController.displaySwitch ? "toggle_off" : "toggle_on"
                iconColor: Theme.primary
                iconSize: 30
                onTapped: root.controller.toggleDisplay()
            }
            IconButton {
                id: moreButton
                objectName: "moreButton"
                visible: !root.selecting
                icon: "more_vert"
                onTapped: root.openMenu()
            }
            // Selection modes.
            IconButton {
                id: selectAllButton
                objectName: "selectAllButton"
                accessibleName: root.controller.allSelected ? "取消全选" : "全选"
                visible: root.selecting
                icon: root.controller.allSelected ? "check_box" : "check_box_outline_blank"
                iconColor: Theme.primary
                onTapped: root.controller.toggleSelectAll()
            }
            IconButton {
                id: actionButton
                objectName: "actionButton"
                accessibleName: root.mode === "delete" ? "删除所选" : "导出所选"
                visible: root.selecting
                icon: root.mode === "delete" ? "delete" : "drive_file_move"
                onTapped: {
                    if (root.mode === "delete") root.controller.deleteSources()
                    else root.exportSelected()
                }
            }
            IconButton {
                id: closeButton
                objectName: "closeSelection"
                accessibleName: "退出选择"
                visible: root.selecting
                icon: "close"
                onTapped: {
                    root.controller.mode = "none"
                    Qt.callLater(root.focusTitleBar)
                }
            }
        }

        ListView {
            id: list
            objectName: "sourceList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            focus: true
            keyNavigationEnabled: true
            highlightMoveDuration: 0
            spacing: 2
            bottomMargin: 16
            model: root.sources
            Component.onCompleted: Qt.callLater(() => { if (list.currentItem) list.currentItem.focusRow() })

            // The move mode's keys come before the list's own.
            Keys.priority: Keys.BeforeItem
            Keys.onPressed: event => ListReorder.moveKey(root, event)

            delegate: FocusScope {
                id: row
                required property int index
                required property string name
                required property string detail
                required property bool isShow
                width: list.width
                height: Math.max(56, rowBox.implicitHeight + 16)
                focus: ListView.isCurrentItem
                z: dragging ? 10 : 0
                readonly property bool moving: root.movingIndex === index
                readonly property bool dragging: drag.active
                // Re-read when the selection or the list changes.
                readonly property bool selected: root.selecting && root.controller.selectedSources.length >= 0
                                                 && root.sources.count > 0 && root.controller.isSelected(index)
                function focusHandle() { handle.forceActiveFocus() }
                function focusRow() { rowButton.forceActiveFocus() }
                onActiveFocusChanged: if (activeFocus) list.currentIndex = index

                Rectangle {
                    anchors.fill: parent
                    anchors.leftMargin: 8
                    anchors.rightMargin: 8
                    radius: 10
                    visible: row.moving || row.dragging
                    color: Theme.primaryContainer
                }
                RowLayout {
                    id: rowBox
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.verticalCenterOffset: row.dragging ? drag.translation.y : 0
                    anchors.leftMargin: 8
                    anchors.rightMargin: 8
                    spacing: 4
                    IconButton {
                        id: handle
                        objectName: "moveHandle_" + row.index
                        accessibleName: row.moving ? "放下" : "移动"
                        visible: !root.selecting
                        icon: row.moving ? "swap_vert" : "drag_indicator"
                        iconColor: row.moving ? Theme.primary : Theme.onSurfaceVariant
                        onTapped: {
                            if (row.moving) root.movingIndex = -1
                            else root.startMove(row.index)
                        }
                        DragHandler {
                            id: drag
                            target: null
                            yAxis.enabled: true
                            xAxis.enabled: false
                            onActiveChanged: if (!active) root.controller.dropSource(row.index, ListReorder.dropGap(list, handle, translation.y))
                        }
                    }
                    FButton {
                        id: rowButton
                        objectName: "sourceRow_" + row.index
                        Layout.fillWidth: true
                        boxHeight: rowText.implicitHeight + 20
                        radius: 10
                        focus: true
                        backgroundColor: row.selected ? Theme.primaryContainer : "transparent"
                        onTapped: root.controller.tapSource(row.index)
                        RowLayout {
                            anchors.fill: parent
                            anchors.leftMargin: 12
                            anchors.rightMargin: 12
                            spacing: 12
                            Column {
                                id: rowText
                                Layout.fillWidth: true
                                spacing: 2
                                FText {
                                    objectName: "sourceName_" + row.index
                                    width: parent.width
                                    text: row.name
                                    fontWeight: Font.Bold
                                    maxLines: 1
                                    color: row.isShow || root.selecting ? Theme.onSurface : Theme.onSurfaceVariant
                                }
                                FText {
                                    width: parent.width
                                    text: row.detail
                                    fontSize: 12
                                    maxLines: 3
                                    color: Theme.onSurfaceVariant
                                }
                            }
                            Icon {
                                objectName: "sourceMark_" + row.index
                                Layout.preferredWidth: 28
                                readonly property string mark: root.selecting ? (row.selected ? "check_box" : "check_box_outline_blank")
                                                                              : (row.isShow ? "check" : "")
                                name: mark
                                size: 24
                                color: Theme.primary
                            }
                        }
                    }
                }
            }
            FText {
                anchors.centerIn: parent
                visible: list.count === 0
                text: "没有视频源"
                color: Theme.onSurfaceVariant
            }
        }
    }

    // The "more" menu.
    Popup {
        id: menu
        objectName: "moreMenu"
        parent: Overlay.overlay
        property bool acted: false
        x: parent ? parent.width - width - 12 : 0
        y: 56
        width: 180
        modal: true
        dim: false
        focus: true
        closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
        padding: 6
        background: Rectangle {
            color: Theme.surface
            radius: 12
            border.color: FColor.setAlpha(Theme.onSurface, 0.1)
        }
        onAboutToShow: {
            acted = false
            Router.overlayOpened(menu)
        }
        enter: null
        exit: null
        onOpened: menuEntries.itemAt(0).forceActiveFocus()
        // Closed without a choice (Escape, a tap outside): back to the menu button.
        onClosed: {
            Router.overlayClosed(menu)
            if (!acted) moreButton.forceActiveFocus()
        }
        contentItem: Column {
            id: menuColumn
            Repeater {
                id: menuEntries
                model: [["管理", "manage", "menuManage"], ["添加单个源", "addOne", "menuAddOne"], ["添加源列表", "addList", "menuAddList"],
                        ["导入源文件", "importFile", "menuImportFile"], ["导出源文件", "exportFile", "menuExportFile"]]
                delegate: FText {
                    required property var modelData
                    objectName: modelData[2]
                    width: menuColumn.width
                    text: modelData[0]
                    fontSize: 15
                    padding: 12
                    radius: 8
                    focusable: true
                    onTapped: root.menuAction(modelData[1])
                }
            }
        }
    }

    FilePicker {
        id: filePicker
        onFinished: path => {
            root.restoreFocus()
            if (path === "") return
            if (saveMode) root.controller.exportSources(path)
            else root.controller.importFile(path)
        }
    }
}
