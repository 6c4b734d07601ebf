import QtQuick
import QtQuick.Controls
import Tavro.Theme
import Tavro.Dock

// A row of the four dock edges, the current one highlighted; a click reports the chosen edge.
Item {
    id: root
    // Drawn over its whole shape, also where no compositor shows see-through pixels.
    PanelShape.part: true
    PanelShape.radius: 12

    property string currentEdge: "left"
    signal chosen(string edge)

    readonly property var names: ({ "left": "Left", "right": "Right", "top": "Top", "bottom": "Bottom" })

    width: row.width + 8
    height: row.height + 8

    SoftShadow {
        anchors.fill: parent
        cornerRadius: 12
        radius: 16
        offsetY: 6
        color: Qt.rgba(0, 0, 0, 0.5)
    }
    Rectangle {
        anchors.fill: parent
        radius: 12
        color: Qt.rgba(10 / 255, 15 / 255, 20 / 255, 0.95)
        border.color: VXJColor.cardBorder
        border.width: 1
    }
    Row {
        id: row
        x: 4
        y: 4
        spacing: 2
        Repeater {
            model: ["left", "right", "top", "bottom"]
            delegate: Item {
                id: choice
                required property string modelData
                readonly property bool current: modelData === root.currentEdge // qmllint disable unqualified
                objectName: "edgeChoice_" + modelData
                width: 30
                height: 28
                Rectangle {
                    anchors.fill: parent
                    radius: 8
                    color: choice.current ? Qt.rgba(VXJColor.sky.r, VXJColor.sky.g, VXJColor.sky.b, 0.15) : "transparent"
                }
                // The rows sit on the picker's own panel: no shadow under their symbols.
                DockEdgeSymbol {
                    anchors.centerIn: parent
                    shadowed: false
                    edge: choice.modelData
                    tint: choice.current ? VXJColor.sky : VXJColor.text
                }
                MouseArea {
                    id: area
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: root.chosen(choice.modelData) // qmllint disable unqualified
                }
                ToolTip.visible: area.containsMouse
                ToolTip.text: root.names[choice.modelData] // qmllint disable unqualified
                ToolTip.delay: 600
            }
        }
    }
}
