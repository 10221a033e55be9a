import QtQuick
import QtQuick.Layouts
import MivoCore
import Mivo
import MivoHome
import MivoLive

// The live page: a header (the current source, which opens the source picker, and the group
// panel), then one tab per shown group over the grid of its channels. A channel plays in the
// floating player; the one already playing there is marked and pressing it again does nothing.
FocusScope {
    id: root
    objectName: "liveView"
    // Held as var: Qt 6.4's compiled bindings fail to assign an invokable's object result to a
    // typed property (the value is the LiveController all the same).
    readonly property var controller: LiveScreens.live()
    property int currentTab: 0
    readonly property string playingUrl: HomeController.floatVideo !== undefined ? HomeController.floatVideo.url : ""
    // A closed panel gives the focus back to the control that opened it.
    property Item opener: null
    function restoreFocus() { if (opener) opener.forceActiveFocus() }

    LiveGroupListModel { id: shownGroups }
    LiveGroupListModel { id: hiddenGroups; hidden: true }
    LiveSourceListModel { id: liveSources }
    // Hiding a group shifts the tabs after it; a new list starts on the first tab.
    Connections {
        target: shownGroups
        function onCountChanged() { if (root.currentTab >= shownGroups.count) root.currentTab = Math.max(0, shownGroups.count - 1) }
    }
    Connections {
        target: root.controller
        function onLoadStateChanged() { if (root.controller.loadState === 0) root.currentTab = 0 }
    }

    function showSourceView() {
        opener = sourceButton
        Toast.showCommonPresent(sourcePicker, { leftTitle: "源列表", topRightView: sourceTools, onDismiss: restoreFocus })
    }
    function showCategoryView() {
        opener = categoryButton
        Toast.showCommonPresent(groupPanel, { onDismiss: restoreFocus })
    }

    Component {
        id: sourceTools
        IconButton {
            objectName: "liveSourceSettings"
            icon: "list"
            accessibleName: "直播源管理"
            // The picker closes first: an in-stack panel would stay drawn over the pushed screen.
            onTapped: {
                root.opener = null
                Toast.close()
                Router.push("/live-source-settings")
            }
        }
    }
    Component {
        id: sourcePicker
        ListView {
            id: sourceList
            objectName: "liveSourcePicker"
            property bool placed: false
            clip: true
            spacing: 2
            model: liveSources
            delegate: FButton {
                id: row
                required property string name
                required property string url
                required property bool current
                required property int index
                objectName: "liveSourceRow_" + index
                width: sourceList.width - 24
                x: 12
                boxHeight: rowColumn.implicitHeight + 20
                radius: 10
                backgroundColor: current ? Theme.primaryContainer : Theme.background
                onTapped: {
                    liveSources.choose(row.index)
                    Toast.close()
                }
                Column {
                    id: rowColumn
                    x: 12
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 24
                    spacing: 2
                    FText { width: parent.width; text: row.name; fontWeight: Font.Bold; maxLines: 1; color: row.current ? Theme.onPrimaryContainer : Theme.onSurface }
                    FText { width: parent.width; text: row.url; fontSize: 10; maxLines: 2; color: Theme.onSurfaceVariant; visible: text !== "" }
                }
            }
            // The source in use starts centred and focused, once the panel has its size.
            function placeOnCurrent() {
                const at = liveSources.currentIndex
                if (placed || height <= 0 || count === 0) return
                placed = true
                const row = at < 0 ? 0 : at
                positionViewAtIndex(row, ListView.Center)
                Qt.callLater(() => { const item = itemAtIndex(row); if (item) item.forceActiveFocus() })
            }
            onHeightChanged: placeOnCurrent()
            onCountChanged: placeOnCurrent()
            Component.onCompleted: placeOnCurrent()
        }
    }
    Component {
        id: groupPanel
        LiveGroupPanel { controller: root.controller; shown: shownGroups; hidden: hiddenGroups }
    }

    Rectangle { anchors.fill: parent; color: Theme.background }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 8
            spacing: 4
            FButton {
                id: sourceButton
                objectName: "liveSourceButton"
                accessibleName: "当前直播源 " + root.controller.currentSource.name
                Layout.fillWidth: true
                boxHeight: 44
                radius: 10
                focus: true
                onTapped: root.showSourceView()
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    x: 8
                    width: parent.width - 16
                    spacing: 8
                    Icon { name: "live_tv"; size: 22; color: Theme.primary; anchors.verticalCenter: parent.verticalCenter }
                    FText {
                        objectName: "liveSourceName"
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 30
                        text: root.controller.currentSource.name
                        fontSize: 16
                        fontWeight: Font.Bold
                        maxLines: 1
                    }
                }
            }
            IconButton { id: categoryButton; objectName: "liveCategoryButton"; icon: "category"; accessibleName: "频道分类"; onTapped: root.showCategoryView() }
        }

        LoadingView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            controller: root.controller
            content: Component {
                ColumnLayout {
                    spacing: 0
                    ListView {
                        id: tabBar
                        objectName: "liveTabBar"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 44
                        orientation: ListView.Horizontal
                        keyNavigationEnabled: false
                        clip: true
                        spacing: 4
                        leftMargin: 8
                        rightMargin: 8
                        model: shownGroups
                        delegate: FText {
                            required property string name
                            required property int index
                            readonly property bool selected: index === root.currentTab
                            objectName: "liveTab_" + index
                            accessibleRole: Accessible.PageTab
                            Accessible.selected: selected
                            height: 40
                            text: name
                            fontSize: 15
                            fontWeight: selected ? Font.Bold : Font.Normal
                            color: selected ? Theme.primary : Theme.onSurfaceVariant
                            padding: 10
                            radius: 8
                            focusable: true
                            onTapped: root.currentTab = index
                            onActiveFocusChanged: if (activeFocus) root.currentTab = index
                            Rectangle {
                                visible: parent.selected
                                anchors.bottom: parent.bottom
                                anchors.horizontalCenter: parent.horizontalCenter
                                width: parent.width - 20
                                height: 3
                                radius: 1.5
                                color: Theme.primary
                            }
                        }
                    }
                    GridView {
                        id: grid
                        objectName: "liveChannelGrid"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        // Cells at most 200 wide.
                        readonly property int columns: Math.max(1, Math.ceil((width - 16) / 200))
                        leftMargin: 8
                        rightMargin: 8
                        topMargin: 4
                        bottomMargin: 8
                        cellWidth: Math.floor((width - 16) / columns)
                        cellHeight: 56
                        clip: true
                        keyNavigationEnabled: true
                        highlightMoveDuration: 0
                        reuseItems: true
                        model: LiveChannelModel {
                            id: channels
                            group: root.currentTab
                        }
                        // Another tab starts at its top.
                        Connections {
                            target: channels
                            function onModelReset() { grid.currentIndex = 0; grid.positionViewAtBeginning() }
                        }
                        delegate: FocusScope {
                            id: cell
                            required property string name
                            required property string label
                            required property string url
                            required property int index
                            readonly property bool playing: url !== "" && url === root.playingUrl
                            width: grid.cellWidth
                            height: grid.cellHeight
                            focus: GridView.isCurrentItem
                            onActiveFocusChanged: if (activeFocus) grid.currentIndex = index
                            // A plain box rather than FButton: thousands of channels scroll
                            // by, and a cell without clipping or hover tracking batches with its
                            // neighbours and costs less to build.
                            Rectangle {
                                id: channelButton
                                objectName: "liveChannel_" + cell.index
                                x: 4
                                y: 4
                                width: cell.width - 8
                                height: cell.height - 8
                                radius: 8
                                focus: true
                                activeFocusOnTab: true
                                color: cell.playing ? Theme.primaryContainer : Theme.surfaceVariant
                                function activate() { LiveScreens.playChannel(cell.name, cell.url) }
                                Accessible.role: Accessible.Button
                                Accessible.name: cell.label
                                Accessible.focusable: true
                                Accessible.selected: cell.playing
                                Accessible.onPressAction: activate()
                                Text {
                                    x: 8
                                    width: parent.width - 16
                                    height: parent.height
                                    text: cell.label
                                    color: cell.playing ? Theme.primary : Theme.onSurface
                                    font.bold: cell.playing
                                    font.pixelSize: 14
                                    horizontalAlignment: Text.AlignHCenter
                                    verticalAlignment: Text.AlignVCenter
                                    elide: Text.ElideRight
                                }
                                TapHandler { gesturePolicy: TapHandler.ReleaseWithinBounds; onTapped: channelButton.activate() }
                                FocusRing { target: channelButton; ringRadius: 8 }
                            }
                        }
                        FText {
                            anchors.centerIn: parent
                            visible: shownGroups.count === 0
                            text: "没有展示的分类"
                            color: Theme.onSurfaceVariant
                        }
                    }
                }
            }
        }
    }
}
