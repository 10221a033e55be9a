import QtQuick
import QtQuick.Layouts
import MivoCore
import Mivo
import MivoFavoriteList
import MivoCommonView

// The favourites page: the tabs "收藏列表" and "浏览记录", each tab's tools (the favourites' update
// progress or refresh, and for both the selection mode with delete and select all), and the grid of
// the shown tab.
FocusScope {
    id: root
    objectName: "favoriteListView"
    // Held as var: Qt 6.4's compiled bindings fail to assign an invokable's object result to a
    // typed property.
    readonly property var favorites: FavoriteScreens.favorites()
    readonly property var history: FavoriteScreens.history()
    readonly property int tab: favorites.currentTab
    readonly property var shown: tab === 0 ? favorites : history

    component Grid: GridView {
        id: grid
        required property var controller
        required property int cellType
        required property string emptyText
        signal upFromTop()
        readonly property int columns: Math.max(1, Math.ceil((width - 16) / 150))
        clip: true
        cellWidth: Math.floor(width / columns)
        cellHeight: 230 + 16
        keyNavigationEnabled: true
        model: controller.model
        // Up from the first row goes to the tools' "管理"/"取消" button, the same one every time.
        Keys.onUpPressed: event => {
            if (currentIndex >= columns) {
                event.accepted = false
            } else {
                grid.upFromTop()
                event.accepted = true
            }
        }
        // An explicit Component: Qt 6.4 does not take an implicit one inside an inline component.
        delegate: Component {
            FocusScope {
                id: cell
                required property var video
                required property int index
                width: grid.cellWidth
                height: grid.cellHeight
                focus: GridView.isCurrentItem
                // Re-read when the selection changes.
                readonly property bool selected: grid.controller.selectedCount >= 0 && grid.controller.isSelected(index)
                Rectangle {
                    anchors.fill: parent
                    anchors.margins: 2
                    radius: 10
                    color: cell.selected ? Theme.primaryContainer : "transparent"
                }
                VideoCard {
                    objectName: (grid.cellType === 1 ? "favoriteCard_" : "historyCard_") + cell.index
                    anchors.centerIn: parent
                    width: parent.width - 12
                    focus: true
                    video: cell.video
                    cellType: grid.cellType
                    customTap: grid.controller.isManage
                    onTapped: if (grid.controller.isManage) grid.controller.toggleSelected(cell.index)
                    onOpened: Router.push("/video-detail", { video: cell.video })
                }
            }
        }
        FText {
            objectName: grid.cellType === 1 ? "noFavorites" : "noBrowseHistory"
            anchors.centerIn: parent
            visible: grid.count === 0
            text: grid.emptyText
            color: Theme.onSurfaceVariant
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 8
            spacing: 4
            // Down from the tabs and tools goes into the shown grid, not to whatever lies nearest.
            Keys.onDownPressed: event => {
                const grid = root.tab === 0 ? favoriteGrid : historyGrid
                if (grid.count > 0) grid.forceActiveFocus()
                else event.accepted = false
            }
            Repeater {
                model: ["收藏列表", "浏览记录"]
                delegate: FText {
                    required property string modelData
                    required property int index
                    objectName: "favoriteTab_" + index
                    accessibleRole: Accessible.PageTab
                    Accessible.selected: root.tab === index
                    text: modelData
                    fontSize: 16
                    fontWeight: root.tab === index ? Font.Bold : Font.Normal
                    color: root.tab === index ? Theme.primary : Theme.onSurface
                    padding: 8
                    radius: 8
                    focusable: true
                    focus: index === 0
                    onTapped: root.favorites.currentTab = index
                }
            }
            Item { Layout.fillWidth: true }
            IconButton {
                objectName: "updateButton"
                accessibleName: "检查收藏更新"
                visible: root.tab === 0 && !root.favorites.isManage && root.favorites.isCheckComplete
                icon: "refresh"
                onTapped: root.favorites.checkUpdate()
            }
            CircularProgress {
                objectName: "updateProgress"
                visible: root.tab === 0 && !root.favorites.isManage && !root.favorites.isCheckComplete
                value: root.favorites.count > 0 ? root.favorites.updateCount / root.favorites.count : 0
                onTapped: root.favorites.checkUpdate()
            }
            IconButton {
                objectName: "deleteSelected"
                accessibleName: "删除所选"
                visible: root.shown.isManage
                icon: "delete"
                onTapped: root.shown.removeSelected()
            }
            IconButton {
                objectName: "selectAll"
                accessibleName: root.shown.isSelectedAll ? "取消全选" : "全选"
                visible: root.shown.isManage
                icon: root.shown.isSelectedAll ? "check_box" : "check_box_outline_blank"
                iconColor: Theme.primary
                onTapped: root.shown.toggleSelectAll()
            }
            FText {
                id: manageButton
                objectName: "manageButton"
                text: root.shown.isManage ? "取消" : "管理"
                color: Theme.primary
                padding: 8
                radius: 8
                focusable: true
                onTapped: root.shown.toggleManage()
            }
        }
        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: root.tab
            Grid { id: favoriteGrid; objectName: "favoriteGrid"; controller: root.favorites; cellType: 1; emptyText: "没有收藏"; onUpFromTop: manageButton.forceActiveFocus() }
            Grid { id: historyGrid; objectName: "historyGrid"; controller: root.history; cellType: 2; emptyText: "没有浏览记录"; onUpFromTop: manageButton.forceActiveFocus() }
        }
    }
}
