import QtQuick
import MivoCore
import Mivo
import MivoLive

// The group panel: the shown groups (pressing one hides it) and the hidden ones (pressing one
// shows it again, as the last tab). The choice lasts until the channels load again. The focus
// stays where the pressed group was, so a remote can hide several in a row.
Flickable {
    id: panel
    objectName: "liveGroupPanel"
    property var controller
    property LiveGroupListModel shown
    property LiveGroupListModel hidden
    contentHeight: column.implicitHeight + 32
    clip: true

    // After a press the pressed chip is gone: the focus goes to the chip now at its place, else
    // to the last of its section, else to the first chip of the other section.
    function refocus(hiddenSection, index) {
        const same = hiddenSection ? hiddenChips : shownChips
        const other = hiddenSection ? shownChips : hiddenChips
        const target = same.count > 0 ? same.itemAt(Math.min(index, same.count - 1))
                                       : (other.count > 0 ? other.itemAt(0) : null)
        if (target) target.forceActiveFocus()
    }
    function press(hiddenSection, index) {
        if (hiddenSection) controller.showGroup(index)
        else controller.hideGroup(index)
        Qt.callLater(refocus, hiddenSection, index)
    }
    Component.onCompleted: Qt.callLater(refocus, shownChips.count === 0, 0)

    Column {
        id: column
        x: 16
        y: 8
        width: panel.width - 32
        spacing: 12

        FText { text: "展示分类"; fontSize: 20; fontWeight: Font.Bold }
        Flow {
            width: parent.width
            spacing: 10
            Repeater {
                id: shownChips
                model: panel.shown
                delegate: FText {
                    required property string name
                    required property int index
                    objectName: "shownGroup_" + name
                    text: name
                    fontSize: 14
                    padding: 10
                    radius: 16
                    backgroundColor: Theme.primaryContainer
                    color: Theme.onPrimaryContainer
                    focusable: true
                    onTapped: panel.press(false, index)
                }
            }
        }
        FText { text: "隐藏分类"; fontSize: 20; fontWeight: Font.Bold }
        Flow {
            width: parent.width
            spacing: 10
            Repeater {
                id: hiddenChips
                model: panel.hidden
                delegate: FText {
                    required property string name
                    required property int index
                    objectName: "hiddenGroup_" + name
                    text: name
                    fontSize: 14
                    padding: 10
                    radius: 16
                    backgroundColor: Theme.surfaceVariant
                    color: Theme.onSurfaceVariant
                    focusable: true
                    onTapped: panel.press(true, index)
                }
            }
        }
    }
}
