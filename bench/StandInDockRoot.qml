import QtQuick
import Tavro.Theme
import Tavro.Playback
import Tavro.Dock

// The baseline of the dock benchmarks: the dock's root view as it was before the magnifying strip,
// a panel along the dock's edge with the close and browse controls, the filter's label and the
// tiles in a plain ListView without magnification. It takes the same inputs as DockRootView.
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

    readonly property bool vertical: uiState ? uiState.edgeIsVertical : true

    Rectangle {
        id: strip
        anchors.fill: parent
        anchors.margins: 12
        radius: 22
        color: VXJColor.bgPanel
        border.color: VXJColor.cardBorder
        border.width: 1
    }

    Flow {
        anchors.top: strip.top
        anchors.right: strip.right
        anchors.margins: 14
        spacing: 8
        layoutDirection: Qt.RightToLeft

        DockChip {
            objectName: "closeDockChip"
            systemName: "xmark"
            help: "Close dock"
            onAction: if (root.host) root.host.dismiss()
        }
        DockChip {
            objectName: "browseChip"
            systemName: "square.grid.2x2"
            help: "Browse and search"
            onAction: if (root.host) root.host.browseTapped()
        }
    }

    Text {
        objectName: "filterLabel"
        anchors.top: strip.top
        anchors.left: strip.left
        anchors.margins: 18
        textFormat: Text.PlainText
        font: VXJTextStyles.trackedTitleFont(11, Font.DemiBold, 0.88, true)
        color: VXJColor.muted
        text: root.tiles ? root.tiles.filterLabel : ""
    }

    ListView {
        id: tileList
        objectName: "tileList"
        readonly property string edge: root.uiState ? root.uiState.edge : "left"
        readonly property size frame: DockTileGeometry.layoutFrame(edge)
        orientation: root.vertical ? ListView.Vertical : ListView.Horizontal
        spacing: 10
        boundsBehavior: Flickable.StopAtBounds
        model: root.tiles
        x: edge === "left" ? strip.x + 24 : edge === "right" ? strip.x + strip.width - 24 - frame.width : strip.x + 24
        y: root.vertical ? strip.y + 52 : strip.y + (strip.height - frame.height) / 2
        width: root.vertical ? frame.width : strip.width - 48
        height: root.vertical ? strip.height - 52 - 16 : frame.height

        delegate: DockTileView {
            required property int index
            required property var model
            tileId: model.tileId
            title: model.title
            itemKind: model.itemKind
            on: model.on
            checked: model.checked
            isSelected: model.isSelected
            thumbKind: model.thumbKind
            thumbUrl: model.thumbUrl
            thumbUrls: model.thumbUrls
            thumbSymbol: model.thumbSymbol
            caption: model.caption
            chipAlwaysShown: model.chipAlwaysShown
            objectName: "tile_" + tileId
            edge: tileList.edge
            showsLabel: hovered
            animatesSelection: root.tiles ? root.tiles.animatesChange : false
            z: hovered ? 1 : 0
            onTapped: root.tiles.handleTap(index)
        }
    }
}
