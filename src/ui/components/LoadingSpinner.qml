import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// The loading spinner: a circular indicator whose colour animates between two random colours
// (500 ms, repeating for as long as it exists).
Item {
    id: root
    objectName: "loadingSpinner"
    readonly property color from: FColor.random()
    readonly property color to: FColor.random()
    property color current: from

    BusyIndicator {
        anchors.centerIn: parent
        running: true
        palette.dark: root.current
        Material.accent: root.current
    }
    SequentialAnimation on current {
        loops: Animation.Infinite
        running: true
        ColorAnimation { from: root.from; to: root.to; duration: 500 }
        ColorAnimation { from: root.to; to: root.from; duration: 500 }
    }
}
