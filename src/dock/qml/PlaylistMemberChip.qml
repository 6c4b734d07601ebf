import QtQuick
import QtQuick.Controls
import Tavro.Theme
import Tavro.Catalog
import Tavro.Dock

// One member of a playlist card's strip: its image (or its kind's symbol) on a 96 × 54 rounded
// chip, ringed and glowing while it is on screen, its title while hovered or on screen, and a
// remove button while hovered.
Item {
    id: chip
    PanelShape.part: true
    PanelShape.radius: 8

    required property string itemId
    required property string label
    required property url imageUrl
    required property string symbol
    required property bool current
    required property bool hovered

    signal pointerInside(bool inside)
    signal removeClicked()

    width: 96
    height: 54

    SoftShadow {
        anchors.fill: parent
        visible: chip.current
        cornerRadius: 8
        radius: 6
        color: VXJColor.glowSky
    }

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: VXJColor.bgChip
    }

    CachedImage {
        objectName: "chipImage"
        anchors.fill: parent
        visible: chip.symbol.length === 0
        url: chip.imageUrl
        cornerRadius: 8
    }

    SymbolImage {
        objectName: "chipSymbol"
        anchors.centerIn: parent
        visible: chip.symbol.length > 0
        name: chip.symbol
        size: 14
        strokeWidth: 1.5
        color: VXJColor.muted3
    }

    Rectangle {
        objectName: "chipBorder"
        anchors.fill: parent
        radius: 8
        color: "transparent"
        border.width: chip.current ? 2 : 1
        border.color: chip.current ? VXJColor.sky : VXJColor.line
    }

    DockHoverZone {
        anchors.fill: parent
        onChange: (inside) => chip.pointerInside(inside)
    }

    Rectangle {
        objectName: "chipLabel"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 4
        visible: chip.hovered || chip.current
        width: Math.min(labelText.implicitWidth + 14, chip.width)
        height: labelText.implicitHeight + 6
        radius: height / 2
        color: Qt.rgba(10 / 255, 15 / 255, 20 / 255, 0.9)

        Text {
            id: labelText
            anchors.centerIn: parent
            width: Math.min(implicitWidth, chip.width - 14)
            text: chip.label
            textFormat: Text.PlainText
            font: VXJTextStyles.trackedTitleFont(9, Font.DemiBold, 0.54, true)
            color: chip.current ? VXJColor.sky : VXJColor.text
            maximumLineCount: 1
            elide: Text.ElideRight
        }
    }

    Item {
        objectName: "chipRemoveButton"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 4
        width: 18
        height: 18
        visible: chip.hovered

        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: Qt.rgba(0, 0, 0, 0.6)
        }

        SymbolImage {
            anchors.centerIn: parent
            name: "xmark"
            size: 8
            strokeWidth: 3
            color: Qt.rgba(1, 1, 1, 0.9)
        }

        MouseArea {
            id: removeArea
            anchors.fill: parent
            hoverEnabled: true
            onClicked: chip.removeClicked()
        }

        ToolTip.visible: removeArea.containsMouse
        ToolTip.delay: 500
        ToolTip.text: "Remove from playlist"
    }
}
