import QtQuick
import QtQuick.Shapes

// A small ring in six colours turning once per second while `rotating` was true at creation.
Item {
    id: root
    property bool rotating: true
    implicitWidth: 14
    implicitHeight: 14

    Shape {
        id: ring
        anchors.centerIn: parent
        width: 12
        height: 12
        layer.enabled: true
        layer.samples: 4
        ShapePath {
            strokeWidth: 2
            strokeColor: "#33888888"
            fillColor: "transparent"
            PathAngleArc { centerX: 6; centerY: 6; radiusX: 5; radiusY: 5; startAngle: 0; sweepAngle: 360 }
        }
        ShapePath {
            strokeWidth: 2
            fillColor: "transparent"
            strokeColor: "transparent"
            fillGradient: ConicalGradient {
                centerX: 6; centerY: 6
                GradientStop { position: 0.0; color: "red" }
                GradientStop { position: 0.2; color: "#ffbf00" }
                GradientStop { position: 0.4; color: "green" }
                GradientStop { position: 0.6; color: "blue" }
                GradientStop { position: 0.8; color: "purple" }
                GradientStop { position: 1.0; color: "pink" }
            }
            PathAngleArc { centerX: 6; centerY: 6; radiusX: 6; radiusY: 6; startAngle: 0; sweepAngle: 360 }
            PathAngleArc { centerX: 6; centerY: 6; radiusX: 4; radiusY: 4; startAngle: 360; sweepAngle: -360; moveToStart: true }
        }
        RotationAnimation on rotation {
            running: root.rotating
            from: 0; to: 360; duration: 1000
            loops: Animation.Infinite
        }
    }
}
