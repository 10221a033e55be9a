import QtQuick
import QtQuick.Layouts
import Mivo

// One row of the settings page: a plain item (title, then a chevron or its own icon) or a switch
// item (title, a dimmed subtitle, the switch); a thin divider below. Return or a tap runs it.
FButton {
    id: root
    property string title: ""
    property string subtitle: ""
    property string icon: ""
    property bool isSwitch: false
    property bool checked: false

    Layout.fillWidth: true
    Layout.leftMargin: 8
    Layout.rightMargin: 8
    boxHeight: isSwitch ? 68 : 54
    radius: 10
    accessibleName: title
    accessibleRole: isSwitch ? Accessible.CheckBox : Accessible.Button
    Accessible.description: subtitle
    Accessible.checkable: isSwitch
    Accessible.checked: isSwitch && checked
    Accessible.onToggleAction: if (isSwitch) root.tapped()

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: 12
        Column {
            Layout.fillWidth: true
            spacing: 3
            FText {
                objectName: root.objectName + "_title"
                width: parent.width
                text: root.title
                fontSize: 16
                maxLines: 1
            }
            FText {
                visible: root.subtitle !== ""
                text: root.subtitle
                fontSize: 12
                color: Theme.onSurfaceVariant
            }
        }
        SettingSwitch {
            objectName: root.objectName + "_switch"
            visible: root.isSwitch
            checked: root.checked
        }
        Icon {
            visible: !root.isSwitch
            name: root.icon !== "" ? root.icon : "chevron_right"
            size: 22
            color: Theme.onSurfaceVariant
        }
    }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        height: 1
        color: FColor.setAlpha(Theme.onSurface, 0.08)
    }
}
