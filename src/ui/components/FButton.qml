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
    // What a screen reader says for this control: its visible texts, unless the screen names it.
    property string accessibleName: textOf(box)
    property int accessibleRole: Accessible.Button

    function activate() { root.tapped() }

    Accessible.role: accessibleRole
    Accessible.name: accessibleName
    Accessible.focusable: focusable
    Accessible.onPressAction: root.tapped()

    // The shown texts below item, in order; icon glyphs and nested controls are left out.
    function textOf(item) {
        let parts = []
        for (let i = 0; i < item.children.length; ++i) {
            const c = item.children[i]
            if (!c.visible) continue
            if (typeof c.text === "string") {
                if (c.text !== "" && !(c.font && c.font.family === Theme.iconFont)) parts.push(c.text)
            } else if (c.accessibleRole === undefined) {
                const inner = textOf(c)
                if (inner !== "") parts.push(inner)
            }
        }
        return parts.join(" ")
    }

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
