import QtQuick
import MivoCore
import MivoPlayer

// The fullscreen page of an adapter: its video over the whole window with the adapter's fit mode.
// The back action is refused here; the page closes only through the adapter's toggleFullscreen
// (the control overlay's back arrow, fullscreen button, F or Escape).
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
        fullscreenPage: true
        focus: true
    }
    Component.onCompleted: forceActiveFocus()
}
