import QtQuick

// A glyph of the Material icon font, named by its ligature ("play_circle").
Text {
    property string name: ""
    property real size: 24
    text: name
    font.family: Theme.iconFont
    font.pixelSize: size
    color: Theme.onSurface
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
}
