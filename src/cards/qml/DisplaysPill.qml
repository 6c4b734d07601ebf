import QtQuick
import Tavro.Theme

// The pill in a media frame's corner naming the displays that show the card's item ("On Left +1");
// hidden while none does.
Rectangle {
    id: root

    property string text

    visible: text.length > 0
    width: label.implicitWidth + 24
    height: label.implicitHeight + 10
    radius: height / 2
    color: VXJColor.bgPanel
    border.width: 1
    border.color: VXJColor.cardBorder

    Text {
        id: label
        objectName: "pillText"
        anchors.centerIn: parent
        text: root.text
        textFormat: Text.PlainText
        font: VXJTextStyles.trackedTitleFont(11, Font.DemiBold, 1.54, true)
        color: VXJColor.sky
    }
}
