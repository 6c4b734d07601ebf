import QtQuick
import Tavro.Theme
import Tavro.Playback
import Tavro.Dock

// The dock strip. For now a stand-in: a panel along the dock's edge with the close control and
// the browse control, and the search text it would filter by. It receives everything the strip
// uses: the shared state, the selection, the playback coordinator, the host's callbacks and the
// services it reads.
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
        anchors.centerIn: strip
        width: strip.width - 40
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        font: VXJFont.bodyFont(13, Font.Normal)
        color: VXJColor.muted
        text: root.selection && root.selection.searchText.length > 0 ? "Search: " + root.selection.searchText : "Tavro"
    }
}
