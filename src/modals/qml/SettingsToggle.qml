import QtQuick
import Tavro.Theme
import Tavro.Modals

// An on/off switch that only shows `checked` and reports the user's flips: whoever owns the value
// decides what the switch shows next.
Item {
    id: root

    property bool checked: false
    signal toggled(bool on)

    implicitWidth: 40
    implicitHeight: 24
    activeFocusOnTab: true

    Keys.onSpacePressed: root.toggled(!root.checked)

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: VXJColor.bgChip
        border.color: root.activeFocus ? VXJColor.sky : VXJColor.line
        border.width: 1
    }

    GradientFill {
        anchors.fill: parent
        radius: height / 2
        gradient: VXJGradient.brand
        opacity: root.checked ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 150 } }
    }

    Rectangle {
        width: parent.height - 6
        height: width
        radius: width / 2
        y: 3
        x: root.checked ? parent.width - width - 3 : 3
        color: "white"
        Behavior on x { NumberAnimation { duration: 150; easing.type: Easing.OutQuad } }
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.toggled(!root.checked)
    }
}
