import QtQuick
import Tavro.Theme
import Tavro.Modals

// The onboarding card's frame: 480 x 400 on the surface colour with a border and a deep shadow.
// The onboarding view goes inside.
Item {
    id: root

    default property alias content: slot.data

    implicitWidth: 480
    implicitHeight: 400
    width: implicitWidth
    height: implicitHeight

    SoftShadow {
        anchors.fill: parent
        cornerRadius: 18
        radius: 40
        offsetY: 14
        color: Qt.rgba(0, 0, 0, 0.56)
    }

    Rectangle {
        anchors.fill: parent
        radius: 18
        color: VXJColor.bg
        PanelShape.part: true
        PanelShape.radius: 18
    }

    Item {
        id: slot
        anchors.fill: parent
    }

    Rectangle {
        anchors.fill: parent
        radius: 18
        color: "transparent"
        border.color: VXJColor.cardBorder
        border.width: 1
    }
}
