import QtQuick
import Tavro.Theme
import Tavro.Cards
import Tavro.Dock

// The browse panel: a card in which the user types a search, picks a shelf or a collection, or
// goes to Settings. It changes nothing but the shared selection; every way of finishing asks the
// host to close the panel.
Item {
    id: root

    property LibrarySelectionModel selection: null
    property DockViewHost host: null
    property var catalog: null
    // Where the card may lie: clear of the strip, the whole panel until the dock says.
    readonly property rect cardRoom: host && host.browseRoom.width > 0 ? host.browseRoom : Qt.rect(0, 0, width, height)
    readonly property size cardRoomSize: Qt.size(cardRoom.width, cardRoom.height)

    // A click beside or below the card closes the panel.
    MouseArea {
        objectName: "browseBackdrop"
        anchors.fill: parent
        onClicked: if (root.host) root.host.closeBrowse()
    }

    Column {
        readonly property point place: CardFit.placed(Qt.size(width, height), Qt.size(root.width, root.height), root.cardRoom)
        x: place.x
        y: place.y
        spacing: 12

        Item {
            id: card
            objectName: "browseCard"
            PanelShape.part: true
            PanelShape.radius: 18
            // Its designed 880 × 495 where the panel has room, less where it has not.
            width: CardFit.columnWidth(880, root.cardRoomSize)
            height: CardFit.columnHeight(495, root.cardRoomSize, parent.spacing + belowCard.height)

            SoftShadow {
                anchors.fill: parent
                cornerRadius: 18
                radius: 40
                offsetY: 14
                color: Qt.rgba(0, 0, 0, 0.56)
            }
            Rectangle {
                anchors.fill: parent
                radius: 18
                color: VXJColor.bg
                border.color: VXJColor.cardBorder
                border.width: 1
            }
            // A click inside the card that hits no control keeps the panel open.
            MouseArea {
                anchors.fill: parent
            }

            Column {
                x: 24
                y: 24
                width: parent.width - 48
                height: parent.height - 48
                spacing: 18

                Item {
                    id: searchRow
                    width: parent.width - 40
                    height: searchField.height

                    Rectangle {
                        id: searchField
                        width: parent.width
                        height: input.implicitHeight + 20
                        radius: height / 2
                        color: VXJColor.bgChip
                        border.color: VXJColor.line
                        border.width: 1

                        SymbolImage {
                            id: glass
                            x: 14
                            anchors.verticalCenter: parent.verticalCenter
                            name: "magnifyingglass"
                            size: 13
                            strokeWidth: 2.25
                            color: VXJColor.muted
                        }
                        TextInput {
                            id: input
                            objectName: "searchInput"
                            anchors.left: glass.right
                            anchors.leftMargin: 8
                            anchors.right: clearButton.visible ? clearButton.left : parent.right
                            anchors.rightMargin: clearButton.visible ? 8 : 14
                            anchors.verticalCenter: parent.verticalCenter
                            clip: true
                            font: VXJFont.bodyFont(15, Font.Normal)
                            color: VXJColor.text
                            selectByMouse: true
                            text: root.selection ? root.selection.searchText : ""
                            onTextEdited: if (root.selection) root.selection.searchText = text
                            onAccepted: if (root.host) root.host.closeBrowse()

                            Text {
                                anchors.fill: parent
                                visible: input.text.length === 0
                                textFormat: Text.PlainText
                                font: input.font
                                color: VXJColor.muted3
                                text: "Search wallpapers, tags"
                            }
                        }
                        Item {
                            id: clearButton
                            objectName: "clearSearchButton"
                            // On the raw text: a text of spaces still shows it.
                            visible: root.selection !== null && root.selection.searchText.length > 0
                            anchors.right: parent.right
                            anchors.rightMargin: 14
                            anchors.verticalCenter: parent.verticalCenter
                            width: 13
                            height: 13

                            SymbolImage {
                                anchors.fill: parent
                                name: "xmark.circle.fill"
                                size: 13
                                color: VXJColor.muted3
                            }
                            MouseArea {
                                anchors.fill: parent
                                anchors.margins: -4
                                onClicked: if (root.selection) root.selection.searchText = ""
                            }
                        }
                    }
                }

                DockLibraryColumns {
                    width: parent.width
                    height: parent.height - searchRow.height - divider.height - settingsButton.height - 3 * 18
                    selection: root.selection
                    catalog: root.catalog
                    onPick: if (root.host) root.host.closeBrowse()
                }

                Rectangle {
                    id: divider
                    width: parent.width
                    height: 1
                    color: VXJColor.line
                }

                Item {
                    id: settingsButton
                    objectName: "settingsButton"
                    width: settingsRow.width
                    height: settingsRow.height

                    Row {
                        id: settingsRow
                        spacing: 8
                        SymbolImage {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "gearshape"
                            size: 12
                            strokeWidth: 2.25
                            color: VXJColor.muted
                        }
                        Text {
                            textFormat: Text.PlainText
                            font: VXJFont.bodyFont(13, Font.Normal)
                            color: VXJColor.muted
                            text: "Settings"
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: if (root.host) root.host.openSettings()
                    }
                }
            }

            Item {
                objectName: "browseCloseButton"
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.margins: 14
                width: 26
                height: 26

                Rectangle {
                    anchors.fill: parent
                    radius: 13
                    color: Qt.rgba(0, 0, 0, 0.45)
                }
                SymbolImage {
                    anchors.centerIn: parent
                    name: "xmark"
                    size: 10
                    strokeWidth: 3
                    color: Qt.rgba(1, 1, 1, 0.9)
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: if (root.host) root.host.closeBrowse()
                }
            }
        }

        Item {
            id: belowCard
            width: 1
            height: 44
        }
    }

    // The search field takes the keyboard as the card appears.
    Component.onCompleted: input.forceActiveFocus()
    onVisibleChanged: if (visible) input.forceActiveFocus()
}
