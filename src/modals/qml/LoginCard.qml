import QtQuick
import Tavro.Theme
import Tavro.Modals

// The sign-in card: the login view it holds, with a close button over its top trailing corner.
Item {
    id: root

    default property alias content: slot.data

    signal closeClicked()

    implicitWidth: slot.childrenRect.width
    implicitHeight: slot.childrenRect.height

    Item {
        id: slot
        anchors.fill: parent
    }

    Rectangle {
        id: closeButton
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 14
        anchors.rightMargin: 14
        width: 26
        height: 26
        radius: 13
        color: Qt.rgba(0, 0, 0, 0.45)
        opacity: closeArea.pressed ? 0.7 : 1

        SymbolImage {
            anchors.centerIn: parent
            name: "xmark"
            size: 10
            strokeWidth: 3
            color: Qt.rgba(1, 1, 1, 0.9)
        }

        MouseArea {
            id: closeArea
            anchors.fill: parent
            onClicked: root.closeClicked()
        }
    }
}
