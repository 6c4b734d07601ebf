import QtQuick
import Tavro

// The sheet "Send Feedback" opens over the settings: for now it only closes.
Item {
    id: root

    signal closeRequested()

    Rectangle {
        anchors.fill: parent
        radius: 22
        color: Qt.rgba(0, 0, 0, 0.55)
        MouseArea { anchors.fill: parent }
    }

    Rectangle {
        id: card
        anchors.centerIn: parent
        width: 360
        height: content.implicitHeight + 56
        radius: 18
        color: VXJColor.bg
        border.color: VXJColor.cardBorder
        border.width: 1

        Column {
            id: content
            anchors.centerIn: parent
            spacing: 22

            VXJH2Card {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Send Feedback"
            }

            VXJCTA {
                objectName: "feedbackClose"
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Close"
                opacity: closeArea.pressed ? 0.7 : 1

                MouseArea {
                    id: closeArea
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.closeRequested()
                }
            }
        }
    }
}
