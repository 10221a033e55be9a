import QtQuick
import QtQuick.Controls
import MivoCore
import Mivo

// The source picker: the displayed sources, the current one highlighted and scrolled to the middle;
// choosing one makes it current and closes the panel.
ListView {
    id: list
    objectName: "chooseSourceView"
    property var home: Controllers.get("HomeController")
    property var settings: Controllers.get("SettingController")
    readonly property string currentApi: settings.setModel.currentSource.api
    clip: true
    keyNavigationEnabled: false
    spacing: 2
    model: home.displaySourcesList
    delegate: FButton {
        required property var modelData
        required property int index
        readonly property bool current: modelData.api === list.currentApi
        objectName: "sourceRow_" + index
        width: list.width - 24
        x: 12
        boxHeight: rowColumn.implicitHeight + 20
        radius: 10
        backgroundColor: current ? Theme.primaryContainer : "transparent"
        onTapped: {
            list.home.chooseSource(index)
            Toast.close()
        }
        Column {
            id: rowColumn
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 24
            spacing: 2
            FText { width: parent.width; text: modelData.name; fontWeight: Font.Bold; maxLines: 1; color: current ? Theme.onPrimaryContainer : Theme.onSurface }
            FText {
                width: parent.width
                text: modelData.isScript && modelData.remark !== "" ? modelData.remark : modelData.api
                fontSize: 12
                maxLines: 2
                color: Theme.onSurfaceVariant
            }
        }
    }
    Timer {
        interval: 10
        running: true
        onTriggered: {
            for (let i = 0; i < list.count; ++i) {
                if (list.home.displaySourcesList[i].api === list.currentApi) {
                    list.positionViewAtIndex(i, ListView.Center)
                    const item = list.itemAtIndex(i)
                    if (item) item.forceActiveFocus()
                    break
                }
            }
        }
    }
}
