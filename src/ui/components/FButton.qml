import QtQuick

// A tappable, focusable box around its children.
Item {
    id: root
    default property alias content: box.data
    property real boxWidth: 0
    property real boxHeight: 0
    property color backgroundColor: "transparent"
    property real radius: 0
    property real padding: 0
    property real margin: 0
    property bool focusable: true
    signal tapped()

    function activate() { root.tapped() }

    activeFocusOnTab: focusable
    implicitWidth: (boxWidth > 0 ? boxWidth : childrenWidth() + 2 * padding) + 2 * margin
    implicitHeight: (boxHeight > 0 ? boxHeight : childrenHeight() + 2 * padding) + 2 * margin

    function childrenWidth() {
        let w = 0
        for (let i = 0; i < box.children.length; ++i) w = Math.max(w, box.children[i].implicitWidth || box.children[i].width)
        return w
    }
    function childrenHeight() {
        let h = 0
        for (let i = 0; i < box.children.length; ++i) h = Math.max(h, box.children[i].implicitHeight || box.children[i].height)
        return h
    }

    Rectangle {
        id: surface
        anchors.fill: parent
        anchors.margins: root.margin
        color: hover.hovered && root.backgroundColor.a === 0 ? FColor.setAlpha(Theme.onSurface, 0.06) : root.backgroundColor
        radius: root.radius
        clip: root.radius > 0
        Behavior on color { ColorAnimation { duration: 200 } }

        Item {
            id: box
            anchors.fill: parent
            anchors.margins: root.padding
        }
        HoverHandler { id: hover }
        // Exclusive from the press: the topmost control takes the tap, and controls behind it
        // (under a panel or dialog) never see it.
        TapHandler { gesturePolicy: TapHandler.ReleaseWithinBounds; onTapped: root.tapped() }
    }
    FocusRing { target: root; ringRadius: root.radius; anchors.margins: root.margin - 3 }
}
