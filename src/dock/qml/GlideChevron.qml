import QtQuick
import Tavro.Theme
import Tavro.Dock

// A chevron that pages its strip by `pageDistance` on a tap and glides it while the pointer rests
// on it; leaving lets the glide coast to a stop.
Item {
    id: root
    // Drawn over its whole shape, also where no compositor shows see-through pixels.
    PanelShape.part: true
    PanelShape.radius: 6

    property string symbol
    // -1 toward the start, +1 toward the end.
    property int direction: 1
    property real pageDistance: 0
    property GlideScrollEngine engine: null
    property real length: 18
    property real thickness: 18

    width: thickness
    height: length

    SoftShadow {
        anchors.fill: parent
        cornerRadius: 6
        radius: 6
        offsetY: 2
        color: Qt.rgba(0, 0, 0, 0.35)
    }

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: VXJColor.bgPanel
        border.color: VXJColor.line
        border.width: 1
    }

    SymbolImage {
        anchors.centerIn: parent
        name: root.symbol
        size: 9
        strokeWidth: 3
        color: VXJColor.muted
    }

    DockHoverZone {
        anchors.fill: parent
        onChange: (inside) => {
            if (!root.engine)
                return
            if (inside)
                root.engine.startGlide(root.direction)
            else
                root.engine.endGlide()
        }
    }

    MouseArea {
        objectName: "chevronHitArea"
        anchors.fill: parent
        onClicked: if (root.engine) root.engine.scrollBy(root.direction * root.pageDistance, true)
    }
}
