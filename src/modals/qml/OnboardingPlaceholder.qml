import QtQuick
import QtQuick.Controls
import Tavro

// The first-run card's stand-in until the paged introduction exists: the welcome page and the one
// way out, "Get Started", which the presenter records and closes.
Item {
    id: root

    required property ModalPresenter presenter

    Column {
        anchors.centerIn: parent
        width: 360
        spacing: 12

        VXJH2Card {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Welcome to TAVRO"
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            lineHeightMode: Text.FixedHeight
            lineHeight: 20
            font: VXJFont.bodyFont(13, Font.Normal)
            color: VXJColor.muted
            text: "4K live wallpapers that play directly on your desktop. Browse the library, pick a wallpaper, and it runs continuously in the background."
        }
    }

    AbstractButton {
        id: getStarted
        objectName: "getStartedButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.rightMargin: 40
        anchors.bottomMargin: 22
        width: 140
        height: 40
        text: "Get Started"
        onClicked: root.presenter.completeOnboarding()
        contentItem: Item {
            VXJButtonPrimary {
                anchors.fill: parent
                buttonHeight: 40
                text: getStarted.text
            }
        }
        background: null
    }
}
