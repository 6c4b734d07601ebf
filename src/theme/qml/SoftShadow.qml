pragma ComponentBehavior: Bound

import QtQuick

// A pre-blurred shadow or glow of a rounded shape. Fill the shape's area with it and put it behind
// the shape; offsetX and offsetY move the shadow, radius is its blur.
Item {
    id: root

    property real cornerRadius: 0
    property real radius: 0
    property color color: "black"
    property real offsetX: 0
    property real offsetY: 0

    readonly property int spread: Math.ceil(radius * 2)
    readonly property int corner: Math.ceil(Math.min(cornerRadius, width / 2, height / 2))
    // Beyond the corner the blur reaches `spread` into the shape: a shape smaller than that on both
    // sides takes an image of its own size instead of a stretched nine-patch.
    readonly property int border: corner + 2 * spread
    readonly property bool ninePatch: width + 2 * spread >= 2 * border && height + 2 * spread >= 2 * border
    readonly property string shadowId: corner + "/" + radius + "/" + String(color).substring(1)
    // Read where it is used: a binding that read a separate property could see it one change behind
    // the size, and ask for a shadow of a size that is already gone.
    function shown() {
        return radius > 0 && color.a > 0 && Math.round(width) > 0 && Math.round(height) > 0;
    }

    // The nine parts of the nine-patch as images of their own, each sized in points: the corners
    // as they are, the edges and the middle stretched from one pixel. (A BorderImage reads its
    // borders in device pixels on the OpenGL scene graph at a scale other than 1, and then squeezes
    // the whole shadow into its top-left corner; an Image's sourceClipRect is not applied to a
    // provider's images.)
    Repeater {
        model: root.shown() && root.ninePatch ? 9 : 0

        Image {
            required property int index
            readonly property int column: index % 3
            readonly property int row: Math.floor(index / 3)
            readonly property real middleWidth: root.width + 2 * root.spread - 2 * root.border
            readonly property real middleHeight: root.height + 2 * root.spread - 2 * root.border

            x: root.offsetX - root.spread + (column === 0 ? 0 : column === 1 ? root.border : root.border + middleWidth)
            y: root.offsetY - root.spread + (row === 0 ? 0 : row === 1 ? root.border : root.border + middleHeight)
            width: column === 1 ? middleWidth : root.border
            height: row === 1 ? middleHeight : root.border
            source: "image://tavroshadow/" + root.shadowId + "/part/" + column + "/" + row
        }
    }

    // Sized in points: at a device pixel ratio other than 1 the image's own pixel size is not.
    Image {
        x: root.offsetX - root.spread
        y: root.offsetY - root.spread
        width: Math.round(root.width) + 2 * root.spread
        height: Math.round(root.height) + 2 * root.spread
        visible: !root.ninePatch
        source: root.shown() && !root.ninePatch
                ? "image://tavroshadow/" + root.shadowId + "/" + Math.round(root.width) + "/" + Math.round(root.height)
                : ""
    }
}
