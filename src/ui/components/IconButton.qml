import QtQuick

// A round, focusable icon button.
FButton {
    id: root
    property string icon: ""
    property real iconSize: 24
    property color iconColor: Theme.onSurface
    property string toolTip: ""
    // The glyph's ligature is English; a screen reader gets the Chinese name of what the button
    // does. Screens name buttons whose meaning the glyph alone does not say.
    accessibleName: toolTip !== "" ? toolTip : IconNames.of(icon)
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
