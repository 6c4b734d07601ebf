import QtQuick
import Tavro.Theme
import Tavro.Modals

// An underlined link in the sky colour; the pointer becomes a hand over it.
Text {
    id: root

    signal clicked()

    textFormat: Text.PlainText
    font: {
        const f = VXJFont.bodyFont(12, Font.Normal);
        f.underline = true;
        return f;
    }
    color: VXJColor.sky
    opacity: area.pressed ? 0.7 : 1

    MouseArea {
        id: area
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
}
