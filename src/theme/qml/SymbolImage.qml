import QtQuick

// A named symbol ("bell", "xmark", …) in one colour, optionally with a glow around it.
Item {
    id: root

    property string name
    property color color: "white"
    // Fills the strokes with the brand gradient instead of `color`.
    property bool brandFill: false
    property real size: 24
    // 2 is the set's regular weight; lighter symbols draw thinner, bolder ones thicker.
    property real strokeWidth: 2
    property color glowColor: "transparent"
    property real glowRadius: 0

    readonly property string colorKey: brandFill ? "brand" : String(color).substring(1)

    implicitWidth: size
    implicitHeight: size

    Image {
        anchors.centerIn: parent
        visible: root.glowRadius > 0 && root.glowColor.a > 0
        source: visible ? "image://tavrosymbol/" + root.name + "/" + String(root.glowColor).substring(1) + "/"
                          + root.strokeWidth + "/" + root.glowRadius
                        : ""
        sourceSize.width: root.size
        sourceSize.height: root.size
    }

    Image {
        anchors.fill: parent
        source: root.name ? "image://tavrosymbol/" + root.name + "/" + root.colorKey + "/" + root.strokeWidth : ""
        sourceSize.width: Math.ceil(root.size * Screen.devicePixelRatio)
        sourceSize.height: Math.ceil(root.size * Screen.devicePixelRatio)
    }
}
