import QtQuick
import QtQuick.Layouts
import Tavro.Theme
import Tavro.Modals

// One group of settings rows on a faint rounded card with a soft shadow.
Item {
    id: root

    property var rows: []
    property Component delegate

    implicitHeight: column.implicitHeight

    SoftShadow {
        anchors.fill: parent
        cornerRadius: 18
        radius: 12
        offsetY: 5
        color: Qt.rgba(0, 0, 0, 0.30)
    }

    Rectangle {
        anchors.fill: parent
        radius: 18
        color: Qt.rgba(1, 1, 1, 0.06)
        border.color: VXJColor.cardBorder
        border.width: 1
    }

    ColumnLayout {
        id: column
        x: 16
        width: parent.width - 32
        spacing: 0

        Repeater {
            model: root.rows
            delegate: root.delegate
        }
    }
}
