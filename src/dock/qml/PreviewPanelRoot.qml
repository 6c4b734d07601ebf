pragma ComponentBehavior: Bound
import QtQuick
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
    // Where the card may lie: clear of the strip, the whole panel until the dock says.
    readonly property rect cardRoom: host && host.cardRoom.width > 0 ? host.cardRoom : Qt.rect(0, 0, width, height)
    readonly property size cardRoomSize: Qt.size(cardRoom.width, cardRoom.height)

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

    // The one card the chooser calls for, in a view as tall as the room lets it be: a card taller
    // than that scrolls, its end (the action rows) in view first. Each kind comes from a Repeater
    // of one or none, which makes it in this file's context (a Loader would not take this file's
    // bound components).
    Flickable {
        id: cardView
        objectName: "cardView"
        readonly property real tallest: Math.max(0, root.cardRoom.height - 2 * CardFit.margin)
        readonly property point place: CardFit.placed(Qt.size(width, height), Qt.size(root.width, root.height), root.cardRoom)
        x: place.x
        y: place.y
        width: card.width
        height: Math.min(card.height, tallest)
        contentWidth: width
        contentHeight: card.height
        interactive: contentHeight > height
        clip: interactive
        boundsBehavior: Flickable.StopAtBounds
        function showEnd() { contentY = Math.max(0, contentHeight - height) }
        onContentHeightChanged: showEnd()
        onHeightChanged: showEnd()

        Item {
            id: card
            objectName: "previewCard"
            property Item shown: null
            width: shown ? shown.width : 0
            height: shown ? shown.height : 0

            // The card's own area takes every click that its controls leave.
            MouseArea {
                anchors.fill: parent
            }

            Repeater {
                model: cardChooser.card === "loop" ? 1 : 0
                onItemAdded: (index, item) => card.shown = item
                onItemRemoved: (index, item) => { if (card.shown === item) card.shown = null }

                PreviewCardView {
                    // A delegate with required properties is made in this file's context.
                    required property int index
                    objectName: "loopCard"
                    room: root.cardRoomSize
                    headroom: cardView.y - root.cardRoom.y
                    loop: cardChooser.loop
                    engine: root.engine
                    coordinator: root.coordinator
                    cacheManager: root.cacheManager
                    adjust: cardChooser.adjust
                    playlistLibrary: root.playlistLibrary
                    favoriteIds: root.selection ? root.selection.favoriteIds : []
                    onStartAdjust: if (root.host) root.host.startAdjust()
                    onToggleFavorite: (loopId) => { if (root.selection) root.selection.toggleFavorite(loopId) }
                    onNewPlaylist: (kindName, refId, title) => { if (root.host) root.host.newPlaylist(kindName, refId, title) }
                    onClose: if (root.host) root.host.closePreview()
                    onCancelAdjust: if (root.host) root.host.cancelAdjust()

                    adjustPanel: AdjustControls {
                        objectName: "adjustControls"
                        width: CardFit.columnWidth(CardFit.designedMedia.width, root.cardRoomSize)
                        session: cardChooser.adjust
                        onCancelRequested: if (root.host) root.host.cancelAdjust()
                        onEditorRequested: if (root.host) root.host.openEditor()
                        onSaved: if (root.host) root.host.adjustSaved()
                        onKeyboardActive: (active) => { if (root.host) root.host.keyboardActive(active) }
                    }
                }
            }

            Repeater {
                model: cardChooser.card === "userVideo" ? 1 : 0
                onItemAdded: (index, item) => card.shown = item
                onItemRemoved: (index, item) => { if (card.shown === item) card.shown = null }

                VideoPreviewCard {
                    required property int index
                    objectName: "videoCard"
                    room: root.cardRoomSize
                    headroom: cardView.y - root.cardRoom.y
                    video: cardChooser.video
                    engine: root.engine
                    coordinator: root.coordinator
                    userVideoLibrary: root.userVideoLibrary
                    playlistLibrary: root.playlistLibrary
                    host: root.host
                    onNewPlaylist: (kindName, refId, title) => { if (root.host) root.host.newPlaylist(kindName, refId, title) }
                    onClose: if (root.host) root.host.closePreview()
                }
            }

            Repeater {
                model: cardChooser.card === "edit" ? 1 : 0
                onItemAdded: (index, item) => card.shown = item
                onItemRemoved: (index, item) => { if (card.shown === item) card.shown = null }

                EditPreviewCard {
                    required property int index
                    objectName: "editCard"
                    room: root.cardRoomSize
                    edit: cardChooser.edit
                    catalog: root.catalog
                    editLibrary: root.editLibrary
                    stills: root.stills
                    editPlayback: root.editPlayback
                    engine: root.engine
                    coordinator: root.coordinator
                    host: root.host
                    onClose: if (root.host) root.host.closePreview()
                }
            }

            Repeater {
                model: cardChooser.card === "playlist" ? 1 : 0
                onItemAdded: (index, item) => card.shown = item
                onItemRemoved: (index, item) => { if (card.shown === item) card.shown = null }

                PlaylistPreviewCard {
                    required property int index
                    objectName: "playlistCard"
                    room: root.cardRoomSize
                    playlistId: root.uiState ? root.uiState.selectedPlaylistId : ""
                    uiState: root.uiState
                    library: root.playlistLibrary
                    catalog: root.catalog
                    userVideoLibrary: root.userVideoLibrary
                    stills: root.stills
                    onClose: if (root.host) root.host.closePreview()
                    onEdit: cardChooser.editPlaylist()
                }
            }

            Repeater {
                model: cardChooser.card === "builder" ? 1 : 0
                onItemAdded: (index, item) => card.shown = item
                onItemRemoved: (index, item) => { if (card.shown === item) card.shown = null }

                BuilderSettingsCard {
                    required property int index
                    objectName: "builderCard"
                    uiState: root.uiState
                    library: root.playlistLibrary
                    onKeyboardActive: (active) => { if (root.host) root.host.keyboardActive(active) }
                }
            }
        }
    }
}
