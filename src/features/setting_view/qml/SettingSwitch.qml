import QtQuick
import Mivo

// The switch drawn at the right of a switch item; it only shows `checked`.
Rectangle {
    id: root
    property bool checked: false
    implicitWidth: 48
    implicitHeight: 28
    radius: height / 2
    color: checked ? Theme.primary : Theme.surfaceVariant
    border.width: checked ? 0 : 2
    border.color: Theme.outline
    Behavior on color { ColorAnimation { duration: 150 } }
    Rectangle {
        width: root.checked ? 20 : 14
        height: width
        radius: width / 2
        anchors.verticalCenter: parent.verticalCenter
        x: root.checked ? root.width - width - 4 : 7
        color: !root.checked ? Theme.outline : Theme.dark ? Theme.background : Qt.rgba(1, 1, 1, 1)
        Behavior on x { NumberAnimation { duration: 150 } }
    }
}
