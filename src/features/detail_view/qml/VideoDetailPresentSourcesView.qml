import QtQuick
import QtQuick.Layouts
import MivoCore
import Mivo

// The play-line panel: every line found on the sources, in the order they were accepted; it grows
// while open. The line in use is highlighted; choosing a line switches to it and plays.
FocusScope {
    id: root
    objectName: "sourcesView"
    property var controller
    property string panelTag: "sources"

    ListView {
        id: list
        objectName: "sourceLines"
        anchors.fill: parent
        anchors.margins: 8
        clip: true
        spacing: 6
        focus: true
        keyNavigationEnabled: true
        model: root.controller ? root.controller.sourceList : null
        delegate: FocusScope {
            id: row
            required property int index
            required property string vodName
            required property string sourceName
            required property string updateText
            required property bool inUse
            width: list.width
            height: 60
            focus: ListView.isCurrentItem
            FButton {
                objectName: "sourceLine_" + row.index
                anchors.fill: parent
                radius: 10
                focus: true
                backgroundColor: row.inUse ? Theme.primaryContainer : Theme.surfaceVariant
                onTapped: {
                    root.controller.changeLine(row.index)
                    Toast.close(root.panelTag)
                }
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 12
                    anchors.rightMargin: 12
                    spacing: 12
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        FText { Layout.fillWidth: true; text: row.vodName; maxLines: 1; fontWeight: Font.Medium; color: row.inUse ? Theme.primary : Theme.onSurface }
                        FText { Layout.fillWidth: true; text: row.sourceName; maxLines: 1; fontSize: 12; color: Theme.onSurfaceVariant }
                    }
                    FText { text: row.updateText; fontSize: 12; maxLines: 1; color: Theme.onSurfaceVariant }
                }
            }
        }
    }
}
