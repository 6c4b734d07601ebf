import QtQuick
import Tavro.Theme

// A text label drawn in a TextStyle: font, tracking, letter case, colour, padding and shape all come
// from the style. Text is always plain: labels may carry text from elsewhere.
Item {
    id: root

    property string text
    property textStyle style
    readonly property real radius: style.capsule ? height / 2 : style.cornerRadius

    implicitWidth: label.implicitWidth + 2 * style.horizontalPadding
    implicitHeight: style.fixedHeight > 0 ? style.fixedHeight : label.implicitHeight + 2 * style.verticalPadding

    SoftShadow {
        anchors.fill: parent
        visible: root.style.glowRadius > 0
        cornerRadius: root.radius
        radius: root.style.glowRadius
        color: root.style.glow
    }

    Rectangle {
        anchors.fill: parent
        visible: root.style.gradient.isEmpty && root.style.fill.a > 0
        radius: root.radius
        color: root.style.fill
    }

    GradientFill {
        anchors.fill: parent
        visible: !root.style.gradient.isEmpty
        radius: root.radius
        gradient: root.style.gradient
    }

    // The outline straddles the shape's edge.
    Rectangle {
        anchors.fill: parent
        anchors.margins: -root.style.strokeWidth / 2
        visible: root.style.strokeWidth > 0
        radius: root.radius + root.style.strokeWidth / 2
        color: "transparent"
        border.color: root.style.stroke
        border.width: root.style.strokeWidth
    }

    Text {
        id: label
        anchors.centerIn: parent
        text: root.text
        textFormat: Text.PlainText
        font: root.style.font
        color: root.style.color
    }
}
