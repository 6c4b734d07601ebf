import QtQuick
import Tavro.Theme
import Tavro.Dock

// Darkens the main display while the dock is open: a band of the panels' material along the dock's
// edge, solid over its first 60 % and fading out at its inner edge, under a tint darkest at the
// dock's edge and lighter toward the opposite side. X11 cannot blur what lies behind a window, so
// the band is the material's colour. It takes no input; its panel lets every click through.
Item {
    id: root

    property DockUIState uiState: null

    readonly property string edge: uiState ? uiState.edge : "left"
    // The tint's stops run from the dock's edge; for the right and bottom edges the gradient's own
    // direction (left to right, top to bottom) is reversed.
    readonly property bool reversed: edge === "right" || edge === "bottom"

    readonly property bool vertical: edge === "left" || edge === "right"
    // Never more than the display.
    readonly property real bandLength: Math.min(vertical ? width : height, 0.8 * (uiState ? uiState.bandThickness : 530))

    function at(position) {
        return reversed ? 1 - position : position
    }

    VisualEffectBackground {
        id: material
        visible: false
    }

    Rectangle {
        id: scrimBandFade
        objectName: "scrimBand"
        readonly property color solid: material.color
        readonly property color clear: Qt.rgba(solid.r, solid.g, solid.b, 0)
        readonly property bool flipped: root.edge === "right" || root.edge === "bottom"
        x: root.edge === "right" ? root.width - width : 0
        y: root.edge === "bottom" ? root.height - height : 0
        width: root.vertical ? root.bandLength : root.width
        height: root.vertical ? root.height : root.bandLength
        gradient: Gradient {
            orientation: root.vertical ? Gradient.Horizontal : Gradient.Vertical
            GradientStop { position: 0.0; color: scrimBandFade.flipped ? scrimBandFade.clear : scrimBandFade.solid }
            GradientStop { position: scrimBandFade.flipped ? 0.4 : 0.6; color: scrimBandFade.solid }
            GradientStop { position: 1.0; color: scrimBandFade.flipped ? scrimBandFade.solid : scrimBandFade.clear }
        }
    }

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            orientation: (root.edge === "left" || root.edge === "right") ? Gradient.Horizontal : Gradient.Vertical
            GradientStop { position: root.at(0.0); color: Qt.rgba(0, 0, 0, 0.62) }
            GradientStop { position: root.at(0.18); color: Qt.rgba(0, 0, 0, 0.55) }
            GradientStop { position: root.at(0.55); color: Qt.rgba(0, 0, 0, 0.34) }
            GradientStop { position: root.at(1.0); color: Qt.rgba(0, 0, 0, 0.30) }
        }
    }
}
