import QtQuick
import Tavro.Theme
import Tavro.Modals

// One alert: its symbol with a glow, title, message and one or two buttons, on a dark rounded card.
// The primary button stands on the right and answers Return. Reports its laid-out size.
Item {
    id: card

    required property tavroAlert alert
    property int fadeMs: 0
    readonly property real margin: 40

    signal primaryPressed()
    signal secondaryPressed()
    signal implicitSizeReported(real width, real height)

    // Fades out and goes away, ignoring presses meanwhile.
    function fadeOut(milliseconds) {
        enabled = false;
        fade.duration = milliseconds;
        fadeOutAnimation.start();
    }

    implicitWidth: alert.detailed ? 620 : 520
    implicitHeight: content.implicitHeight + 2 * margin
    width: implicitWidth
    height: implicitHeight
    focus: true
    opacity: 0

    onImplicitHeightChanged: implicitSizeReported(implicitWidth, implicitHeight)
    Component.onCompleted: {
        implicitSizeReported(implicitWidth, implicitHeight);
        fadeInAnimation.start();
        forceActiveFocus();
    }

    Keys.onReturnPressed: primaryPressed()
    Keys.onEnterPressed: primaryPressed()

    NumberAnimation {
        id: fadeInAnimation
        target: card
        property: "opacity"
        to: 1
        duration: card.fadeMs
        easing.type: Easing.InOutQuad
    }

    SequentialAnimation {
        id: fadeOutAnimation
        NumberAnimation { id: fade; target: card; property: "opacity"; to: 0; easing.type: Easing.InOutQuad }
        ScriptAction { script: card.destroy() }
    }

    SoftShadow {
        anchors.fill: parent
        cornerRadius: 22
        radius: 27
        offsetY: 9
        color: Qt.rgba(0, 0, 0, 0.56)
    }

    Rectangle {
        anchors.fill: parent
        radius: 22
        color: Qt.rgba(10 / 255, 15 / 255, 20 / 255, 0.94)
        PanelShape.part: true
        PanelShape.radius: 22
        border.color: VXJColor.cardBorder
        border.width: 1
    }

    Column {
        id: content
        x: card.margin
        y: card.margin
        width: card.width - 2 * card.margin
        spacing: 18

        SymbolImage {
            anchors.horizontalCenter: parent.horizontalCenter
            name: card.alert.icon
            size: 34
            strokeWidth: 1.5
            color: VXJColor.violet
            glowColor: VXJColor.glowViolet
            glowRadius: 10
        }

        Column {
            width: parent.width
            spacing: 10

            Text {
                width: parent.width
                text: card.alert.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font: VXJTextStyles.trackedTitleFont(20, Font.Light, 1, false)
                color: VXJColor.textStrong
            }

            Text {
                id: message
                width: parent.width
                text: card.alert.message
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: card.alert.detailed ? Text.AlignLeft : Text.AlignHCenter
                font: VXJFont.bodyFont(13, Font.Normal)
                color: VXJColor.muted
                lineHeightMode: Text.FixedHeight
                lineHeight: messageMetrics.height + (card.alert.detailed ? 4 : 2)

                FontMetrics {
                    id: messageMetrics
                    font: message.font
                }
            }
        }

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 8

            HeroCTALabel {
                visible: card.alert.hasSecondary
                kind: "ghost"
                text: card.alert.secondaryLabel
                opacity: secondaryArea.pressed ? 0.7 : 1

                MouseArea {
                    id: secondaryArea
                    anchors.fill: parent
                    onClicked: card.secondaryPressed()
                }
            }

            HeroCTALabel {
                kind: "pro"
                text: card.alert.primaryLabel
                opacity: primaryArea.pressed ? 0.7 : 1

                MouseArea {
                    id: primaryArea
                    anchors.fill: parent
                    onClicked: card.primaryPressed()
                }
            }
        }
    }
}
