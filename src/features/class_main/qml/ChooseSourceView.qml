import QtQuick
import QtQuick.Controls
import MivoCore
import Mivo
import MivoHome

// The source picker: the displayed sources, the current one highlighted and scrolled to the middle
// (with the focus) once the list has its size; choosing one makes it current and closes the panel.
ListView {
    id: list
    objectName: "chooseSourceView"
    property bool placed: false
    clip: true
    keyNavigationEnabled: false
    spacing: 2
    model: HomeController.displaySources
    delegate: FButton {
        id: row
        required property string name
        required property string detail
        required property bool current
        required property int index
        objectName: "sourceRow_" + index
        width: list.width - 24
        x: 12
        boxHeight: rowColumn.implicitHeight + 20
        radius: 10
        backgroundColor: current ? Theme.primaryContainer : "transparent"
        onTapped: {
            HomeController.chooseSource(row.index)
            Toast.close()
        }
        Column {
            id: rowColumn
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 24
            spacing: 2
            FText { width: parent.width; text: row.name; fontWeight: Font.Bold; maxLines: 1; color: row.current ? Theme.onPrimaryContainer : Theme.onSurface }
            FText {
                width: parent.width
                text: row.detail
                fontSize: 12
                maxLines: 2
                color: Theme.onSurfaceVariant
            }
        }
    }

    function placeOnCurrent() {
        const row = HomeController.displaySources.currentIndex
        if (placed || row < 0 || height <= 0 || count <= row) return
        placed = true
        positionViewAtIndex(row, ListView.Center)
        // After the panel has finished opening, which gives its own content the focus first.
        Qt.callLater(() => { const item = itemAtIndex(row); if (item) item.forceActiveFocus() })
    }
    onHeightChanged: placeOnCurrent()
    onCountChanged: placeOnCurrent()
    Component.onCompleted: placeOnCurrent()
}
