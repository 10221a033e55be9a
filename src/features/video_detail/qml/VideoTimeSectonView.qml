import QtQuick
import QtQuick.Layouts
import Mivo
import MivoVideoDetail

// The skip-section panel of the detail page. A header with the title and either the plus button
// (the list is shown) or "区间/片尾", "添加" and "取消" (a section is being added); below it the
// add view (the closing length, or the interval's start and end, over a minute-and-second picker)
// or the list of sections, sorted each time it is shown.
//
// Keys: arrows move between the controls, Return activates; on the picker Return goes on from
// the start to the end of an interval, and from the end (or the closing length) to "添加".
FocusScope {
    id: root
    objectName: "videoTimeSectonView"
    property TimeSectionEditor editor
    readonly property bool adding: editor !== null && editor.isAddTime
    readonly property bool endMode: editor !== null && editor.isEndMode
    readonly property bool editingStart: editor !== null && editor.isEditStart

    // The first control of what is shown takes the focus once the panel has its size (the panel
    // gives its own content the focus first while it opens).
    property bool placed: false
    function focusFirst() {
        if (root.adding) picker.focusMinutes()
        else plusButton.forceActiveFocus()
    }
    function place() {
        if (placed || height <= 0 || !editor) return
        placed = true
        Qt.callLater(focusFirst)
    }
    function showList() {
        if (editor && !adding) editor.sortForShow()
    }
    // Deletes a row; the focus goes to the row then in its place (or the one above, or the plus
    // button). Runs here, not in the row: the delete ends the row.
    function removeRow(index) {
        editor.remove(index)
        Qt.callLater(focusRow, index)
    }
    function focusRow(index) {
        const n = sectionList.count
        if (n === 0) { plusButton.forceActiveFocus(); return }
        const row = Math.min(index, n - 1)
        sectionList.positionViewAtIndex(row, ListView.Contain)
        const item = sectionList.itemAtIndex(row)
        if (item) item.focusDelete()
    }

    onHeightChanged: place()
    onEditorChanged: { showList(); place() }
    onAddingChanged: { showList(); Qt.callLater(focusFirst) }
    Component.onCompleted: { showList(); place() }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 48
            spacing: 4
            FText {
                objectName: "timeSectionTitle"
                text: "添加跳过区间"
                fontSize: 18
                fontWeight: Font.Bold
            }
            Item { Layout.fillWidth: true }
            IconButton {
                id: plusButton
                objectName: "addSectionButton"
                accessibleName: "添加跳过片段"
                visible: !root.adding
                icon: "add"
                iconColor: Theme.primary
                onTapped: root.editor.startAdding()
            }
            FText {
                objectName: "sectionModeButton"
                visible: root.adding
                text: "区间/片尾"
                color: Theme.primary
                padding: 8
                radius: 8
                focusable: true
                onTapped: { picker.flush(); root.editor.toggleEndMode() }
            }
            FText {
                id: addButton
                objectName: "confirmAddButton"
                visible: root.adding
                text: "添加"
                color: Theme.primary
                padding: 8
                radius: 8
                focusable: true
                onTapped: { picker.flush(); root.editor.add() }
            }
            FText {
                objectName: "cancelAddButton"
                visible: root.adding
                text: "取消"
                color: Theme.primary
                padding: 8
                radius: 8
                focusable: true
                onTapped: { picker.flush(); root.editor.cancelAdding() }
            }
        }

        // ---------------------------------------------------------------- the add view
        ColumnLayout {
            objectName: "addSectionView"
            visible: root.adding
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 12

            FText {
                objectName: "endHeading"
                visible: root.endMode
                Layout.alignment: Qt.AlignHCenter
                text: "设置片尾时长"
                fontSize: 18
                fontWeight: Font.Bold
            }
            RowLayout {
                objectName: "intervalTimes"
                visible: !root.endMode
                Layout.alignment: Qt.AlignHCenter
                spacing: 16
                FText {
                    objectName: "startTimeText"
                    text: root.editor ? root.editor.durationText(root.editor.startTime) : ""
                    fontSize: 30
                    fontWeight: Font.Bold
                    color: root.editingStart ? Theme.onPrimaryContainer : Theme.onSurfaceVariant
                    backgroundColor: root.editingStart ? Theme.primaryContainer : "transparent"
                    padding: 10
                    radius: 12
                    focusable: true
                    onTapped: { picker.flush(); root.editor.editStart(true) }
                }
                Icon { name: "arrow_forward"; size: 28; color: Theme.onSurfaceVariant }
                FText {
                    objectName: "endTimeText"
                    text: root.editor ? root.editor.durationText(root.editor.endTime) : ""
                    fontSize: 30
                    fontWeight: Font.Bold
                    color: !root.editingStart ? Theme.onPrimaryContainer : Theme.onSurfaceVariant
                    backgroundColor: !root.editingStart ? Theme.primaryContainer : "transparent"
                    padding: 10
                    radius: 12
                    focusable: true
                    onTapped: { picker.flush(); root.editor.editStart(false) }
                }
            }
            FDatePickerView {
                id: picker
                objectName: "timePicker"
                Layout.alignment: Qt.AlignHCenter
                minMinute: root.editor ? root.editor.pickerMinMinute : 0
                maxMinute: root.editor ? root.editor.pickerMaxMinute : 0
                duration: root.editor ? root.editor.pickerDuration : 0
                onChanged: seconds => root.editor.pick(seconds)
                onAccepted: {
                    if (!root.endMode && root.editingStart) root.editor.editStart(false)
                    else addButton.forceActiveFocus()
                }
            }
            // Fills the rest, so that the view spans the panel and its rows sit in the middle.
            Item { Layout.fillWidth: true; Layout.fillHeight: true }
        }

        // ---------------------------------------------------------------- the list
        ListView {
            id: sectionList
            objectName: "sectionList"
            visible: !root.adding
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 4
            model: root.editor ? root.editor.rows : []
            delegate: Item {
                id: row
                required property var modelData
                required property int index
                width: ListView.view.width
                height: 52
                function focusDelete() { deleteButton.forceActiveFocus() }
                Rectangle {
                    anchors.fill: parent
                    anchors.rightMargin: 4
                    radius: 10
                    color: Theme.surface
                }
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 16
                    anchors.rightMargin: 8
                    spacing: 10
                    FText {
                        objectName: "sectionStart_" + row.index
                        text: row.modelData.startText
                        fontSize: 18
                        fontWeight: Font.Bold
                    }
                    FText { text: "-"; fontSize: 18 }
                    FText {
                        objectName: "sectionEnd_" + row.index
                        text: row.modelData.endText
                        fontSize: 18
                        fontWeight: Font.Bold
                    }
                    Item { Layout.fillWidth: true }
                    IconButton {
                        id: deleteButton
                        objectName: "deleteSection_" + row.index
                        accessibleName: "删除片段"
                        icon: "delete"
                        iconColor: Theme.error
                        onTapped: root.removeRow(row.index)
                    }
                }
            }
        }
    }
}
