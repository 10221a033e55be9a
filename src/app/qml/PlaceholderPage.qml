import QtQuick
import Mivo

// An empty page titled with its name, for screens that are not built yet.
Rectangle {
    property string title: ""
    property var video
    color: Theme.background
    FText {
        anchors.centerIn: parent
        text: parent.video ? parent.video.vod_name : parent.title
        fontSize: 22
        fontWeight: Font.Bold
        color: Theme.onSurfaceVariant
    }
}
