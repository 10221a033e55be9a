import QtQuick

// An empty page titled with its name, for screens that are not built yet.
Rectangle {
    property string title: ""
    color: Theme.background
    FText {
        anchors.centerIn: parent
        text: parent.title
        fontSize: 22
        fontWeight: Font.Bold
        color: Theme.onSurfaceVariant
    }
}
