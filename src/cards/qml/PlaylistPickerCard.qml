import QtQuick
import Tavro.Theme
import Tavro.Cards

// The playlist picker: "Add to playlist", one row per playlist marked when it holds the item, with
// its item count, then "New playlist…". Row clicks go to the model and leave the card open.
FloatingCard {
    id: root

    required property PlaylistPickerModel model

    padding: 6

    FontMetrics {
        id: countMetrics
        font: VXJFont.bodyFont(11, Font.Normal)
    }

    Column {
        id: column
        spacing: 2

        // The widest digit: counts are set in cells of this width so their digits line up.
        readonly property real digitCell: Math.max(...Array.from("0123456789", (digit) => countMetrics.advanceWidth(digit)))

        Text {
            objectName: "pickerHeading"
            leftPadding: 10
            rightPadding: 10
            topPadding: 6
            bottomPadding: 4
            text: "Add to playlist"
            textFormat: Text.PlainText
            font: VXJTextStyles.trackedTitleFont(11, Font.Bold, 1.54, true)
            color: VXJColor.muted3
        }

        Text {
            objectName: "noPlaylists"
            visible: root.model.isEmpty
            leftPadding: 10
            rightPadding: 10
            topPadding: 5
            bottomPadding: 5
            text: "No playlists yet"
            textFormat: Text.PlainText
            font: VXJFont.bodyFont(13, Font.Normal)
            color: VXJColor.muted2
        }

        Repeater {
            model: root.model

            delegate: CheckableRow {
                id: playlistRow

                required property int index
                required property string name
                required property bool holdsItem
                required property string countText

                objectName: "playlistRow" + index
                title: name
                checked: holdsItem
                markColor: VXJColor.violet
                spacing: 8
                minimumWidth: 200
                horizontalPadding: 10
                verticalPadding: 5
                highlight: holdsItem ? Qt.rgba(VXJColor.violet.r, VXJColor.violet.g, VXJColor.violet.b, 0.15) : "transparent"
                onClicked: root.model.toggle(playlistRow.index) // qmllint disable unqualified

                trailing: Row {
                    objectName: "playlistCount"

                    Repeater {
                        model: playlistRow.countText.length

                        Text {
                            required property int index
                            width: column.digitCell // qmllint disable unqualified
                            horizontalAlignment: Text.AlignHCenter
                            text: playlistRow.countText.charAt(index) // qmllint disable unqualified
                            textFormat: Text.PlainText
                            font: countMetrics.font // qmllint disable unqualified
                            color: VXJColor.muted3
                        }
                    }
                }
            }
        }

        Item {
            width: 1
            height: 9

            Rectangle {
                objectName: "pickerSeparator"
                y: 4
                width: column.width
                height: 1
                color: VXJColor.line
            }
        }

        CheckableRow {
            objectName: "newPlaylistRow"
            title: "New playlist…"
            checked: true
            markSymbol: "plus"
            markColor: VXJColor.sky
            spacing: 8
            minimumWidth: 200
            horizontalPadding: 10
            verticalPadding: 5
            onClicked: root.model.createNew()
        }
    }
}
