import QtQuick

// A draggable floating box (the floating player): starts at (0, 100); after a drag it comes to
// rest inside the area it moves in.
Item {
    id: root
    default property alias content: box.data
    property real posX: 0
    property real posY: 100
    anchors.fill: parent

    Item {
        id: box
        x: root.posX
        y: root.posY
        width: childrenRect.width
        height: childrenRect.height

        DragHandler {
            id: drag
            target: null
            property real startX: 0
            property real startY: 0
            onActiveChanged: {
                if (active) {
                    startX = root.posX
                    startY = root.posY
                } else {
                    root.posX = Math.max(0, Math.min(root.posX, root.width - box.width))
                    root.posY = Math.max(0, Math.min(root.posY, root.height - box.height))
                }
            }
            onTranslationChanged: {
                if (!active) return
                root.posX = startX + translation.x
                root.posY = startY + translation.y
            }
        }
    }
}
