import QtQuick
import QtQuick.Shapes

// A rounded outline drawn inside its area, `lineWidth` wide, coloured by a vertical gradient from
// `topColor` to `bottomColor`: a ring filled between the outer and the inner rounded rectangle.
Shape {
    id: root

    property real radius: 8
    property real lineWidth: 1
    property color topColor: "white"
    property color bottomColor: "white"

    function roundedRect(inset, r) {
        const w = root.width - 2 * inset
        const h = root.height - 2 * inset
        const c = Math.max(0, Math.min(r, w / 2, h / 2))
        const x = inset
        const y = inset
        return "M " + (x + c) + " " + y
            + " L " + (x + w - c) + " " + y + " A " + c + " " + c + " 0 0 1 " + (x + w) + " " + (y + c)
            + " L " + (x + w) + " " + (y + h - c) + " A " + c + " " + c + " 0 0 1 " + (x + w - c) + " " + (y + h)
            + " L " + (x + c) + " " + (y + h) + " A " + c + " " + c + " 0 0 1 " + x + " " + (y + h - c)
            + " L " + x + " " + (y + c) + " A " + c + " " + c + " 0 0 1 " + (x + c) + " " + y + " Z"
    }

    ShapePath {
        strokeColor: "transparent"
        strokeWidth: 0
        fillRule: ShapePath.OddEvenFill
        fillGradient: LinearGradient {
            x1: 0
            y1: 0
            x2: 0
            y2: root.height
            GradientStop { position: 0; color: root.topColor }
            GradientStop { position: 1; color: root.bottomColor }
        }
        PathSvg {
            path: root.roundedRect(0, root.radius) + " " + root.roundedRect(root.lineWidth, root.radius - root.lineWidth)
        }
    }
}
