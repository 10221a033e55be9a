import QtQuick

// Shows its child when `show` is true and an empty zero-size box otherwise, fading and resizing
// over 400 ms.
Item {
    id: root
    default property alias content: holder.data
    property bool show: true
    clip: true
    implicitWidth: show ? holder.childrenRect.width : 0
    implicitHeight: show ? holder.childrenRect.height : 0
    Behavior on implicitHeight { NumberAnimation { duration: 400; easing.type: Easing.OutCubic } }
    Behavior on implicitWidth { NumberAnimation { duration: 400; easing.type: Easing.OutCubic } }
    Item {
        id: holder
        opacity: root.show ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 400 } }
    }
}
