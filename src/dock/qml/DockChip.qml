import QtQuick
import QtQuick.Controls
import Tavro.Theme

// A small round symbol button with a highlighted state and a tooltip; never takes keyboard focus.
Item {
    id: root
    // Drawn over its whole shape, also where no compositor shows see-through pixels.
    PanelShape.part: true
    PanelShape.radius: width / 2

    property string systemName
    property bool active: false
    property string help
    signal action()

    implicitWidth: 28
    implicitHeight: 28

    SoftShadow {
        anchors.fill: parent
        cornerRadius: 14
        radius: 6
        offsetY: 2
        color: root.active ? VXJColor.glowSkyS : Qt.rgba(0, 0, 0, 0.35)
    }

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: VXJColor.bgPanel
        border.width: 1
        border.color: root.active ? Qt.rgba(VXJColor.sky.r, VXJColor.sky.g, VXJColor.sky.b, 0.55) : VXJColor.line
    }

    SymbolImage {
        anchors.centerIn: parent
        name: root.systemName
        size: 12
        strokeWidth: 2.25
        color: root.active ? VXJColor.sky : VXJColor.muted
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        // Only the circle takes the click.
        onPressed: (mouse) => {
            const dx = mouse.x - root.width / 2
            const dy = mouse.y - root.height / 2
            mouse.accepted = dx * dx + dy * dy <= root.width * root.width / 4
        }
        onClicked: root.action()
    }

    ToolTip.visible: area.containsMouse && root.help.length > 0
    ToolTip.text: root.help
    ToolTip.delay: 600
}
