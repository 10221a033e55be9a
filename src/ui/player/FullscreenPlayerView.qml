import QtQuick
import MivoCore
import MivoPlayer

// The fullscreen page of an adapter: its video over the whole window with the adapter's fit mode.
// The back action is refused here; the page closes only through the adapter's toggleFullscreen
// (Escape or a double click call it until the control overlay takes over).
FocusScope {
    id: page
    objectName: "fullscreenPlayer"
    property StreamPlayerAdapter adapter
    focus: true

    PlayerAdapterView {
        id: player
        objectName: "fullscreenVideo"
        anchors.fill: parent
        adapter: page.adapter
        fit: page.adapter ? page.adapter.fit : 0
        pauseInBackground: true
    }
    TapHandler {
        onDoubleTapped: if (page.adapter) page.adapter.fullscreen()
    }
    Keys.onEscapePressed: if (page.adapter) page.adapter.fullscreen()
    Component.onCompleted: forceActiveFocus()
}
