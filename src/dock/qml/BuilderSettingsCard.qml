pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Tavro.Theme
import Tavro.Dock

// The playlist builder's card: heading, name, how many wallpapers are picked (the dock's tiles
// add and remove them), the rotation interval, shuffle and crossfade, then Cancel and Save. Every
// control writes the builder state through PlaylistBuilderModel at once.
Item {
    id: root

    property DockUIState uiState: null
    property var library: null
    readonly property PlaylistBuilderModel model: builder

    // A text field wants the keyboard, or is done with it.
    signal keyboardActive(bool active)

    width: 420
    height: content.implicitHeight + 48
    visible: builder.isOpen

    PlaylistBuilderModel {
        id: builder
        uiState: root.uiState
        library: root.library
        onKeyboardActive: (active) => root.keyboardActive(active)
    }

    SoftShadow {
        anchors.fill: parent
        cornerRadius: 22
        radius: 27
        offsetY: 9
        color: Qt.rgba(0, 0, 0, 0.56)
    }

    Rectangle {
        anchors.fill: parent
        radius: 22
        PanelShape.part: true
        PanelShape.radius: 22
        color: Qt.rgba(10 / 255, 15 / 255, 20 / 255, 0.92)
        border.width: 1
        border.color: VXJColor.cardBorder
    }

    Column {
        id: content
        x: 24
        y: 24
        width: parent.width - 48
        spacing: 14

        Text {
            objectName: "builderHeading"
            text: builder.heading
            textFormat: Text.PlainText
            font: VXJTextStyles.trackedTitleFont(11, Font.Bold, 1.54, false)
            color: VXJColor.muted3
        }

        TextField {
            id: nameField
            objectName: "builderNameField"
            width: parent.width
            leftPadding: 10
            rightPadding: 10
            topPadding: 8
            bottomPadding: 8
            placeholderText: "Playlist name"
            placeholderTextColor: VXJColor.muted2
            text: builder.name
            font: VXJFont.titleFont(18, Font.Medium)
            color: VXJColor.textStrong
            selectionColor: VXJColor.sky
            selectByMouse: true
            onTextEdited: builder.name = text
            background: Rectangle {
                radius: 8
                color: VXJColor.bgChipHi
                border.width: 1
                border.color: VXJColor.line
            }
            Component.onCompleted: root.keyboardActive(true)
        }

        Text {
            objectName: "builderCountLine"
            width: parent.width
            text: builder.countLine
            textFormat: Text.PlainText
            font: VXJFont.bodyFont(12, Font.Normal)
            color: VXJColor.muted
            wrapMode: Text.Wrap
        }

        Row {
            spacing: 10

            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Rotate"
                textFormat: Text.PlainText
                font: VXJFont.bodyFont(12, Font.Normal)
                color: VXJColor.muted
            }

            Slider {
                id: slider
                objectName: "builderSlider"
                anchors.verticalCenter: parent.verticalCenter
                width: 150
                from: 0
                to: 4
                stepSize: 1
                snapMode: Slider.SnapAlways
                value: builder.frequencyIndex
                onMoved: builder.frequencyIndex = value
                background: Rectangle {
                    x: slider.leftPadding
                    y: slider.topPadding + slider.availableHeight / 2 - height / 2
                    width: slider.availableWidth
                    height: 4
                    radius: 2
                    color: VXJColor.line

                    Rectangle {
                        width: slider.visualPosition * parent.width
                        height: parent.height
                        radius: 2
                        color: VXJColor.violet
                    }
                }
                handle: Rectangle {
                    x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
                    y: slider.topPadding + slider.availableHeight / 2 - height / 2
                    width: 16
                    height: 16
                    radius: 8
                    color: "white"
                    border.color: VXJColor.violet
                    border.width: 1
                }
            }

            Text {
                objectName: "builderInterval"
                anchors.verticalCenter: parent.verticalCenter
                width: 46
                text: builder.intervalLabel
                textFormat: Text.PlainText
                font: VXJFont.bodyFont(12, Font.Medium)
                color: VXJColor.violet
            }
        }

        Row {
            spacing: 18

            BuilderCheck {
                objectName: "builderShuffle"
                text: "Shuffle"
                checked: builder.shuffle
                onToggled: builder.shuffle = checked
            }

            BuilderCheck {
                objectName: "builderCrossfade"
                text: "Crossfade"
                checked: builder.crossfade
                onToggled: builder.crossfade = checked
            }
        }

        Row {
            spacing: 8

            HeroCTALabel {
                objectName: "builderCancelButton"
                kind: "ghost"
                text: "Cancel"
                opacity: cancelArea.pressed ? 0.7 : 1

                MouseArea {
                    id: cancelArea
                    anchors.fill: parent
                    onClicked: builder.cancel()
                }
            }

            HeroCTALabel {
                objectName: "builderSaveButton"
                kind: "primary"
                text: "Save playlist"
                enabled: builder.canSave
                opacity: !enabled ? 0.45 : saveArea.pressed ? 0.7 : 1

                MouseArea {
                    id: saveArea
                    anchors.fill: parent
                    onClicked: builder.save()
                }
            }
        }
    }

    component BuilderCheck: CheckBox {
        id: check
        font: VXJFont.bodyFont(12, Font.Normal)
        focusPolicy: Qt.NoFocus
        indicator: Rectangle {
            x: check.leftPadding
            y: (check.height - height) / 2
            width: 14
            height: 14
            radius: 3
            color: check.checked ? VXJColor.violet : VXJColor.bgChipHi
            border.width: 1
            border.color: check.checked ? VXJColor.violet : VXJColor.line

            SymbolImage {
                anchors.centerIn: parent
                visible: check.checked
                name: "checkmark"
                size: 10
                strokeWidth: 3
                color: "white"
            }
        }
        contentItem: Text {
            leftPadding: check.indicator.width + 6
            text: check.text
            textFormat: Text.PlainText
            font: check.font
            color: VXJColor.text
            verticalAlignment: Text.AlignVCenter
        }
    }
}
