import QtQuick
import QtQuick.Window
import MivoCore
import MivoPlayer

// Picture-in-picture: while FPiPController holds an adapter, the application window turns into a
// small frameless window above the others, showing only that adapter's video; closing it gives the
// window back its place, size and page. The window is moved by dragging the video; the buttons show
// while the pointer is over it. Space plays or pauses, Return or Escape closes it.
FocusScope {
    id: root
    objectName: "pictureInPicture"
    anchors.fill: parent
    z: 10000
    visible: adapter !== null

    readonly property StreamPlayerAdapter adapter: FPiPController.adapter
    readonly property var win: Window.window
    // The window as it was before, restored on close.
    property var saved: null
    property Item focusBefore: null

    onAdapterChanged: adapter ? enter() : leave()

    function enter() {
        if (!win) return
        if (saved === null) {
            saved = { x: win.x, y: win.y, width: win.width, height: win.height, flags: win.flags,
                      minimumWidth: win.minimumWidth, minimumHeight: win.minimumHeight,
                      visibility: win.visibility, title: win.title }
            focusBefore = win.activeFocusItem
        }
        const screen = win.screen
        win.showNormal()
        win.minimumWidth = 240
        win.minimumHeight = 135
        win.flags = saved.flags | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
        win.width = 400
        win.height = 225
        win.x = screen.virtualX + screen.width - 400 - 32
        win.y = screen.virtualY + screen.height - 225 - 96
        win.title = FPiPController.title
        root.forceActiveFocus()
    }
    function leave() {
        if (!win || saved === null) return
        const s = saved
        saved = null
        win.flags = s.flags
        win.minimumWidth = s.minimumWidth
        win.minimumHeight = s.minimumHeight
        win.title = s.title
        if (s.visibility === Window.Maximized) win.showMaximized()
        else if (s.visibility === Window.FullScreen) win.showFullScreen()
        else {
            win.showNormal()
            win.x = s.x
            win.y = s.y
            win.width = s.width
            win.height = s.height
        }
        if (focusBefore) focusBefore.forceActiveFocus()
        focusBefore = null
    }

    Keys.onPressed: (event) => {
        if (!root.adapter) return
        if (event.key === Qt.Key_Space || event.key === Qt.Key_MediaTogglePlayPause) {
            root.adapter.togglePlay()
            event.accepted = true
        } else if (event.key === Qt.Key_Escape || event.key === Qt.Key_Back || event.key === Qt.Key_Return
                   || event.key === Qt.Key_Enter) {
            FPiPController.close()
            event.accepted = true
        } else {
            // Nothing under the small window takes keys.
            event.accepted = true
        }
    }

    // Made only while a video is held: an idle video view would still keep a window-sized
    // framebuffer.
    Loader {
        anchors.fill: parent
        active: root.adapter !== null
        sourceComponent: PlayerAdapterView {
            objectName: "pipVideo"
            adapter: root.adapter
            viewType: 1
        }
    }

    // Takes the presses meant for the page under it; a drag moves the window.
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        onPressed: if (root.win) root.win.startSystemMove()
    }
    HoverHandler { id: hover }

    Rectangle {
        objectName: "pipBar"
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 40
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0.7) }
            GradientStop { position: 1; color: "transparent" }
        }
        opacity: hover.hovered || (root.adapter && !root.adapter.playing) ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 150 } }
        Text {
            anchors { left: parent.left; leftMargin: 10; right: buttons.left; verticalCenter: parent.verticalCenter }
            text: FPiPController.title
            color: "white"
            font.pixelSize: 13
            elide: Text.ElideRight
        }
        Row {
            id: buttons
            anchors { right: parent.right; rightMargin: 4; verticalCenter: parent.verticalCenter }
            spacing: 2
            IconButton {
                objectName: "pipPlayButton"
                focusable: false
                icon: root.adapter && root.adapter.playing ? "pause" : "play_arrow"
                iconSize: 20
                iconColor: "white"
                onTapped: if (root.adapter) root.adapter.togglePlay()
            }
            IconButton {
                objectName: "pipBackButton"
                accessibleName: "回到播放页"
                focusable: false
                icon: "picture_in_picture_alt"
                iconSize: 20
                iconColor: "white"
                onTapped: FPiPController.close()
            }
        }
    }
}
