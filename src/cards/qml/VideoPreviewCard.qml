import QtQuick
import Tavro.Theme
import Tavro.Playback
import Tavro.Cards

// The card of one of the user's imported videos: the media frame playing the file, and the row of
// the trash button, the playlist button with its picker and the primary button that sets the
// video on every display or removes it. What it shows comes from VideoPreviewCardModel.
Column {
    id: root

    // A UserVideo value.
    property var video
    property var engine: null
    property PlaybackCoordinator coordinator: null
    property var userVideoLibrary: null
    property var playlistLibrary: null
    property CardHost host: null
    readonly property VideoPreviewCardModel model: cardModel

    signal close()
    // After the picker closed: a new playlist seeded with the item.
    signal newPlaylist(string kindName, string refId, string title)

    spacing: 12

    // The room the panel leaves the card: the media shrinks where its designed size does not fit.
    property size room: Qt.size(1040, 955)
    // The room's part above the card, which its picker may rise into.
    property real headroom: 0
    readonly property size mediaSize: CardFit.mediaSize(CardFit.designedMedia, room, spacing + actionRow.height)

    VideoPreviewCardModel {
        id: cardModel
        engine: root.engine
        coordinator: root.coordinator
        userVideoLibrary: root.userVideoLibrary
        playlists: root.playlistLibrary
        host: root.host
        video: root.video
        onNewPlaylistRequested: (kindName, refId, title) => root.newPlaylist(kindName, refId, title)
    }

    PlaylistPickerModel {
        id: pickerModel
        library: root.playlistLibrary
        itemKind: cardModel.itemKind
        itemRefId: cardModel.itemRefId
        itemTitle: cardModel.itemTitle
        onCreateNewRequested: cardModel.chooseNewPlaylist()
    }

    AuxPreviewFrame {
        id: frame
        objectName: "videoMediaFrame"
        anchors.horizontalCenter: parent.horizontalCenter
        width: root.mediaSize.width
        height: root.mediaSize.height
        eyebrow: "My Imports"
        title: cardModel.title
        onClose: root.close()

        Rectangle {
            anchors.fill: parent
            radius: frame.cornerRadius
            color: VXJColor.bgDeep
        }

        LoopPreviewPlayer {
            objectName: "videoPlayer"
            anchors.fill: parent
            cornerRadius: frame.cornerRadius
            url: cardModel.fileUrl
        }
    }

    Row {
        id: actionRow
        objectName: "actionRow"
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 8

        CircleActionButton {
            objectName: "trashButton"
            anchors.verticalCenter: parent.verticalCenter
            look: cardModel.trashLook
            onClicked: cardModel.removeVideo()
        }

        // The picker floats above its button, 56 up from its bottom edge, over the media frame,
        // and no higher than the room's top.
        CircleActionButton {
            id: playlistButton
            objectName: "playlistButton"
            anchors.verticalCenter: parent.verticalCenter
            look: cardModel.playlistLook
            onClicked: cardModel.togglePlaylistPopover()
            keepClearOf: playlistPicker.item as Item

            Loader {
                id: playlistPicker
                objectName: "playlistPicker"
                active: cardModel.showPlaylistPopover
                x: (parent.width - width) / 2
                y: CardFit.overlayY(parent.height - 56 - height, -(actionRow.y + playlistButton.y + root.headroom))
                z: 1
                sourceComponent: PlaylistPickerCard {
                    model: pickerModel // qmllint disable unqualified
                }
            }
        }

        HeroCTALabel {
            objectName: "primaryButton"
            kind: cardModel.primaryKind
            text: cardModel.primaryLabel
            systemName: cardModel.showsArrow ? "arrow.right" : ""
            opacity: primaryArea.pressed ? 0.7 : 1

            MouseArea {
                id: primaryArea
                anchors.fill: parent
                onClicked: cardModel.pressPrimary()
            }
        }
    }
}
