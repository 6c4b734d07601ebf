pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavro.Theme
import Tavro.Dock

// One list of the look grid in four flexible columns, 8 apart: each tile keeps 16:9 with the
// look's name under it, outlined in violet while chosen. Dimmed and deaf to clicks while the grid
// is disabled.
Grid {
    id: swatchGrid

    required property AdjustLooksModel looks
    required property bool choosable

    signal chosen(string lookId)

    // Each of the four columns takes a quarter of the width left between them.
    readonly property real cellWidth: Math.max(10, (width - 3 * columnSpacing) / 4)

    Layout.fillWidth: true
    columns: 4
    columnSpacing: 8
    rowSpacing: 8

    Repeater {
        model: swatchGrid.looks

        delegate: Item {
            id: cell

            required property string lookId
            required property string name
            required property bool selected
            required property var swatch
            required property bool hasSwatch
            required property string toolTip

            objectName: "swatch_" + lookId
            width: swatchGrid.cellWidth
            height: tileBox.height + 4 + label.implicitHeight
            opacity: swatchGrid.choosable ? 1 : 0.5

            Rectangle {
                id: tileBox
                width: parent.width
                height: width * 9 / 16
                radius: 4
                color: VXJColor.bgChip

                SwatchImage {
                    anchors.fill: parent
                    visible: cell.hasSwatch
                    image: cell.swatch
                    cornerRadius: 4
                }

                Rectangle {
                    anchors.fill: parent
                    radius: 4
                    color: "transparent"
                    border.color: cell.selected ? VXJColor.violet : VXJColor.line
                    border.width: cell.selected ? 2 : 1
                }
            }

            Text {
                id: label
                anchors.top: tileBox.bottom
                anchors.topMargin: 4
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(implicitWidth, parent.width)
                text: cell.name
                font: VXJFont.bodyFont(10, Font.Normal)
                color: cell.selected ? VXJColor.violet : VXJColor.muted2
                elide: Text.ElideRight
                maximumLineCount: 1
            }

            MouseArea {
                id: area
                anchors.fill: parent
                enabled: swatchGrid.choosable
                hoverEnabled: true
                onClicked: swatchGrid.chosen(cell.lookId)
            }

            ToolTip.visible: area.containsMouse
            ToolTip.delay: 600
            ToolTip.text: cell.toolTip
        }
    }
}
