import QtQuick
import QtQuick.Controls
import Tavro.Theme

// A call-to-action button label in the look of `kind` ("primary", "pro", "destructive", "ghost",
// "displayActive", "displayTarget"): the text in capitals, an optional symbol after it (or before it)
// in the same colour, or, while `working`, only a small spinner.
Item {
    id: root
    // Drawn over its whole shape, also where no compositor shows see-through pixels.
    PanelShape.part: true
    PanelShape.radius: height / 2

    property string kind: "ghost"
    property string text
    // A symbol after the text ("arrow.right"); none when empty.
    property string systemName
    // The symbol before the text instead ("play.fill").
    property bool symbolLeads: false
    property bool working: false
    readonly property textStyle style: HeroCTAStyle.lookNamed(kind)

    implicitWidth: (working ? spinner.width * spinner.scale : content.implicitWidth) + 2 * style.horizontalPadding
    implicitHeight: style.fixedHeight

    // The capsule, its fill, outline and glow.
    StyledLabel {
        anchors.fill: parent
        style: root.style
    }

    Row {
        id: content
        objectName: "ctaContent"
        anchors.centerIn: parent
        spacing: 8
        layoutDirection: root.symbolLeads ? Qt.RightToLeft : Qt.LeftToRight
        visible: !root.working

        Text {
            id: label
            objectName: "ctaText"
            anchors.verticalCenter: parent.verticalCenter
            text: root.text
            textFormat: Text.PlainText
            font: root.style.font
            color: root.style.color
        }

        SymbolImage {
            objectName: "ctaSymbol"
            anchors.verticalCenter: parent.verticalCenter
            visible: root.systemName.length > 0
            name: root.systemName
            size: 11
            strokeWidth: 3
            color: root.style.color
        }
    }

    BusyIndicator {
        id: spinner
        objectName: "ctaSpinner"
        anchors.centerIn: parent
        width: 40
        height: 40
        scale: 0.6
        visible: root.working
        running: root.working
        palette.dark: "white"
    }
}
