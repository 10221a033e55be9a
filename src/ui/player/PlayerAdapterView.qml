import QtQuick
import MivoCore
import MivoPlayer
import Mivo

// The video of an adapter: black fill, the picture centred and sized for the fit mode, low filter
// quality, a controls area, and a short level indicator when volume or brightness are set.
// viewType is a PlayerViewType: 0 normal (detail page, `--play` and the fullscreen page: the control
// overlay fills the controls area), 1 float (floating player), 2 live; the last two have an empty
// controls area.
Rectangle {
    id: root
    property StreamPlayerAdapter adapter
    property int viewType: 0
    // FitMode: 0 contain, 1 cover, 2 fill.
    property int fit: 0
    // The fullscreen page pauses when the application goes to the background (and does not
    // resume); the embedded view keeps playing.
    property bool pauseInBackground: false
    // The fullscreen page shows the overlay's fullscreen parts (top bar, lock, slider, lists).
    property bool fullscreenPage: false
    // Whether the overlay takes the keyboard focus when it is created.
    property bool overlayTakesFocus: true
    readonly property alias video: video
    readonly property alias controls: controls
    readonly property PlayerControllView overlay: overlayLoader.item
    // The overlay's "设置": the player settings panel opens at the right edge.
    signal settingsRequested()
    color: "black"
    clip: true

    readonly property real videoAspect: adapter && adapter.videoSize.width > 0 && adapter.videoSize.height > 0
                                        ? adapter.videoSize.width / adapter.videoSize.height : 16 / 9

    MpvVideoItem {
        id: video
        objectName: "mpvVideo"
        adapter: root.adapter
        anchors.centerIn: parent
        smooth: false
        width: root.fit === 2 ? root.width
             : root.fit === 1 ? Math.max(root.width, root.height * root.videoAspect)
             : Math.min(root.width, root.height * root.videoAspect)
        height: root.fit === 2 ? root.height : width / root.videoAspect
    }

    Item {
        id: controls
        objectName: "playerControls"
        anchors.fill: parent
        Loader {
            id: overlayLoader
            anchors.fill: parent
            focus: true
            active: root.viewType === 0 && root.adapter !== null
            sourceComponent: PlayerControllView {
                adapter: root.adapter
                onFullscreenPage: root.fullscreenPage
                takeFocus: root.overlayTakesFocus
                onSettingsRequested: root.settingsRequested()
            }
        }
    }

    Rectangle {
        id: level
        objectName: "levelIndicator"
        property string kind: ""
        property real value: 0
        anchors.centerIn: parent
        width: 180
        height: 44
        radius: 8
        color: Qt.rgba(0, 0, 0, 0.6)
        visible: false
        Row {
            anchors.centerIn: parent
            spacing: 10
            Text {
                text: level.kind === "volume" ? "音量" : "亮度"
                color: "white"
                font.pixelSize: 14
                anchors.verticalCenter: parent.verticalCenter
            }
            Rectangle {
                width: 100
                height: 4
                color: Qt.rgba(1, 1, 1, 0.3)
                anchors.verticalCenter: parent.verticalCenter
                Rectangle { width: parent.width * level.value; height: parent.height; color: "white" }
            }
        }
        Timer { id: levelTimer; interval: 1500; onTriggered: level.visible = false }
    }

    Connections {
        target: root.adapter
        function onLevelIndicatorRequested(kind, value) {
            level.kind = kind
            level.value = value
            level.visible = true
            levelTimer.restart()
        }
    }
    Connections {
        target: Qt.application
        enabled: root.pauseInBackground
        function onStateChanged(state) {
            if (state !== Qt.ApplicationActive && root.adapter && root.adapter.playing) root.adapter.togglePlay()
        }
    }
}
