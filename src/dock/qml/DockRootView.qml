pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Tavro.Theme
import Tavro.Playback
import Tavro.Dock

// The dock band: a header (close chip, wordmark, edge button and its edge picker) over the tile
// strip, laid along the dock's edge. A click anywhere else on the band hides the dock.
Item {
    id: root

    property DockUIState uiState: null
    property LibrarySelectionModel selection: null
    property PlaybackCoordinator coordinator: null
    property DockViewHost host: null
    property var authManager: null
    property var cacheManager: null
    property var catalog: null
    property var engine: null
    property var userVideoLibrary: null
    property var editLibrary: null
    property var playlistLibrary: null
    property var editPlayback: null
    property var stills: null
    property DockTileList tiles: null

    // Hide the dock; open or close the browse panel.
    signal dismiss()
    signal browseTapped()
    onDismiss: if (host) host.dismiss()
    onBrowseTapped: if (host) host.browseTapped()

    readonly property string edge: uiState ? uiState.edge : "left"
    readonly property bool vertical: edge === "left" || edge === "right"

    // Clicks that reach the band itself hide the dock.
    MouseArea {
        objectName: "bandArea"
        anchors.fill: parent
        onClicked: root.dismiss()
    }

    // The header over the strip, against the screen edge and 28 from it.
    Column {
        id: column
        objectName: "dockColumn"
        x: root.edge === "left" ? 28 : root.edge === "right" ? root.width - 28 - width : 4
        y: root.vertical ? 4 : root.edge === "top" ? 28 : root.height - 28 - height
        width: root.vertical ? Math.max(headerBox.width, strip.implicitWidth) : root.width - 8
        height: root.vertical ? root.height - 8 : headerBox.height + spacing + strip.height
        spacing: root.vertical ? 10 : 8

        // The cards' panels leave this area to the dock.
        function reportArea() {
            if (root.host)
                root.host.reportContentArea(x, y, width, height)
        }
        onXChanged: reportArea()
        onYChanged: reportArea()
        onWidthChanged: reportArea()
        onHeightChanged: reportArea()
        Component.onCompleted: reportArea()

        // At least 230 wide on a side dock, its content at its start even at the right edge.
        Item {
            id: headerBox
            objectName: "headerRow"
            x: root.edge === "right" ? column.width - width : 0
            width: root.vertical ? Math.max(230, header.implicitWidth) : header.implicitWidth + 12
            height: header.implicitHeight + (root.vertical ? 0 : 2)
            z: 50

            // Where the band shows only its parts (no compositor draws its see-through pixels),
            // the wordmark and the edge button lie on the header's own fill instead of black.
            Rectangle {
                id: headerFill
                objectName: "headerFill"
                visible: PanelShape.partsOnly
                PanelShape.part: true
                PanelShape.radius: headerFill.radius
                x: header.x - 4
                y: header.y - 4
                width: header.width + 8
                height: header.height + 8
                radius: height / 2
                color: Qt.rgba(VXJColor.bgPanel.r, VXJColor.bgPanel.g, VXJColor.bgPanel.b, 1)
                border.width: 1
                border.color: VXJColor.line
            }

            Row {
                id: header
                property bool showEdgePicker: false
                spacing: root.vertical ? 8 : 10

                DockChip {
                    objectName: "closeChip"
                    anchors.verticalCenter: parent.verticalCenter
                    systemName: "xmark"
                    help: "Close dock"
                    onAction: root.dismiss()
                }
                Item {
                    objectName: "wordmark"
                    readonly property real padding: root.vertical ? 2 : 6
                    anchors.verticalCenter: parent.verticalCenter
                    width: mark.implicitWidth + 2 * padding
                    height: mark.implicitHeight
                    // Black at 0.7, blurred 4, 1 down.
                    TextShadow {
                        objectName: "wordmarkShadow"
                        x: mark.x + (mark.width - width) / 2
                        y: mark.y + (mark.height - height) / 2 + 1
                        text: mark.text
                        font: mark.style.font
                        color: Qt.rgba(0, 0, 0, 0.7)
                        radius: 4
                    }
                    VXJWordmark {
                        id: mark
                        objectName: "wordmarkText"
                        x: parent.padding
                        size: 13
                        text: qsTr("TAVRO")
                    }
                }
                Item {
                    id: edgeButton
                    objectName: "edgeButton"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 24
                    height: 24
                    z: 60

                    DockEdgeSymbol {
                        anchors.centerIn: parent
                        edge: root.edge
                        tint: header.showEdgePicker ? VXJColor.sky : Qt.rgba(VXJColor.text.r, VXJColor.text.g, VXJColor.text.b, 0.85)
                    }
                    MouseArea {
                        id: edgeArea
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: header.showEdgePicker = !header.showEdgePicker
                    }
                    // Beside the button, level with it: clear of the picker, which hangs 30 below
                    // it (above it at the bottom edge).
                    ToolTip {
                        objectName: "edgeButtonTip"
                        visible: edgeArea.containsMouse
                        text: "Dock position"
                        delay: 600
                        x: edgeButton.width + 6
                        y: (edgeButton.height - implicitHeight) / 2
                    }

                    // Hangs off the button: below it, above it at the bottom edge, its right side
                    // against the button's at the right edge.
                    DockEdgePicker {
                        id: picker
                        objectName: "edgePicker"
                        visible: header.showEdgePicker
                        currentEdge: root.edge
                        x: root.edge === "right" ? edgeButton.width - width : 0
                        y: root.edge === "bottom" ? edgeButton.height - height - 30 : 30
                        onChosen: (edge) => {
                            header.showEdgePicker = false
                            if (root.uiState)
                                root.uiState.chooseEdge(edge)
                        }
                    }
                }
                // While the catalog has not answered this launch: the loops listed are the ones it
                // listed last, and what is downloaded of them plays. Drawn as the wordmark is; on a
                // side dock the header's 230 leave room for the first word only.
                Item {
                    objectName: "offlineLine"
                    visible: root.catalog ? root.catalog.showsStoredListing : false
                    PanelShape.part: true
                    PanelShape.radius: 4
                    readonly property real padding: 4
                    anchors.verticalCenter: parent.verticalCenter
                    width: root.vertical ? Math.min(offlineText.implicitWidth + 2 * padding, 230 - x) : offlineText.implicitWidth + 2 * padding
                    height: offlineText.implicitHeight + padding
                    TextShadow {
                        x: offlineText.x + (offlineText.width - width) / 2
                        y: offlineText.y + (offlineText.height - height) / 2 + 1
                        text: offlineText.text
                        font: offlineText.font
                        color: Qt.rgba(0, 0, 0, 0.7)
                        radius: 4
                    }
                    Text {
                        id: offlineText
                        objectName: "offlineText"
                        x: parent.padding
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 2 * parent.padding
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font: VXJTextStyles.trackedTitleFont(9, Font.DemiBold, 0.54, true)
                        color: VXJColor.muted
                        text: root.vertical ? "Offline" : "Offline · downloads play"
                    }
                }
            }
        }

        DockStripView {
            id: strip
            objectName: "strip"
            x: root.edge === "right" ? column.width - width : 0
            width: root.vertical ? implicitWidth : column.width
            height: root.vertical ? column.height - headerBox.height - column.spacing : implicitHeight
            z: 10
            tiles: root.tiles
            edge: root.edge
            selectedId: root.tiles ? root.tiles.selectedId : ""
            filterLabel: root.tiles ? root.tiles.filterLabel : ""
            animatesSelection: root.tiles ? root.tiles.animatesChange : false
            onTap: (row) => root.tiles.handleTap(row)
            onBrowseTapped: root.browseTapped()
        }
    }

    // Every edge assignment, from the picker or the tray, starts the content over: the picker
    // closes and the strip goes back to its beginning.
    Connections {
        target: root.uiState
        function onEdgeChanged() {
            header.showEdgePicker = false
            strip.restart()
        }
    }
}
