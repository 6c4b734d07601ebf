import QtQuick
import Tavro.Dock

// Darkens the main display while the dock is open: a tint darkest at the dock's edge and lighter
// toward the opposite side. It takes no input; its panel lets every click through.
Item {
    id: root

    property DockUIState uiState: null

    readonly property string edge: uiState ? uiState.edge : "left"
    // The tint's stops run from the dock's edge; for the right and bottom edges the gradient's own
    // direction (left to right, top to bottom) is reversed.
    readonly property bool reversed: edge === "right" || edge === "bottom"

    function at(position) {
        return reversed ? 1 - position : position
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
