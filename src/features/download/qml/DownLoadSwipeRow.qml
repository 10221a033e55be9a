import QtQuick
import Mivo

// A list row whose content slides left to uncover a red "删除" action: by a sideways drag, or with
// the keys through openActions() (the action then takes the focus). Left or Escape on the action
// closes it again.
Item {
    id: row
    default property alias content: body.data
    property string deleteName: ""
    readonly property real actionWidth: 92
    property real openAmount: 0
    readonly property bool isOpen: openAmount > 0
    readonly property alias deleteButton: deleteButton
    // Where the focus goes when the action closes by key.
    property Item returnFocus: null
    signal deleteTapped()

    function openActions() {
        openAmount = actionWidth
        deleteButton.forceActiveFocus()
    }
    function closeActions() {
        const hadFocus = deleteButton.activeFocus
        openAmount = 0
        if (hadFocus && returnFocus) returnFocus.forceActiveFocus()
    }

    Behavior on openAmount { enabled: !drag.active; NumberAnimation { duration: 160; easing.type: Easing.OutCubic } }

    // The content gives way to the action (it narrows rather than slides, so on a wide row the
    // name stays in view).
    Item {
        id: body
        width: row.isOpen ? row.width - row.openAmount - 6 : row.width
        height: row.height
        DragHandler {
            id: drag
            target: null
            yAxis.enabled: false
            property real startAmount: 0
            onActiveChanged: {
                if (active) {
                    startAmount = row.openAmount
                } else if (row.openAmount > row.actionWidth / 2) {
                    row.openAmount = row.actionWidth
                } else {
                    row.openAmount = 0
                }
            }
            onTranslationChanged: if (active) row.openAmount = Math.max(0, Math.min(row.actionWidth, startAmount - translation.x))
        }
    }

    Item {
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.topMargin: 4
        anchors.bottomMargin: 4
        width: row.openAmount
        visible: row.isOpen
        clip: row.openAmount < row.actionWidth
        FButton {
            id: deleteButton
            objectName: row.deleteName
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            boxWidth: row.actionWidth
            radius: 12
            backgroundColor: "#e53935"
            onTapped: {
                row.closeActions()
                row.deleteTapped()
            }
            Keys.onLeftPressed: event => { row.closeActions(); event.accepted = true }
            Keys.onEscapePressed: event => { row.closeActions(); event.accepted = true }
            Column {
                anchors.centerIn: parent
                spacing: 2
                Icon { anchors.horizontalCenter: parent.horizontalCenter; name: "delete"; color: "white"; size: 22 }
                FText { anchors.horizontalCenter: parent.horizontalCenter; text: "删除"; color: "white"; fontSize: 13 }
            }
        }
    }
}
