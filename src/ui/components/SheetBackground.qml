import QtQuick

// A panel background with two rounded corners: the top ones (a bottom sheet) or, for a side panel
// on the right, the left ones. Qt Quick rectangles round all four, so the rounded rectangle
// reaches past the clipped side.
Item {
    property bool roundLeft: false
    property real cornerRadius: 18
    property color color: Theme.background
    clip: true
    Rectangle {
        x: 0
        y: 0
        width: parent.width + (parent.roundLeft ? parent.cornerRadius : 0)
        height: parent.height + (parent.roundLeft ? 0 : parent.cornerRadius)
        radius: parent.cornerRadius
        color: parent.color
    }
}
