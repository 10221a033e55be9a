import QtQuick

// A round, focusable icon button.
FButton {
    id: root
    property string icon: ""
    property real iconSize: 24
    property color iconColor: Theme.onSurface
    property string toolTip: ""
    boxWidth: iconSize + 16
    boxHeight: iconSize + 16
    radius: (iconSize + 16) / 2
    Icon {
        anchors.centerIn: parent
        name: root.icon
        size: root.iconSize
        color: root.iconColor
    }
}
