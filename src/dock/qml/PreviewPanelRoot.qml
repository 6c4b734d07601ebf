import QtQuick
import Tavro.Theme
import Tavro.Playback
import Tavro.Cards
import Tavro.Dock

// The preview panel: the one card the dock's state calls for (PreviewCardChooser) over a clear
// layer. A click on the clear layer beside the card closes one thing (the host's closePreview);
// clicks on the card stay with the card.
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

    readonly property PreviewCardChooser chooser: cardChooser

    PreviewCardChooser {
        id: cardChooser
        uiState: root.uiState
        selection: root.selection
        catalog: root.catalog
        userVideoLibrary: root.userVideoLibrary
        editLibrary: root.editLibrary
        playlistLibrary: root.playlistLibrary
    }

    MouseArea {
        objectName: "closeLayer"
        anchors.fill: parent
        onClicked: if (root.host) root.host.closePreview()
    }

    Loader {
        id: card
        objectName: "previewCard"
        anchors.centerIn: parent
        sourceComponent: cardChooser.card === "loop" ? loopCard
                         : cardChooser.card === "none" ? null
                         : standInCard

        // The card's own area takes every click that its controls leave.
        MouseArea {
            anchors.fill: parent
            z: -1
        }
    }

    Component {
        id: loopCard

        PreviewCardView {
            objectName: "loopCard"
            loop: cardChooser.loop
            engine: root.engine
            coordinator: root.coordinator
            cacheManager: root.cacheManager
            adjust: cardChooser.adjust
            playlistLibrary: root.playlistLibrary // qmllint disable unqualified
            favoriteIds: root.selection ? root.selection.favoriteIds : [] // qmllint disable unqualified
            onClose: if (root.host) root.host.closePreview()
            onCancelAdjust: if (root.host) root.host.cancelAdjust()
            onStartAdjust: if (root.host) root.host.startAdjust() // qmllint disable unqualified
            onToggleFavorite: (loopId) => { if (root.selection) root.selection.toggleFavorite(loopId) } // qmllint disable unqualified
            onNewPlaylist: (kindName, refId, title) => { if (root.host) root.host.newPlaylist(kindName, refId, title) } // qmllint disable unqualified
        }
    }

    Component {
        id: standInCard

        Column {
            spacing: 12

            StandInCard {
                objectName: "standInFrame"
                anchors.horizontalCenter: parent.horizontalCenter
                eyebrow: cardChooser.eyebrow
                title: cardChooser.title
                onClose: if (root.host) root.host.closePreview()
            }

            HeroCTALabel {
                objectName: "editPlaylistButton"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: cardChooser.card === "playlist"
                kind: "ghost"
                text: "Edit playlist"

                MouseArea {
                    anchors.fill: parent
                    onClicked: cardChooser.editPlaylist()
                }
            }
        }
    }
}
