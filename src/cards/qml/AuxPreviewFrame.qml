import QtQuick
import Tavro.Theme
import Tavro.Cards

// A card's media frame, 880 × 495: the media full-bleed (its items round their own corners, as the
// software scene graph has no masks), a shade darkening the top and the bottom, the eyebrow and the
// one-line title in the lower left, a badge slot in the upper left, a round close button in the upper
// right, a thin outline and two shadows.
Item {
    id: root
    // Drawn over its whole shape, also where no compositor shows see-through pixels.
    PanelShape.part: true
    PanelShape.radius: cornerRadius

    property string eyebrow
    property string title
    // The media, drawn under everything else and clipped to the frame.
    default property alias content: media.data
    // Shown in the upper-left corner, padded 10.
    property alias badge: badgeSlot.data
    readonly property real cornerRadius: 18
    signal close()

    width: 880
    height: 495

    SoftShadow {
        anchors.fill: parent
        cornerRadius: root.cornerRadius
        radius: 27
        offsetY: 9
        color: Qt.rgba(0, 0, 0, 0.56)
    }

    SoftShadow {
        anchors.fill: parent
        cornerRadius: root.cornerRadius
        radius: 7
        offsetY: 3
        color: Qt.rgba(0, 0, 0, 0.3)
    }

    Item {
        id: media
        objectName: "frameMedia"
        anchors.fill: parent
        clip: true
    }

    // The shade: darker at the top behind the close button and at the bottom behind the texts. An
    // image of its own, so a video frame beneath does not fill the gradient again.
    FrameShade {
        anchors.fill: parent
        cornerRadius: root.cornerRadius
        topColor: Qt.rgba(0, 0, 0, 0.28)
        topEnd: 0.32
        bottomStart: 0.55
        bottomColor: Qt.rgba(0, 0, 0, 0.55)
    }

    Column {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 18
        anchors.rightMargin: 18
        anchors.bottomMargin: 14
        spacing: 4

        Text {
            objectName: "frameEyebrow"
            width: parent.width
            text: root.eyebrow
            textFormat: Text.PlainText
            font: VXJTextStyles.trackedTitleFont(11, Font.Bold, 1.54, true)
            color: Qt.rgba(1, 1, 1, 0.66)
            elide: Text.ElideRight
        }

        // One line: shrinks to 60 % of its size before it is cut short.
        Text {
            objectName: "frameTitle"
            width: parent.width
            height: 48
            verticalAlignment: Text.AlignBottom
            text: root.title
            textFormat: Text.PlainText
            font: VXJTextStyles.trackedTitleFont(38, Font.Light, 5, true)
            color: "white"
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: Math.round(38 * 0.6)
            maximumLineCount: 1
            wrapMode: Text.NoWrap
            elide: Text.ElideRight
        }
    }

    Item {
        id: badgeSlot
        x: 10
        y: 10
        width: childrenRect.width
        height: childrenRect.height
    }

    Rectangle {
        objectName: "frameCloseButton"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 10
        width: 26
        height: 26
        radius: 13
        color: Qt.rgba(0, 0, 0, 0.45)

        SymbolImage {
            anchors.centerIn: parent
            name: "xmark"
            size: 10
            strokeWidth: 3
            color: Qt.rgba(1, 1, 1, 0.9)
        }

        MouseArea {
            anchors.fill: parent
            onClicked: root.close()
        }
    }

    // The outline straddles the rounded edge.
    Rectangle {
        anchors.fill: parent
        anchors.margins: -0.5
        radius: root.cornerRadius + 0.5
        color: "transparent"
        border.width: 1
        border.color: VXJColor.lineHi
    }
}
