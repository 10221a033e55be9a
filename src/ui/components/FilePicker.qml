import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import MivoCore
import Mivo

// The in-app file picker, driven by arrows, Return and Escape as well as by the pointer: a folder
// listing (the parent folder first, then folders, then the files with the wanted extension);
// Return on a folder enters it, on a file picks it. For saving, a file-name field and "保存" pick
// a new file in the shown folder. `finished(path)` reports the choice once the picker is closed
// ("" when nothing was picked).
Popup {
    id: picker
    objectName: "filePicker"
    property string title: "选择文件"
    property string suffix: "json"
    property bool saveMode: false
    property string fileName: ""
    property string pickedPath: ""
    signal finished(string path)

    function pick(path) {
        if (path === "") return
        picker.pickedPath = path
        picker.close()
    }
    function save() {
        const path = files.savePath(nameField.text)
        if (path !== "") files.remember()
        pick(path)
    }

    parent: Overlay.overlay
    width: Math.min(560, parent ? parent.width - 32 : 560)
    height: Math.min(520, parent ? parent.height - 48 : 520)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    modal: true
    focus: true
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape
    padding: 16
    background: Rectangle { color: Theme.background; radius: 14 }
    // No fading: the picker is gone at once, before what its choice opens.
    enter: null
    exit: null
    onAboutToShow: {
        pickedPath = ""
        Router.overlayOpened(picker)
        files.reload()
        nameField.text = picker.fileName
        list.currentIndex = files.count > 1 ? 1 : 0
    }
    onOpened: list.forceActiveFocus()
    onClosed: {
        Router.overlayClosed(picker)
        picker.finished(picker.pickedPath)
    }

    FilePickerModel {
        id: files
        suffix: picker.suffix
        onFolderChanged: list.currentIndex = 0
    }

    contentItem: ColumnLayout {
        spacing: 8
        FText { text: picker.title; fontSize: 18; fontWeight: Font.Bold }
        FText {
            objectName: "filePickerFolder"
            Layout.fillWidth: true
            text: files.folder
            fontSize: 12
            maxLines: 2
            color: Theme.onSurfaceVariant
        }
        ListView {
            id: list
            objectName: "filePickerList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            focus: true
            keyNavigationEnabled: true
            highlightMoveDuration: 0
            model: files
            delegate: FocusScope {
                id: row
                required property int index
                required property string name
                required property bool isDir
                required property bool isParent
                width: list.width
                height: 40
                focus: ListView.isCurrentItem
                FButton {
                    objectName: "fileRow_" + row.name
                    anchors.fill: parent
                    anchors.margins: 3
                    radius: 8
                    focus: true
                    onActiveFocusChanged: if (activeFocus) list.currentIndex = row.index
                    onTapped: picker.pick(files.open(row.index))
                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 8
                        anchors.rightMargin: 8
                        spacing: 10
                        Icon {
                            name: row.isParent ? "arrow_upward" : row.isDir ? "folder" : "description"
                            size: 20
                            color: row.isDir ? Theme.primary : Theme.onSurfaceVariant
                        }
                        FText { Layout.fillWidth: true; text: row.name; maxLines: 1 }
                    }
                }
            }
            FText {
                anchors.centerIn: parent
                visible: files.count === 0
                text: "没有文件"
                color: Theme.onSurfaceVariant
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            TextField {
                id: nameField
                objectName: "filePickerName"
                visible: picker.saveMode
                Layout.fillWidth: true
                placeholderText: "文件名"
                Accessible.name: "文件名"
                font.family: Theme.fontFamily
                activeFocusOnTab: true
                onAccepted: picker.save()
            }
            Item { visible: !picker.saveMode; Layout.fillWidth: true }
            FText {
                objectName: "filePickerCancel"
                text: "取消"
                padding: 10
                radius: 8
                focusable: true
                onTapped: picker.close()
            }
            FText {
                objectName: "filePickerSave"
                visible: picker.saveMode
                text: "保存"
                color: Theme.primary
                padding: 10
                radius: 8
                focusable: true
                onTapped: picker.save()
            }
        }
    }
}
