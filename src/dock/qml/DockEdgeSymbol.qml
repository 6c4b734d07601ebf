import QtQuick
import Tavro.Theme

// The symbol of a dock edge ("left", …) in `tint`, over its shadow (black at 0.7, blurred 4, 1 down)
// unless `shadowed` is off.
Item {
    id: root

    property string edge: "left"
    property color tint: "white"
    property bool shadowed: true

    readonly property string symbol: ({
        "left": "rectangle.leadinghalf.inset.filled",
        "right": "rectangle.trailinghalf.inset.filled",
        "top": "rectangle.tophalf.inset.filled",
        "bottom": "rectangle.bottomhalf.inset.filled"
    })[edge] || ""

    implicitWidth: 13
    implicitHeight: 13

    SymbolImage {
        objectName: "edgeSymbolShadow"
        visible: root.shadowed
        y: 1
        name: root.symbol
        size: 13
        strokeWidth: 2.25
        color: "transparent"
        glowColor: Qt.rgba(0, 0, 0, 0.7)
        glowRadius: 4
    }
    SymbolImage {
        name: root.symbol
        size: 13
        strokeWidth: 2.25
        color: root.tint
    }
}
