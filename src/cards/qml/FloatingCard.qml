import QtQuick
import Tavro.Theme

// The small floating card of the picker and the popover: a dark rounded panel with an outline and a
// soft shadow, sized to its content plus `padding`. Clicks anywhere on it stay with it.
Item {
    id: root
    // Drawn over its whole shape, also where no compositor shows see-through pixels.
    PanelShape.part: true
    PanelShape.radius: 12

    property real padding: 10
    default property alias content: holder.data

    implicitWidth: holder.childrenRect.width + 2 * padding
    implicitHeight: holder.childrenRect.height + 2 * padding
    width: implicitWidth
    height: implicitHeight

    SoftShadow {
        anchors.fill: parent
        cornerRadius: 12
        radius: 20
        offsetY: 8
        color: Qt.rgba(0, 0, 0, 0.5)
    }

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: Qt.rgba(10 / 255, 15 / 255, 20 / 255, 0.95)
        border.color: VXJColor.cardBorder
        border.width: 1
    }

    MouseArea {
        anchors.fill: parent
    }

    Item {
        id: holder
        x: root.padding
        y: root.padding
    }
}
