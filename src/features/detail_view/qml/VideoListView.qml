import QtQuick
import QtQuick.Layouts
import MivoCore
import Mivo
import MivoDownload
import MivoDetailView

// The episode panel: a grid of episode tiles (reversed when the controller says so), the playing
// episode marked with a turning ring, download marks per episode. Outside the player controls it
// has the reverse button, the download-selection switch (plain sources only) and a close button;
// in download selection a "下载管理" button opens the download screen.
FocusScope {
    id: root
    objectName: "videoListView"
    property var controller
    property bool isInPlayControllView: false
    property bool landscape: Config.isLandscape
    property string panelTag: "episodes"
    readonly property var episodes: controller ? controller.playList : []
    readonly property int playIndex: controller ? controller.playIndex : 0
    readonly property bool reverse: controller ? controller.isReverse : false
    readonly property var downloads: DownLoadController
    readonly property bool downloadMode: downloads.isDownloadMode
    readonly property bool canDownload: controller ? !controller.playSourceIsScript : false

    function episodeIndex(position) { return reverse ? episodes.length - position - 1 : position }
    function close() { Toast.close(panelTag) }
    function openDownloads() {
        close()
        Router.push("/down-load", { showBack: true })
    }
    function tap(index) { if (DetailScreens.tapEpisode(controller, index)) close() }
    // The tile of the playing episode in the middle of the grid, with the focus.
    function focusCurrent() {
        const position = reverse ? episodes.length - playIndex - 1 : playIndex
        if (position < 0 || position >= grid.count) return
        grid.currentIndex = position
        grid.positionViewAtIndex(position, GridView.Center)
        grid.forceActiveFocus()
    }

    Component.onCompleted: {
        downloads.isDownloadMode = false
        focusTimer.start()
    }
    Timer {
        id: focusTimer
        interval: 10
        onTriggered: root.focusCurrent()
    }
    // Reversing keeps the playing tile in view and focused.
    onReverseChanged: focusTimer.restart()

    GridLayout {
        anchors.fill: parent
        anchors.margins: 8
        columns: root.landscape && !root.isInPlayControllView ? 2 : 1
        rowSpacing: 8
        columnSpacing: 8
        layoutDirection: Qt.LeftToRight

        // Portrait tools above the grid.
        RowLayout {
            visible: !root.isInPlayControllView && !root.landscape
            Layout.alignment: Qt.AlignRight
            Layout.columnSpan: 1
            spacing: 4
            IconButton { objectName: "reverseButton"; icon: "swap_vert"; accessibleName: "倒序"; onTapped: root.controller.isReverse = !root.controller.isReverse }
            IconButton {
                objectName: "downloadSwitch"
                visible: root.canDownload
                icon: root.downloadMode ? "download_for_offline" : "file_download"
                accessibleName: root.downloadMode ? "退出下载选择" : "下载"
                iconColor: root.downloadMode ? Theme.primary : Theme.onSurface
                onTapped: root.downloads.isDownloadMode = !root.downloadMode
            }
            IconButton { objectName: "closeEpisodes"; icon: "close"; accessibleName: "关闭选集"; onTapped: root.close() }
        }

        GridView {
            id: grid
            objectName: "episodeGrid"
            Layout.fillWidth: true
            Layout.fillHeight: true
            readonly property int columns: Math.max(1, Math.ceil(width / 100))
            cellWidth: Math.floor(width / columns)
            cellHeight: 52
            clip: true
            keyNavigationEnabled: true
            highlightFollowsCurrentItem: false
            model: root.episodes.length
            // At a row's end Right goes to the tools beside the grid: the grid's own key handling
            // would run on into the next row, so a long series kept the remote in the grid until
            // its last episode.
            Keys.onRightPressed: event => {
                const rowEnd = currentIndex % columns === columns - 1 || currentIndex === count - 1
                event.accepted = rowEnd && sideTools.visible
                if (event.accepted) sideClose.forceActiveFocus()
            }
            delegate: FocusScope {
                id: tile
                required property int index
                readonly property int episode: root.episodeIndex(index)
                readonly property var item: root.episodes[episode]
                readonly property bool current: episode === root.playIndex
                readonly property var loadState: item ? root.downloads.allLoadMap[item.url] : undefined
                width: grid.cellWidth
                height: grid.cellHeight
                focus: GridView.isCurrentItem
                FButton {
                    objectName: "episode_" + tile.episode
                    x: 4
                    y: 4
                    boxWidth: tile.width - 8
                    boxHeight: tile.height - 8
                    radius: 8
                    focus: true
                    backgroundColor: tile.current ? Theme.primaryContainer : Theme.surfaceVariant
                    onTapped: root.tap(tile.episode)
                    Text {
                        width: tile.width - 16
                        height: tile.height - 16
                        text: tile.item ? tile.item.title : ""
                        color: tile.current ? Theme.primary : Theme.onSurface
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        font.pixelSize: 12
                        fontSizeMode: Text.Fit
                        minimumPixelSize: 8
                    }
                }
                RotatingBoxView {
                    objectName: "playingRing"
                    visible: tile.current
                    rotating: root.controller && root.controller.playerAdapter ? root.controller.playerAdapter.playing : false
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.margins: 6
                    width: 10
                    height: 10
                    Rectangle {
                        anchors.fill: parent
                        radius: 5
                        color: "transparent"
                        border.width: 2
                        border.color: Theme.primary
                        Rectangle { width: 4; height: 4; radius: 2; color: "#e91e63"; x: 3; y: -1 }
                    }
                }
                Icon {
                    objectName: "downloadMark_" + tile.episode
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: 2
                    size: 14
                    readonly property int kind: tile.loadState !== undefined ? (tile.loadState !== "" ? 1 : 2) : (root.downloadMode ? 3 : 0)
                    visible: kind !== 0
                    name: kind === 1 ? "check_circle" : kind === 2 ? "downloading" : "add_circle"
                    color: kind === 2 ? "#e53935" : "#43a047"
                }
            }
        }

        // Landscape tools beside the grid.
        ColumnLayout {
            id: sideTools
            visible: !root.isInPlayControllView && root.landscape
            Layout.alignment: Qt.AlignTop
            spacing: 4
            IconButton { id: sideClose; objectName: "closeEpisodes"; icon: "close"; accessibleName: "关闭选集"; onTapped: root.close() }
            IconButton {
                objectName: "downloadSwitch"
                visible: root.canDownload
                icon: root.downloadMode ? "download_for_offline" : "file_download"
                accessibleName: root.downloadMode ? "退出下载选择" : "下载"
                iconColor: root.downloadMode ? Theme.primary : Theme.onSurface
                onTapped: root.downloads.isDownloadMode = !root.downloadMode
            }
            IconButton { objectName: "reverseButton"; icon: "swap_vert"; accessibleName: "倒序"; onTapped: root.controller.isReverse = !root.controller.isReverse }
            FText {
                objectName: "downloadManager"
                visible: root.downloadMode
                text: "下\n载\n管\n理"
                accessibleName: "下载管理"
                padding: 8
                radius: 8
                backgroundColor: Theme.primaryContainer
                color: Theme.primary
                focusable: true
                onTapped: root.openDownloads()
            }
        }

        FText {
            objectName: "downloadManager"
            visible: root.downloadMode && !root.isInPlayControllView && !root.landscape
            Layout.fillWidth: true
            text: "下载管理"
            alignment: Text.AlignHCenter
            padding: 12
            radius: 8
            backgroundColor: Theme.primaryContainer
            color: Theme.primary
            focusable: true
            onTapped: root.openDownloads()
        }
    }
}
