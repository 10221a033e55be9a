import QtQuick
import MivoCore
import MivoPlayer
import Mivo
import MivoHome
import MivoCasting

// The floating mini player over the screens: a movable card with the video and a row of buttons
// (close, cast for live channels, play/pause, fullscreen). Made for one model; the shell makes a new
// one for every new floating video, and removing it releases the player.
FMovableView {
    id: root
    objectName: "floatVideoView"
    required property var model
    // Two thirds of the shortest side of the area it moves in.
    readonly property real videoWidth: Math.min(width, height) * 2 / 3

    FloatVideoState {
        id: state
        model: root.model
    }
    readonly property FloatVideoState floatState: state

    Rectangle {
        id: card
        objectName: "floatVideoCard"
        // The remote's arrows stay on the card's buttons (the page under it comes after them).
        property bool focusGroup: true
        x: 8
        y: 8
        width: column.width + 16
        height: column.height + 16
        radius: 8
        color: Theme.secondaryContainer
        // A soft shadow under the card.
        Rectangle {
            z: -1
            anchors.fill: parent
            anchors.margins: -4
            radius: 12
            color: FColor.setAlpha("black", 0.18)
        }

        Column {
            id: column
            x: 8
            y: 8
            spacing: 0
            PlayerAdapterView {
                objectName: "floatVideo"
                width: root.videoWidth
                height: root.videoWidth * 0.6
                adapter: state.adapter
                viewType: 1
            }
            Item {
                width: root.videoWidth
                height: 50
                Row {
                    objectName: "floatVideoButtons"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: 200
                    readonly property int count: state.isLive ? 4 : 3
                    spacing: (width - count * 50) / Math.max(1, count - 1)
                    IconButton {
                        objectName: "floatCloseButton"
                        accessibleName: "关闭小窗"
                        icon: "close"
                        iconSize: 34
                        iconColor: Theme.onSecondaryContainer
                        onTapped: state.close()
                    }
                    IconButton {
                        objectName: "floatCastButton"
                        visible: state.isLive
                        icon: "cast"
                        iconSize: 34
                        iconColor: Theme.onSecondaryContainer
                        // A live channel goes to the renderer as it is (never through the proxy).
                        onTapped: DLNAPanel.show(root.model.url, true, state.title, this)
                    }
                    IconButton {
                        objectName: "floatPlayButton"
                        icon: state.adapter.playing ? "pause" : "play_arrow"
                        iconSize: 34
                        iconColor: Theme.onSecondaryContainer
                        onTapped: state.playOrPause()
                    }
                    IconButton {
                        objectName: "floatFullscreenButton"
                        accessibleName: "全屏"
                        icon: "fullscreen"
                        iconSize: 34
                        iconColor: Theme.onSecondaryContainer
                        onTapped: state.toggleFullscreen()
                    }
                }
            }
        }
    }
}
