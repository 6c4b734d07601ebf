import QtQuick
import QtQuick.Controls
import Tavro.Theme
import Tavro.Cards

// One round button of the loop card's action row: a symbol on a 44 x 44 circle, its outline and
// tooltip as `look` gives them, optionally with a glow. It never takes the keyboard focus. The
// tooltip keeps clear of the popover the button opens, if any.
Item {
    id: root
    // Drawn over its whole shape, also where no compositor shows see-through pixels.
    PanelShape.part: true
    PanelShape.radius: width / 2

    property actionButtonLook look
    property color glowColor: "transparent"
    property real glowRadius: 0
    // The popover the button keeps open, while it is there.
    property Item keepClearOf: null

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

    // A tool tip of its own: the shared one keeps the text it had when the pointer arrived, though
    // a click changes it before the tip opens.
    PanelToolTip {
        objectName: "toolTip"
        visible: area.containsMouse
        delay: 500
        text: root.look.tooltip
        keepClearOf: root.keepClearOf
    }
}
