import QtQuick

// A dark translucent backdrop for windows and panels. X11 offers no blur of what lies behind a
// window, so the material is drawn as a dark see-through fill; `material` and `blendingMode` are
// kept for callers that name them.
Rectangle {
    // 13: the heads-up-display window material; 0: blending with what lies behind the window.
    property int material: 13
    property int blendingMode: 0

    color: Qt.rgba(0.11, 0.11, 0.12, 0.86)
}
