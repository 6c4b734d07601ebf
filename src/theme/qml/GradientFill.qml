import QtQuick
import QtQuick.Shapes
import Tavro.Theme

// Fills its area with a gradient token inside a rounded rectangle (a capsule when radius is half the
// height). Qt Quick Shapes draw any direction, the diagonal `brand` too, on every Quick backend.
Shape {
    id: root

    property linearGradientToken gradient
    property real radius: 0
    readonly property real corner: Math.min(radius, width / 2, height / 2)

    ShapePath {
        strokeColor: "transparent"
        strokeWidth: 0
        fillGradient: LinearGradient {
            x1: root.gradient.start.x * root.width
            y1: root.gradient.start.y * root.height
            x2: root.gradient.end.x * root.width
            y2: root.gradient.end.y * root.height
            GradientStop { position: 0; color: root.gradient.colorAt(0) }
            GradientStop { position: 0.5; color: root.gradient.colorAt(0.5) }
            GradientStop { position: 1; color: root.gradient.colorAt(1) }
        }

        startX: root.corner
        startY: 0
        PathLine { x: root.width - root.corner; y: 0 }
        PathArc { x: root.width; y: root.corner; radiusX: root.corner; radiusY: root.corner }
        PathLine { x: root.width; y: root.height - root.corner }
        PathArc { x: root.width - root.corner; y: root.height; radiusX: root.corner; radiusY: root.corner }
        PathLine { x: root.corner; y: root.height }
        PathArc { x: 0; y: root.height - root.corner; radiusX: root.corner; radiusY: root.corner }
        PathLine { x: 0; y: root.corner }
        PathArc { x: root.corner; y: 0; radiusX: root.corner; radiusY: root.corner }
    }
}
