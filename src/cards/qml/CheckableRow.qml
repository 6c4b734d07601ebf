import QtQuick
import Tavro.Theme

// A row of the picker and the popover: a check mark that keeps its place when hidden, the title on
// one line, and whatever `trailing` holds; the whole row is the click area.
Item {
    id: root

    property string title
    property bool checked: false
    property color markColor: VXJColor.sky
    property string markSymbol: "checkmark"
    property color titleColor: VXJColor.text
    property real minimumWidth: 170
    property real horizontalPadding: 8
    property real verticalPadding: 6
    property color highlight: "transparent"
    property real spacing: 6
    // Shown after the title, pushed to the trailing edge.
    property alias trailing: trailingHolder.data

    signal clicked()

    implicitWidth: Math.max(minimumWidth, content.implicitWidth + trailingHolder.childrenRect.width
                            + (trailingHolder.childrenRect.width > 0 ? 8 : 0) + 2 * horizontalPadding)
    implicitHeight: Math.max(content.implicitHeight, trailingHolder.childrenRect.height) + 2 * verticalPadding
    opacity: area.pressed ? 0.7 : 1

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: root.highlight
    }

    Row {
        id: content
        x: root.horizontalPadding
        anchors.verticalCenter: parent.verticalCenter
        spacing: root.spacing

        SymbolImage {
            objectName: "checkmark"
            anchors.verticalCenter: parent.verticalCenter
            name: root.markSymbol
            size: 12
            strokeWidth: 3
            color: root.markColor
            opacity: root.checked ? 1 : 0
        }

        Text {
            objectName: "rowTitle"
            anchors.verticalCenter: parent.verticalCenter
            text: root.title
            textFormat: Text.PlainText
            font: VXJFont.bodyFont(13, Font.Normal)
            color: root.titleColor
            maximumLineCount: 1
        }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        onClicked: root.clicked()
    }

    Item {
        id: trailingHolder
        anchors.right: parent.right
        anchors.rightMargin: root.horizontalPadding
        anchors.verticalCenter: parent.verticalCenter
        width: childrenRect.width
        height: childrenRect.height
    }
}
