import QtQuick
import QtQuick.Shapes

// A small round progress indicator: a faint track and an arc filled clockwise from the top to
// `value` (0..1). Focusable and tappable like the other buttons.
FButton {
    id: root
    property real value: 0
    property real diameter: 22
    property real lineWidth: 3
    property color arcColor: Theme.primary
    readonly property real clamped: Math.max(0, Math.min(1, value))
    boxWidth: diameter + 18
    boxHeight: diameter + 18
    radius: boxWidth / 2

    Shape {
        anchors.centerIn: parent
        width: root.diameter
        height: root.diameter
        antialiasing: true
        layer.enabled: true
        layer.samples: 4
        ShapePath {
            fillColor: "transparent"
            strokeColor: FColor.setAlpha(root.arcColor, 0.2)
            strokeWidth: root.lineWidth
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: root.diameter / 2
                centerY: root.diameter / 2
                radiusX: (root.diameter - root.lineWidth) / 2
                radiusY: radiusX
                startAngle: 0
                sweepAngle: 360
            }
        }
        ShapePath {
            fillColor: "transparent"
            strokeColor: root.arcColor
            strokeWidth: root.lineWidth
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: root.diameter / 2
                centerY: root.diameter / 2
                radiusX: (root.diameter - root.lineWidth) / 2
                radiusY: radiusX
                startAngle: -90
                sweepAngle: 360 * root.clamped
            }
        }
    }
}
