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

    BorderImage {
        x: root.offsetX - root.spread
        y: root.offsetY - root.spread
        width: root.width + 2 * root.spread
        height: root.height + 2 * root.spread
        visible: root.ninePatch
        border.left: root.border
        border.right: root.border
        border.top: root.border
        border.bottom: root.border
        source: root.shown() && root.ninePatch ? "image://tavroshadow/" + root.shadowId : ""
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
