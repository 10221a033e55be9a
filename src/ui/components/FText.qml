import QtQuick

// Text that can also be a tappable chip: with a background, inner spacing, radius or width it sits
// in a box; it always reacts to taps.
Item {
    id: root
    property string text: ""
    property real fontSize: 14
    property int fontWeight: Font.Normal
    property color color: Theme.onSurface
    property int maxLines: 0
    property int alignment: Text.AlignLeft
    property real padding: 0
    property real margin: 0
    property color backgroundColor: "transparent"
    property real radius: 0
    property real fixedWidth: 0
    property bool focusable: false
    readonly property alias label: label
    signal tapped()
    // What a screen reader says: the text, unless the screen names it otherwise.
    property string accessibleName: text
    property int accessibleRole: focusable ? Accessible.Button : Accessible.StaticText

    function activate() { root.tapped() }

    Accessible.role: accessibleRole
    Accessible.name: accessibleName
    Accessible.focusable: focusable
    Accessible.onPressAction: if (focusable) root.tapped()

    activeFocusOnTab: focusable
    implicitWidth: (fixedWidth > 0 ? fixedWidth : label.implicitWidth + 2 * padding) + 2 * margin
    implicitHeight: label.implicitHeight + 2 * padding + 2 * margin

    Rectangle {
        id: box
        anchors.fill: parent
        anchors.margins: root.margin
        color: root.backgroundColor
        radius: root.radius
        clip: root.radius > 0

        Text {
            id: label
            x: root.padding
            y: root.padding
            width: box.width - 2 * root.padding
            height: box.height - 2 * root.padding
            text: root.text
            color: root.color
            font.family: Theme.fontFamily
            font.pixelSize: root.fontSize
            font.weight: root.fontWeight
            horizontalAlignment: root.alignment
            verticalAlignment: Text.AlignVCenter
            wrapMode: root.maxLines === 1 ? Text.NoWrap : Text.Wrap
            maximumLineCount: root.maxLines > 0 ? root.maxLines : 100000
            elide: Text.ElideRight
        }

        // A focusable chip takes the tap from the press, so controls behind it (under a panel or
        // dialog) never see it; plain text leaves the tap to the control it sits in.
        TapHandler { gesturePolicy: root.focusable ? TapHandler.ReleaseWithinBounds : TapHandler.DragThreshold; onTapped: root.tapped() }
    }
    // Outside the box: a rounded box clips its content, and the ring lies around it.
    FocusRing { target: root; ringRadius: root.radius; anchors.margins: root.margin - 3 }
}
