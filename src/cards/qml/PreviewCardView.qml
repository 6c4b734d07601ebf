import QtQuick
import QtQuick.Controls
import Tavro.Theme
import Tavro.Catalog
import Tavro.Editor
import Tavro.Playback
import Tavro.Cards

// The card of one catalog loop: the media frame (hero still, then the looping preview once it can
// play, or the live adjusted preview while adjusting) with the pill naming the displays that show
// the loop, the action row whose last button sets the loop on every display or removes it, the
// download progress and the coordinator's last error. What it shows comes from PreviewCardModel.
Column {
    id: root

    // A Loop value.
    property var loop
    property var engine: null
    property PlaybackCoordinator coordinator: null
    property var cacheManager: null
    // The running quick adjust of this loop, if any.
    property AdjustSession adjust: null
    property var playlistLibrary: null
    // The ids of the favourite loops.
    property var favoriteIds: []
    // The room the panel leaves the card: the media shrinks where its designed size does not fit.
    property size room: Qt.size(1040, 955)
    // The room's part above the card, which its popovers may rise into.
    property real headroom: 0
    readonly property real columnWidth: CardFit.columnWidth(CardFit.designedMedia.width, room)
    // What the card shows under its media frame.
    readonly property real belowMedia: spacing + (adjust ? (adjustSlot.children.length > 0 ? adjustSlot.height : adjustRow.height) : actionRow.height)
        + (downloadProgress.visible ? spacing + downloadProgress.height : 0)
        + (errorLine.visible ? spacing + errorLine.height : 0)
    readonly property size mediaSize: CardFit.mediaSize(CardFit.designedMedia, room, belowMedia)
    readonly property PreviewCardModel model: cardModel
    readonly property LoopActionRowModel actions: rowModel

    signal close()
    signal cancelAdjust()
    signal startAdjust()
    signal toggleFavorite(string loopId)
    // After the picker closed: a new playlist seeded with the item.
    signal newPlaylist(string kindName, string refId, string title)

    // Whether the preview fully covers the still: its player has a frame to show and it has faded
    // in. The still is then left out of every frame the video repaints (the software scene graph
    // would draw it beneath the video each time). A new player, such as the one made when a quick
    // adjust ends, leaves the still showing until its own first frame.
    readonly property LoopPreviewPlayer shownPreview: previewLoader.item as LoopPreviewPlayer
    readonly property bool stillCovered: shownPreview !== null && shownPreview.opacity === 1 && shownPreview.readyForDisplay

    spacing: 12

    PreviewCardModel {
        id: cardModel
        engine: root.engine
        coordinator: root.coordinator
        cache: root.cacheManager
        loop: root.loop
    }

    LoopActionRowModel {
        id: rowModel
        engine: root.engine
        playlists: root.playlistLibrary
        loop: root.loop
        favoriteIds: root.favoriteIds
        onNewPlaylistRequested: (kindName, refId, title) => root.newPlaylist(kindName, refId, title)
    }

    PlaylistPickerModel {
        id: pickerModel
        library: root.playlistLibrary
        itemKind: rowModel.itemKind
        itemRefId: cardModel.loopId
        itemTitle: cardModel.title
        onCreateNewRequested: rowModel.chooseNewPlaylist()
    }

    DisplaysPopoverModel {
        id: popoverModel
        engine: root.engine
        coordinator: root.coordinator
        loop: root.loop
    }

    AuxPreviewFrame {
        id: frame
        objectName: "loopMediaFrame"
        anchors.horizontalCenter: parent.horizontalCenter
        width: root.mediaSize.width
        height: root.mediaSize.height
        eyebrow: cardModel.eyebrowText
        title: cardModel.title
        onClose: root.close()

        CachedImage {
            objectName: "heroStill"
            anchors.fill: parent
            visible: !root.stillCovered
            url: cardModel.heroStillUrl
            cornerRadius: frame.cornerRadius
            placeholder: Rectangle {
                radius: frame.cornerRadius
                color: VXJColor.bgDeep
            }
        }

        // The preview stays invisible until its player can play, then fades in over the still.
        // (The loaded items read the card's ids, which qmllint cannot see from inside a Loader.)
        Loader {
            id: previewLoader
            objectName: "previewLoader"
            anchors.fill: parent
            active: !root.adjust && cardModel.hasPreview
            sourceComponent: LoopPreviewPlayer {
                objectName: "previewPlayer"
                url: cardModel.previewUrl // qmllint disable unqualified
                cornerRadius: frame.cornerRadius // qmllint disable unqualified
                opacity: cardModel.previewReady ? 1 : 0 // qmllint disable unqualified
                Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.InQuad } }
                onReady: (url) => cardModel.previewBecameReady(url) // qmllint disable unqualified
            }
        }

        Loader {
            anchors.fill: parent
            active: root.adjust !== null
            sourceComponent: Item {
                AdjustPreviewPlayer {
                    objectName: "adjustPreview"
                    anchors.fill: parent
                    cornerRadius: frame.cornerRadius // qmllint disable unqualified
                    controller: root.adjust ? root.adjust.controller : null // qmllint disable unqualified
                }

                Text {
                    objectName: "adjustFailure"
                    anchors.fill: parent
                    anchors.margins: 24
                    visible: text.length > 0
                    text: root.adjust ? root.adjust.controller.failureMessage : "" // qmllint disable unqualified
                    textFormat: Text.PlainText
                    font: VXJFont.bodyFont(13, Font.Normal)
                    color: VXJColor.muted
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }

        badge: DisplaysPill {
            objectName: "displaysPill"
            text: cardModel.showsPill ? cardModel.pillText : ""
        }
    }

    // The action row; the quick-adjust controls take its place while adjusting.
    Row {
        id: actionRow
        objectName: "actionRow"
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 8
        visible: !root.adjust

        CircleActionButton {
            objectName: "adjustButton"
            anchors.verticalCenter: parent.verticalCenter
            look: rowModel.adjustLook
            glowColor: VXJColor.glowViolet
            glowRadius: 9
            onClicked: root.startAdjust()
        }

        CircleActionButton {
            objectName: "heartButton"
            anchors.verticalCenter: parent.verticalCenter
            look: rowModel.heartLook
            onClicked: root.toggleFavorite(cardModel.loopId)
        }

        // The overlays float above their button, 56 up from its bottom edge, over the media frame,
        // and no higher than the room's top.
        CircleActionButton {
            id: playlistButton
            objectName: "playlistButton"
            anchors.verticalCenter: parent.verticalCenter
            look: rowModel.playlistLook
            onClicked: rowModel.togglePlaylistPopover()
            keepClearOf: playlistPicker.item as Item

            Loader {
                id: playlistPicker
                objectName: "playlistPicker"
                active: rowModel.showPlaylistPopover
                x: (parent.width - width) / 2
                y: CardFit.overlayY(parent.height - 56 - height, -(actionRow.y + playlistButton.y + root.headroom))
                z: 1
                sourceComponent: PlaylistPickerCard {
                    model: pickerModel // qmllint disable unqualified
                }
            }
        }

        CircleActionButton {
            id: displaysChip
            objectName: "displaysChip"
            anchors.verticalCenter: parent.verticalCenter
            visible: rowModel.showsDisplaysChip
            look: rowModel.chipLook
            onClicked: rowModel.toggleDisplaysPopover()
            keepClearOf: displaysPopover.item as Item

            Loader {
                id: displaysPopover
                objectName: "displaysPopover"
                active: rowModel.showDisplaysPopover
                x: (parent.width - width) / 2
                y: CardFit.overlayY(parent.height - 56 - height, -(actionRow.y + displaysChip.y + root.headroom))
                z: 1
                sourceComponent: DisplaysPopoverCard {
                    model: popoverModel // qmllint disable unqualified
                }
            }
        }

        HeroCTALabel {
            id: primary
            objectName: "primaryButton"
            kind: cardModel.primaryKind
            text: cardModel.primaryLabel
            systemName: cardModel.showsArrow ? "arrow.right" : ""
            working: cardModel.working
            opacity: primaryArea.pressed ? 0.7 : 1

            MouseArea {
                id: primaryArea
                anchors.fill: parent
                enabled: !cardModel.working
                // The value the button shows is the one it acts on.
                onClicked: cardModel.pressPrimary(cardModel.allActive)
            }
        }
    }

    // The quick-adjust controls the host puts here, in the action row's place while adjusting;
    // without any, a lone Cancel.
    property alias adjustPanel: adjustSlot.data

    Item {
        id: adjustSlot
        objectName: "adjustSlot"
        anchors.horizontalCenter: parent.horizontalCenter
        visible: root.adjust !== null
        width: childrenRect.width
        height: childrenRect.height
    }

    Row {
        id: adjustRow
        objectName: "adjustRow"
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 8
        visible: root.adjust !== null && adjustSlot.children.length === 0

        HeroCTALabel {
            objectName: "cancelAdjustButton"
            kind: "ghost"
            text: "Cancel"
            opacity: cancelArea.pressed ? 0.7 : 1

            MouseArea {
                id: cancelArea
                anchors.fill: parent
                onClicked: root.cancelAdjust()
            }
        }
    }

    ProgressBar {
        id: downloadProgress
        objectName: "downloadProgress"
        PanelShape.part: true
        PanelShape.radius: 0
        anchors.horizontalCenter: parent.horizontalCenter
        width: 220
        visible: cardModel.hasProgress
        from: 0
        to: 1
        value: cardModel.progress
        palette.dark: VXJColor.violet
    }

    Text {
        id: errorLine
        objectName: "errorLine"
        PanelShape.part: true
        PanelShape.radius: 0
        anchors.horizontalCenter: parent.horizontalCenter
        width: root.columnWidth
        visible: text.length > 0
        text: cardModel.errorMessage
        textFormat: Text.PlainText
        font: VXJFont.bodyFont(12, Font.Normal)
        color: VXJColor.pink
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
    }
}
