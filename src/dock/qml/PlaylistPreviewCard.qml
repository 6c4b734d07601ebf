pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Tavro.Theme
import Tavro.Catalog
import Tavro.Cards
import Tavro.Dock

// A playlist's card: the media frame with its cover and summary line, the gliding strip of its
// members, delete, edit and play or stop, and the download progress while the active playlist's
// loops are fetched. What it shows comes from PlaylistPreviewCardModel.
Column {
    id: root

    property string playlistId
    property DockUIState uiState: null
    property var library: null
    property var catalog: null
    property var userVideoLibrary: null
    property var stills: null
    readonly property PlaylistPreviewCardModel model: cardModel
    readonly property GlideScrollEngine glide: stripGlide
    // The room the panel leaves the card: the media shrinks where its designed size does not fit.
    property size room: Qt.size(1040, 955)
    readonly property real columnWidth: CardFit.columnWidth(CardFit.designedMedia.width, room)
    // What the card shows under its media frame.
    readonly property real belowMedia: (memberStrip.visible ? spacing + memberStrip.height : 0) + spacing + actionRow.height
        + (prefetchProgress.visible ? spacing + prefetchProgress.height : 0)
    readonly property size mediaSize: CardFit.mediaSize(CardFit.designedMedia, room, belowMedia)

    signal close()
    signal edit()

    spacing: 12

    PlaylistPreviewCardModel {
        id: cardModel
        library: root.library
        catalog: root.catalog
        userVideoLibrary: root.userVideoLibrary
        stills: root.stills
        playlistId: root.playlistId
    }

    PlaylistDeletion {
        id: deletion
        uiState: root.uiState
        library: root.library
    }

    GlideScrollEngine {
        id: stripGlide
        vertical: false
    }

    Component.onDestruction: stripGlide.halt()

    AuxPreviewFrame {
        id: frame
        objectName: "playlistMediaFrame"
        anchors.horizontalCenter: parent.horizontalCenter
        width: root.mediaSize.width
        height: root.mediaSize.height
        eyebrow: cardModel.metaLine
        title: cardModel.name
        onClose: root.close()

        CachedImage {
            objectName: "coverImage"
            anchors.fill: parent
            visible: cardModel.hasCoverImage
            url: cardModel.coverUrl
            cornerRadius: frame.cornerRadius
            placeholder: Rectangle {
                radius: frame.cornerRadius
                color: VXJColor.bgDeep
            }
        }

        Rectangle {
            objectName: "coverFallback"
            anchors.fill: parent
            visible: !cardModel.hasCoverImage
            radius: frame.cornerRadius
            color: VXJColor.bgDeep

            SymbolImage {
                anchors.centerIn: parent
                name: "square.stack.3d.forward.dottedline"
                size: 34
                strokeWidth: 1.25
                color: VXJColor.muted3
            }
        }
    }

    Row {
        id: memberStrip
        objectName: "memberStrip"
        anchors.horizontalCenter: parent.horizontalCenter
        visible: cardModel.hasMembers
        spacing: 8

        GlideChevron {
            objectName: "stripChevronLeft"
            anchors.verticalCenter: parent.verticalCenter
            symbol: "chevron.left"
            direction: -1
            pageDistance: 318
            engine: stripGlide
            length: 54
            thickness: 18
        }

        Item {
            // The chevrons and their spacing take 80 of the column.
            width: Math.min(root.columnWidth - 80, chips.width)
            height: 82

            SoftShadow {
                anchors.fill: parent
                cornerRadius: 12
                radius: 8
                offsetY: 3
                color: Qt.rgba(0, 0, 0, 0.35)
            }

            Rectangle {
                anchors.fill: parent
                radius: 12
                color: Qt.rgba(10 / 255, 15 / 255, 20 / 255, 0.8)
                border.width: 1
                border.color: VXJColor.cardBorder
            }

            Flickable {
                id: stripView
                objectName: "memberStripView"
                anchors.fill: parent
                contentWidth: chips.width
                contentHeight: height
                flickableDirection: Flickable.HorizontalFlick
                boundsBehavior: Flickable.StopAtBounds
                // The glide moves it; a drag does not.
                interactive: false
                clip: true

                ScrollViewResolver {
                    onResolved: (flickable) => {
                        stripGlide.flickable = flickable
                        if (flickable)
                            stripGlide.installWheelSmoother()
                    }
                }

                Row {
                    id: chips
                    leftPadding: 16
                    rightPadding: 16
                    topPadding: 14
                    bottomPadding: 14
                    spacing: 10

                    Repeater {
                        model: cardModel.members

                        PlaylistMemberChip {
                            id: chip
                            objectName: "memberChip_" + chip.itemId
                            // Chips fade out over the strip's outer 3.5 % at either end.
                            readonly property real place: (x + width / 2 - stripView.contentX) / stripView.width
                            opacity: Math.max(0, Math.min(1, place / 0.035, (1 - place) / 0.035))
                            onPointerInside: (inside) => {
                                if (inside)
                                    cardModel.hoverEntered(chip.itemId)
                                else
                                    cardModel.hoverLeft(chip.itemId)
                            }
                            onRemoveClicked: cardModel.removeMember(chip.itemId)
                        }
                    }
                }
            }
        }

        GlideChevron {
            objectName: "stripChevronRight"
            anchors.verticalCenter: parent.verticalCenter
            symbol: "chevron.right"
            direction: 1
            pageDistance: 318
            engine: stripGlide
            length: 54
            thickness: 18
        }
    }

    Row {
        id: actionRow
        objectName: "playlistActionRow"
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 8

        CircleActionButton {
            objectName: "deletePlaylistButton"
            anchors.verticalCenter: parent.verticalCenter
            look: cardModel.deleteLook
            onClicked: deletion.confirm(cardModel.playlistId, cardModel.deleteMessage())
        }

        CircleActionButton {
            objectName: "editPlaylistButton"
            anchors.verticalCenter: parent.verticalCenter
            look: cardModel.editLook
            glowColor: VXJColor.glowViolet
            glowRadius: 9
            onClicked: root.edit()
        }

        HeroCTALabel {
            objectName: "playPlaylistButton"
            anchors.verticalCenter: parent.verticalCenter
            kind: cardModel.playKind
            text: cardModel.playLabel
            systemName: cardModel.playSymbol
            symbolLeads: true
            enabled: cardModel.hasMembers
            opacity: !enabled ? 0.45 : playArea.pressed ? 0.7 : 1

            MouseArea {
                id: playArea
                anchors.fill: parent
                onClicked: cardModel.playOrStop()
            }
        }
    }

    Column {
        id: prefetchProgress
        objectName: "prefetchProgress"
        PanelShape.part: true
        anchors.horizontalCenter: parent.horizontalCenter
        visible: cardModel.showsProgress
        spacing: 4

        Text {
            objectName: "prefetchText"
            anchors.horizontalCenter: parent.horizontalCenter
            text: cardModel.progressText
            textFormat: Text.PlainText
            font: VXJFont.bodyFont(12, Font.Normal)
            color: VXJColor.muted
        }

        ProgressBar {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 220
            from: 0
            to: cardModel.progressTotal
            value: cardModel.progressDone
            palette.dark: VXJColor.violet
        }
    }
}
