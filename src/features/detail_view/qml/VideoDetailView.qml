import QtQuick
import QtQuick.Layouts
import MivoCore
import MivoPlayer
import Mivo
import MivoVideoDetail
import MivoDetailView
import MivoCasting

// The page of one video: the load state of its detail, then the portrait layout (video area on
// top, play bar, tools, information) or, on wide windows and TVs, the landscape layout (small
// video area with the play bar and tools beside it, information below).
FocusScope {
    id: root
    objectName: "videoDetailView"
    property var video
    // Held as var: Qt 6.4's compiled bindings fail to assign an invokable's object result to a
    // typed property.
    readonly property var controller: video ? DetailScreens.open(video) : null
    readonly property var adapter: controller ? controller.playerAdapter : null
    readonly property var detail: controller ? controller.detail : ({})
    readonly property var episodes: controller ? controller.playList : []
    readonly property int playIndex: controller ? controller.playIndex : 0
    readonly property string episodeTitle: episodes.length > playIndex ? episodes[playIndex].title : ""

    // The episode and play-line panels: at the bottom of the page, or at the right edge over the
    // player's controls.
    property bool panelsInPlayer: false
    // A closed panel gives the focus back to the control that opened it, so a remote goes on
    // from where it was.
    property Item panelOpener: null
    function restoreFocus() { if (panelOpener) panelOpener.forceActiveFocus() }
    function panelOptions(tag) {
        panelOpener = Window.activeFocusItem
        return panelsInPlayer ? { tag: tag, alignment: Toast.CenterRight, widthScale: 0.4, heightScale: 1.0, useSystem: false, onDismiss: restoreFocus }
                              : { tag: tag, heightScale: 0.618, useSystem: false, onDismiss: restoreFocus }
    }
    function showEpisodes(inPlayer) {
        panelsInPlayer = inPlayer === true
        Toast.showCommonPresent(episodePanel, panelOptions("episodes"))
    }
    function showSources(inPlayer) {
        panelsInPlayer = inPlayer === true
        Toast.showCommonPresent(sourcesPanel, panelOptions("sources"))
    }
    function showTimeSections() {
        panelOpener = Window.activeFocusItem
        Toast.showCommonPresent(timeSectionPanel, { tag: "timeSections", heightScale: 0.618, useSystem: false, onDismiss: restoreFocus })
    }
    // The cast panel gets the episode's address as it stands in the play list (a script source's
    // address is not resolved first).
    function showCast() {
        if (episodes.length <= playIndex) return
        DLNAPanel.show(episodes[playIndex].url, false, ((detail.vod_name || "") + " " + episodeTitle).trim(), Window.activeFocusItem)
    }
    Component {
        id: episodePanel
        VideoListView { controller: root.controller; isInPlayControllView: root.panelsInPlayer; panelTag: "episodes" }
    }
    Component {
        id: sourcesPanel
        VideoDetailPresentSourcesView { controller: root.controller; panelTag: "sources" }
    }
    Component {
        id: timeSectionPanel
        VideoTimeSectonView { editor: root.controller.sectionEditor }
    }

    // The player's overlay offers this page's episode and play-line lists; they open at the right
    // edge, over the player.
    Binding { target: root.adapter; property: "hasEpisodes"; value: root.episodes.length > 0; when: root.adapter !== null }
    Binding { target: root.adapter; property: "sourceName"; value: root.controller ? root.controller.playSourceName : ""; when: root.adapter !== null }
    Connections {
        target: root.adapter
        function onEpisodesRequested() { root.showEpisodes(true) }
        function onSourcesRequested() { root.showSources(true) }
    }

    Rectangle { anchors.fill: parent; color: Theme.background }

    LoadingView {
        id: loading
        anchors.fill: parent
        controller: root.controller
        content: Config.isLandscape ? landscape : portrait
    }

    // The detail's text rows: a row only for a value that says something ("0", "0.0" and empty
    // values say nothing).
    component InfoList: Flickable {
        required property var page
        id: info
        clip: true
        contentHeight: infoColumn.implicitHeight + 24
        boundsBehavior: Flickable.StopAtBounds
        readonly property var d: page.detail
        function worth(v) { return v !== undefined && v !== null && String(v) !== "" && String(v) !== "0" && String(v) !== "0.0" }
        ColumnLayout {
            id: infoColumn
            x: 16
            y: 12
            width: info.width - 32
            spacing: 6
            FText {
                objectName: "detailTitle"
                Layout.fillWidth: true
                text: info.d.vod_name || ""
                fontSize: 22
                fontWeight: Font.Bold
                maxLines: 2
            }
            Repeater {
                model: [["更新时间：", "vod_time"], ["导演：", "vod_director"], ["演员：", "vod_actor"],
                        ["类型：", "vod_tag"], ["地区：", "vod_area"], ["语言：", "vod_lang"], ["年份：", "vod_year"],
                        ["时长：", "vod_duration"], ["豆瓣评分：", "vod_douban_score"], ["简介：", "vod_content"]]
                delegate: Item {
                    id: infoRow
                    required property var modelData
                    readonly property var value: info.d[modelData[1]]
                    objectName: "infoRow_" + modelData[1]
                    visible: info.worth(value)
                    Layout.fillWidth: true
                    implicitHeight: visible ? Math.max(label.implicitHeight, valueText.y + valueText.implicitHeight) : 0
                    Text {
                        id: label
                        text: infoRow.modelData[0]
                        font.pixelSize: 14
                        font.weight: Font.Medium
                        color: Theme.onSurface
                    }
                    Text {
                        id: valueText
                        x: label.implicitWidth + 4
                        // Digits come from another font than the Chinese label: line the two up
                        // on their first baseline.
                        y: label.baselineOffset - baselineOffset
                        width: infoRow.width - x
                        text: info.worth(infoRow.value) ? String(infoRow.value) : ""
                        font.pixelSize: 14
                        wrapMode: Text.Wrap
                        maximumLineCount: 99
                        color: Theme.onSurfaceVariant
                    }
                }
            }
        }
    }

    // Source and episode buttons, only when there are episodes.
    component PlayBar: RowLayout {
        required property var page
        visible: page.episodes.length > 0
        spacing: 8
        FText {
            objectName: "sourceButton"
            text: page.controller ? page.controller.playSourceName || "播放源" : ""
            accessibleName: "播放源 " + text
            padding: 8
            radius: 8
            maxLines: 1
            backgroundColor: Theme.surfaceVariant
            focusable: true
            onTapped: page.showSources(false)
        }
        FText {
            objectName: "episodeButton"
            text: page.episodeTitle
            accessibleName: "选集 " + text
            padding: 8
            radius: 8
            maxLines: 1
            backgroundColor: Theme.surfaceVariant
            focusable: true
            onTapped: page.showEpisodes(false)
        }
    }

    // Skip sections, cast, favourite.
    component ToolBar: RowLayout {
        required property var page
        spacing: 4
        FText {
            objectName: "timeSectionButton"
            text: "片头/片尾"
            padding: 8
            radius: 8
            color: Theme.primary
            focusable: true
            onTapped: page.showTimeSections()
        }
        IconButton {
            objectName: "pipButton"
            accessibleName: "画中画"
            visible: FPiPController.supportPiP
            icon: "picture_in_picture_alt"
            onTapped: DetailScreens.pictureInPicture(page.controller)
        }
        IconButton {
            objectName: "castButton"
            icon: "cast"
            onTapped: page.showCast()
        }
        IconButton {
            objectName: "favoriteButton"
            icon: page.controller && page.controller.isFavorite ? "favorite" : "favorite_border"
            accessibleName: page.controller && page.controller.isFavorite ? "取消收藏" : "收藏"
            iconColor: page.controller && page.controller.isFavorite ? Theme.error : Theme.onSurface
            onTapped: page.controller.favoriteClick()
        }
    }

    // The poster with a play button, or the player once playback has started.
    component VideoArea: Item {
        required property var page
        id: area
        property bool bigPlayButton: true
        FImage {
            objectName: "detailPoster"
            anchors.fill: parent
            visible: !(page.controller && page.controller.isPlay)
            url: page.detail.vod_pic || ""
            fillMode: Image.PreserveAspectFit
            radius: 10
        }
        IconButton {
            objectName: "posterPlayButton"
            accessibleName: "播放"
            anchors.centerIn: parent
            visible: area.bigPlayButton && !(page.controller && page.controller.isPlay)
            icon: "play_circle"
            iconSize: 64
            iconColor: "white"
            onTapped: page.controller.play()
        }
        Loader {
            objectName: "detailPlayer"
            anchors.fill: parent
            active: page.controller !== null && page.controller.isPlay
            // The page keeps the remote's focus for its own controls (arrows would seek and change
            // the rate over the player); the overlay takes the keys on the fullscreen page.
            sourceComponent: PlayerAdapterView {
                adapter: page.adapter
                viewType: 0
                overlayTakesFocus: false
            }
        }
    }

    Component {
        id: portrait
        ColumnLayout {
            spacing: 8
            Item {
                Layout.fillWidth: true
                Layout.preferredHeight: width / 1.77
                VideoArea { page: root; anchors.fill: parent }
                IconButton {
                    objectName: "backButton"
                    x: 8
                    y: 8
                    icon: "arrow_back"
                    iconColor: "white"
                    backgroundColor: FColor.setAlpha("black", 0.35)
                    onTapped: Router.pop()
                }
            }
            PlayBar { page: root; Layout.alignment: Qt.AlignRight; Layout.rightMargin: 12 }
            ToolBar { page: root; Layout.alignment: Qt.AlignRight; Layout.rightMargin: 8 }
            InfoList { page: root; Layout.fillWidth: true; Layout.fillHeight: true }
        }
    }

    Component {
        id: landscape
        ColumnLayout {
            id: land
            readonly property real shortSide: Math.min(root.width, root.height)
            spacing: 8
            IconButton {
                objectName: "backButton"
                Layout.leftMargin: 8
                Layout.topMargin: 8
                icon: "arrow_back"
                onTapped: Router.pop()
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                spacing: 24
                VideoArea {
                    page: root
                    Layout.alignment: Qt.AlignBottom
                    bigPlayButton: false
                    Layout.preferredWidth: root.controller && root.controller.isPlay ? land.shortSide / 2 : land.shortSide * 0.4 * 0.72
                    Layout.preferredHeight: root.controller && root.controller.isPlay ? land.shortSide / 3 : land.shortSide * 0.4
                }
                ColumnLayout {
                    Layout.alignment: Qt.AlignBottom
                    Layout.fillWidth: true
                    spacing: 12
                    PlayBar { page: root }
                    RowLayout {
                        spacing: 4
                        IconButton {
                            id: playButton
                            objectName: "playButton"
                            icon: root.adapter && root.adapter.playing ? "pause" : "play_arrow"
                            iconSize: 32
                            backgroundColor: Theme.primaryContainer
                            focus: true
                            onTapped: root.controller.play()
                        }
                        IconButton {
                            objectName: "fullscreenButton"
                            accessibleName: "全屏"
                            icon: "fullscreen"
                            onTapped: root.adapter.fullscreen()
                        }
                        ToolBar { page: root }
                    }
                }
            }
            InfoList { page: root; Layout.fillWidth: true; Layout.fillHeight: true }
            Component.onCompleted: playButton.forceActiveFocus()
        }
    }
}
