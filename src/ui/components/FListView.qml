import QtQuick

// A list with spacers: 2 × count + 1 children (none for no items): the ends are 18 × 18 spacers
// with edge spacing, odd places hold the items, the other even places are `spacing` spacers.
ListView {
    id: root
    property Component itemDelegate
    property int itemCount: 0
    property bool edgeSpacing: false
    property real itemSpacing: 0

    clip: true
    keyNavigationEnabled: false
    model: itemCount === 0 ? 0 : 2 * itemCount + 1
    delegate: Loader {
        required property int index
        readonly property bool isItem: index % 2 === 1
        readonly property bool isEdge: index === 0 || index === root.count - 1
        sourceComponent: isItem ? root.itemDelegate : spacer
        property int itemIndex: (index - 1) / 2
        Component {
            id: spacer
            Item {
                width: isEdge ? (root.edgeSpacing ? 18 : 0) : root.itemSpacing
                height: width
            }
        }
    }
}
