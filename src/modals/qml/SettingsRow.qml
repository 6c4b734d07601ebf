import QtQuick
import QtQuick.Layouts
import Tavro.Theme
import Tavro.Modals

// A settings row: the title (upper case) over its subtitle, and the row's control on the right in a
// 132-point column, both centred on the row. A divider separates it from the row above.
Item {
    id: root

    property string title
    property string subtitle
    property bool divider: false
    // The row's button or switch.
    property Component control

    readonly property real dividerHeight: divider ? 1 : 0
    readonly property real contentHeight: Math.max(texts.implicitHeight, controlLoader.implicitHeight)

    Layout.fillWidth: true
    implicitHeight: dividerHeight + 16 + contentHeight + 16

    Rectangle {
        width: parent.width
        height: 1
        visible: root.divider
        color: VXJColor.lineSoft
    }

    Column {
        id: texts
        x: 0
        y: root.dividerHeight + 16 + (root.contentHeight - height) / 2
        width: root.width - 132 - 16
        spacing: 4

        VXJEyebrow {
            text: root.title
        }

        Text {
            width: parent.width
            text: root.subtitle
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: VXJFont.bodyFont(13, Font.Normal)
            color: VXJColor.muted
        }
    }

    Loader {
        id: controlLoader
        anchors.right: parent.right
        y: root.dividerHeight + 16 + (root.contentHeight - height) / 2
        sourceComponent: root.control
    }
}
