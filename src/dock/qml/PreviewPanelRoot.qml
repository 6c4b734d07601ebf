import QtQuick
import Tavro.Theme
import Tavro.Playback
import Tavro.Dock

// The preview panel. For now a stand-in: one card naming what the panel shows (the playlist
// builder, a playlist, a quick adjust or the selected item) with a close button. It receives
// everything the cards use: the shared state, the selection, the playback coordinator, the host's
// callbacks and the services they read.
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

    readonly property string subject: !uiState || !selection ? ""
                                      : uiState.hasBuilder ? "Playlist builder: " + uiState.builderName
                                      : uiState.hasSelectedPlaylist ? "Playlist " + uiState.selectedPlaylistId
                                      : uiState.adjust ? "Adjusting " + uiState.adjust.loopTitle
                                      : selection.hasSelectedItem ? selection.selectedItem.kindName + " " + selection.selectedItem.refId
                                      : ""

    Rectangle {
        id: card
        anchors.centerIn: parent
        width: 640
        height: 360
        radius: 18
        color: VXJColor.bg
        border.color: VXJColor.cardBorder
        border.width: 1

        Text {
            anchors.centerIn: parent
            width: parent.width - 80
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            font: VXJFont.titleFont(22, Font.DemiBold)
            color: VXJColor.text
            text: root.subject
        }

        DockChip {
            objectName: "closeCardChip"
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 14
            systemName: "xmark"
            help: "Close"
            onAction: if (root.host) root.host.closePreview()
        }
    }
}
