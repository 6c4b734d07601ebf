import QtQuick
import Tavro

// Holds the sign-in card's place until the login view exists.
Rectangle {
    implicitWidth: 440
    implicitHeight: 520
    radius: 18
    color: VXJColor.bg
    border.color: VXJColor.cardBorder
    border.width: 1

    VXJWordmark {
        anchors.centerIn: parent
        size: 28
        text: "Tavro"
    }
}
