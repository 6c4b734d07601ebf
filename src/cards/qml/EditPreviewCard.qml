import QtQuick
import Tavro.Theme
import Tavro.Catalog
import Tavro.Playback
import Tavro.Cards

// The card of one saved version: the media frame with the version's still (else its source loop's
// hero still, else a plain fill) and the pill naming the displays that show the version; and the
// row of the trash button, which asks before it deletes, and the main button, which tells how far
// the render has come and plays the finished version on every display. What it shows comes from
// EditPreviewCardModel.
Column {
    id: root

    // A LoopEdit value.
    property var edit
    property var catalog: null
    property var editLibrary: null
    property var stills: null
    property var editPlayback: null
    property var engine: null
    property PlaybackCoordinator coordinator: null
    property CardHost host: null
    readonly property EditPreviewCardModel model: cardModel

    signal close()

    spacing: 12

    // The room the panel leaves the card: the media shrinks where its designed size does not fit.
    property size room: Qt.size(1040, 955)
    readonly property size mediaSize: CardFit.mediaSize(CardFit.designedMedia, room, spacing + actionRow.height)

    EditPreviewCardModel {
        id: cardModel
        editLibrary: root.editLibrary
        catalog: root.catalog
        stills: root.stills
        editPlayback: root.editPlayback
        engine: root.engine
        coordinator: root.coordinator
        host: root.host
        edit: root.edit
    }

    AuxPreviewFrame {
        id: frame
        objectName: "editMediaFrame"
        anchors.horizontalCenter: parent.horizontalCenter
        width: root.mediaSize.width
        height: root.mediaSize.height
        eyebrow: "Adjusted"
        title: cardModel.title
        onClose: root.close()

        Rectangle {
            objectName: "plainMedia"
            anchors.fill: parent
            visible: cardModel.mediaKind === "none"
            radius: frame.cornerRadius
            color: VXJColor.bgDeep
        }

        CachedImage {
            objectName: "editStill"
            anchors.fill: parent
            visible: cardModel.mediaKind !== "none"
            url: cardModel.mediaUrl
            cornerRadius: frame.cornerRadius
            placeholder: Rectangle {
                radius: frame.cornerRadius
                color: VXJColor.bgDeep
            }
        }

        badge: DisplaysPill {
            objectName: "displaysPill"
            text: cardModel.pillText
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
            onClicked: cardModel.confirmDelete()
        }

        HeroCTALabel {
            objectName: "primaryButton"
            kind: "primary"
            text: cardModel.primaryLabel
            systemName: cardModel.ready ? "arrow.right" : ""
            opacity: !cardModel.ready ? 0.5 : primaryArea.pressed ? 0.7 : 1

            MouseArea {
                id: primaryArea
                anchors.fill: parent
                enabled: cardModel.ready
                // The state the button shows is the one it acts on.
                onClicked: cardModel.pressPrimary(cardModel.ready)
            }
        }
    }
}
