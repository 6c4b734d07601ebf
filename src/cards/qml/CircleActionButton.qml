import QtQuick
import QtQuick.Controls
import Tavro.Theme
import Tavro.Cards

// One round button of the loop card's action row: a symbol on a 44 x 44 circle, its outline and
// tooltip as `look` gives them, optionally with a glow. It never takes the keyboard focus.
Item {
    id: root

    property actionButtonLook look
    property color glowColor: "transparent"
    property real glowRadius: 0

    signal clicked()

    implicitWidth: 44
    implicitHeight: 44
    opacity: area.pressed ? 0.7 : 1

    SoftShadow {
        anchors.fill: parent
        cornerRadius: width / 2
        radius: root.glowRadius
        color: root.glowColor
    }

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: root.look.fillColor
        border.color: root.look.outlineColor
        border.width: root.look.outlineWidth
    }

    SymbolImage {
        objectName: "symbol"
        anchors.centerIn: parent
        name: root.look.symbol
        color: root.look.color
        size: root.look.pointSize + 3
        strokeWidth: 2.25
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: root.clicked()
    }

    ToolTip.visible: area.containsMouse
    ToolTip.delay: 500
    ToolTip.text: root.look.tooltip
}
