import QtQuick
import QtQuick.Layouts
import MivoCore
import Mivo
import MivoClassMain

// The category panel: shown categories as draggable chips (drop one on another to reorder, tap to
// hide) and hidden ones (tap to show).
Flickable {
    id: panel
    property ClassMainController controller
    objectName: "categoryPanel"
    contentHeight: column.implicitHeight + 32
    clip: true

    Column {
        id: column
        x: 16
        y: 8
        width: panel.width - 32
        spacing: 12

        FText { text: "展示分类"; fontSize: 20; fontWeight: Font.Bold }
        FText { text: "拖动排序"; fontSize: 12; color: Theme.onSurfaceVariant }
        Flow {
            objectName: "shownChips"
            width: parent.width
            spacing: 10
            Repeater {
                model: panel.controller.showClassList
                delegate: Item {
                    id: slot
                    required property string name
                    required property string typeName
                    required property int index
                    width: chip.implicitWidth
                    height: chip.implicitHeight

                    // The place left behind while the chip is dragged (style 2: invisible).
                    CategoryChip {
                        id: chip
                        objectName: "shownChip_" + slot.name
                        text: slot.typeName
                        opacity: drag.active ? 0 : 1
                        onTapped: panel.controller.changeAndSaveShowList(slot.name, false)
                        Drag.active: drag.active
                        Drag.keys: ["category"]
                        Drag.mimeData: { "text/plain": String(slot.index) }
                        Drag.hotSpot.x: width / 2
                        Drag.hotSpot.y: height / 2
                        property int dragIndex: slot.index
                        DragHandler {
                            id: drag
                            onActiveChanged: {
                                if (!active) {
                                    chip.Drag.drop()
                                    chip.x = 0
                                    chip.y = 0
                                }
                            }
                        }
                    }
                    // The feedback: a normal chip following the pointer.
                    CategoryChip {
                        visible: drag.active
                        text: slot.typeName
                        x: chip.x
                        y: chip.y
                        z: 10
                    }
                    DropArea {
                        anchors.fill: parent
                        keys: ["category"]
                        onDropped: (drop) => panel.controller.moveShownCategory(drop.source ? drop.source.dragIndex : -1, slot.index)
                    }
                }
            }
        }

        FText { text: "隐藏分类"; fontSize: 20; fontWeight: Font.Bold }
        Flow {
            objectName: "hiddenChips"
            width: parent.width
            spacing: 10
            Repeater {
                model: panel.controller.hideClassList
                delegate: CategoryChip {
                    required property string name
                    required property string typeName
                    objectName: "hiddenChip_" + name
                    text: typeName
                    onTapped: panel.controller.changeAndSaveShowList(name, true)
                }
            }
        }
    }
}
