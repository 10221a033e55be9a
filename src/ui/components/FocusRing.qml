import QtQuick

// The visible mark of the focused control (keyboard and TV remote).
Rectangle {
    property Item target: parent
    property real ringRadius: 6
    anchors.fill: parent
    anchors.margins: -3
    radius: ringRadius + 3
    color: "transparent"
    border.width: 3
    border.color: Theme.focusRing
    visible: target && target.activeFocus
    z: 100
}
