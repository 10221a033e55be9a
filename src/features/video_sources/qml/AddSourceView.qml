import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import MivoCore
import Mivo
import MivoVideoSources

// The add screen for one source: "添加视频源" (tested before it is added) or "添加直播源". Two
// fields that take line breaks and grow to nine lines, the "放入首位" box and "添加". Up and down
// leave a field from its first or last line.
FocusScope {
    id: root
    objectName: "addSourceView"
    property bool isVideo: true
    // Held as var: Qt 6.4's compiled bindings fail to assign an invokable's object result to a
    // typed property.
    readonly property var controller: VideoSourcesScreens.addSource(!isVideo)

    component Field: ScrollView {
        id: scroll
        required property string hint
        required property string value
        property alias area: area
        signal edited(string text)
        signal leaveUp()
        signal leaveDown()
        readonly property real lineHeight: area.font.pixelSize * 1.45
        Layout.fillWidth: true
        Layout.preferredHeight: Math.min(area.implicitHeight, 9 * lineHeight + area.topPadding + area.bottomPadding)
        TextArea {
            id: area
            placeholderText: scroll.hint
            Accessible.name: scroll.hint
            text: scroll.value
            wrapMode: TextEdit.Wrap
            font.family: Theme.fontFamily
            font.pixelSize: 16
            leftPadding: 12
            rightPadding: 12
            topPadding: 10
            bottomPadding: 10
            activeFocusOnTab: true
            onTextChanged: if (text !== scroll.value) scroll.edited(text)
            background: Rectangle {
                radius: 10
                color: Theme.surfaceVariant
                border.width: area.activeFocus ? 2 : 0
                border.color: Theme.primary
            }
            // From the first line up and from the last line down leave the field.
            function lineTop(position) { return positionToRectangle(position).y }
            Keys.onUpPressed: event => {
                if (lineTop(cursorPosition) <= lineTop(0)) { scroll.leaveUp(); event.accepted = true }
                else event.accepted = false
            }
            Keys.onDownPressed: event => {
                if (lineTop(cursorPosition) >= lineTop(length)) { scroll.leaveDown(); event.accepted = true }
                else event.accepted = false
            }
        }
    }

    Rectangle { anchors.fill: parent; color: Theme.background }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 8
            spacing: 4
            IconButton {
                id: backButton
                objectName: "backButton"
                icon: "arrow_back"
                onTapped: Router.pop()
            }
            FText {
                objectName: "addSourceTitle"
                text: root.isVideo ? "添加视频源" : "添加直播源"
                fontSize: 20
                fontWeight: Font.Bold
            }
            Item { Layout.fillWidth: true }
        }
        Flickable {
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentHeight: form.implicitHeight + 32
            boundsBehavior: Flickable.StopAtBounds
            ColumnLayout {
                id: form
                x: 16
                y: 8
                width: Math.min(parent.width - 32, 720)
                spacing: 16
                Field {
                    id: nameField
                    objectName: "nameField"
                    hint: "请输入源名称"
                    value: root.controller.name
                    onEdited: text => root.controller.name = text
                    onLeaveUp: backButton.forceActiveFocus()
                    onLeaveDown: addressField.area.forceActiveFocus()
                }
                Field {
                    id: addressField
                    objectName: "addressField"
                    hint: "请输入源地址"
                    value: root.controller.address
                    onEdited: text => root.controller.address = text
                    onLeaveUp: nameField.area.forceActiveFocus()
                    onLeaveDown: insertFirst.forceActiveFocus()
                }
                FButton {
                    id: insertFirst
                    objectName: "insertFirst"
                    radius: 8
                    padding: 6
                    onTapped: root.controller.isInsertFirst = !root.controller.isInsertFirst
                    Row {
                        spacing: 6
                        Icon {
                            objectName: "insertFirstBox"
                            name: root.controller.isInsertFirst ? "check_box" : "check_box_outline_blank"
                            color: Theme.primary
                        }
                        FText { anchors.verticalCenter: parent.verticalCenter; text: "放入首位" }
                    }
                }
                FText {
                    objectName: "addButton"
                    Layout.fillWidth: true
                    text: "添加"
                    fontSize: 16
                    fontWeight: Font.Medium
                    alignment: Text.AlignHCenter
                    color: FColor.white
                    backgroundColor: Theme.primary
                    padding: 12
                    radius: 10
                    focusable: true
                    onTapped: root.controller.save()
                }
            }
        }
    }
    Component.onCompleted: nameField.area.forceActiveFocus()
}
