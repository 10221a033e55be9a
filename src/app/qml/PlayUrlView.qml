import QtQuick
import QtQuick.Layouts
import MivoCore
import Mivo
import MivoPlayer

// `--play URL`: an address playing in the embedded video view with its control overlay (which holds
// the keys), the title, the time and a fullscreen button. The page owns its adapter and releases it
// when it leaves.
Rectangle {
    id: page
    objectName: "playUrlPage"
    property string url: ""
    property string title: ""
    color: Theme.background

    StreamPlayerAdapter { id: adapter }

    function clock(ms) {
        const s = Math.floor(ms / 1000)
        const m = Math.floor(s / 60)
        return m + ":" + String(s % 60).padStart(2, "0")
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12
        FText {
            Layout.fillWidth: true
            text: page.title !== "" ? page.title : page.url
            fontSize: 18
            fontWeight: Font.Bold
            maxLines: 1
        }
        PlayerAdapterView {
            id: player
            objectName: "embeddedVideo"
            Layout.fillWidth: true
            Layout.preferredHeight: width * 9 / 16
            Layout.maximumHeight: page.height - 140
            adapter: adapter
            viewType: 0
        }
        RowLayout {
            spacing: 12
            IconButton {
                objectName: "playPauseButton"
                icon: adapter.playing ? "pause" : "play_arrow"
                onTapped: adapter.togglePlay()
            }
            FText {
                objectName: "clock"
                text: page.clock(adapter.position) + " / " + page.clock(adapter.duration)
                color: Theme.onSurfaceVariant
            }
            Item { Layout.fillWidth: true }
            IconButton {
                objectName: "fullscreenButton"
                icon: "fullscreen"
                onTapped: adapter.fullscreen()
            }
        }
        Item { Layout.fillHeight: true }
    }

    Component.onCompleted: adapter.playFromView(true, false, "", page.url, page.title)
    Component.onDestruction: adapter.releaseFromView()
}
