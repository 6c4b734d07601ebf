import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavro.Theme
import Tavro.Shell

// The editor window's card for one loop, floating in the middle of the see-through panel: the live
// graded preview, the look grid, speed and fine-tune strength, a name, Save with its progress.
// Escape in the name field only drops the field's focus, so the next Escape reaches the panel.
Item {
    id: root

    required property EditorWindowModel editor
    required property EditorCloseAction closeAction

    Component.onCompleted: root.editor.appeared()

    // A short window keeps less around its rows.
    readonly property bool compact: height < 600
    // The controls' box wants room for its padding, the look grid's name and first row of swatches,
    // speed and the fine-tune toggle (with the strength row while it is open).
    readonly property real controlsWanted: 2 * controlsScroller.anchors.margins + controls.implicitHeight - grid.implicitHeight
        + grid.firstRowHeight
    // What the preview and the controls share: the card's content less its other rows.
    readonly property real sharedHeight: content.height - titleBlock.implicitHeight - nameRow.implicitHeight
        - (errorLine.visible ? errorLine.implicitHeight + content.spacing : 0)
        - (renderFooter.visible ? renderFooter.implicitHeight : footerButtons.implicitHeight)
        - 3 * content.spacing
    readonly property real previewHeight: EditorFit.previewHeight(sharedHeight - content.spacing, controlsWanted, content.width * 9 / 16)

    // A slider over a violet track.
    component VioletSlider: Slider {
        id: slider
        Layout.fillWidth: true
        implicitHeight: 20

        background: Item {
            x: slider.leftPadding
            y: slider.topPadding + (slider.availableHeight - height) / 2
            width: slider.availableWidth
            height: 4

            Rectangle {
                anchors.fill: parent
                radius: 2
                color: VXJColor.line
            }

            Rectangle {
                width: slider.visualPosition * parent.width
                height: parent.height
                radius: 2
                color: VXJColor.violet
            }
        }

        handle: Rectangle {
            x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
            y: slider.topPadding + (slider.availableHeight - height) / 2
            width: 14
            height: 14
            radius: 7
            color: VXJColor.textStrong
            border.width: 1
            border.color: VXJColor.violet
        }
    }

    // A label and its value at the two ends of one line.
    component ValueRow: RowLayout {
        property string label
        property string value
        Layout.fillWidth: true

        Text {
            text: parent.label
            font: VXJFont.bodyFont(13, Font.Normal)
            color: VXJColor.text
        }

        Item {
            Layout.fillWidth: true
        }

        Text {
            text: parent.value
            font: VXJFont.bodyFont(13, Font.Medium)
            color: VXJColor.violet
        }
    }

    SoftShadow {
        anchors.fill: card
        cornerRadius: 22
        radius: 27
        offsetY: 9
        color: Qt.rgba(0, 0, 0, 0.56)
    }

    SoftShadow {
        anchors.fill: card
        cornerRadius: 22
        radius: 7
        offsetY: 3
        color: Qt.rgba(0, 0, 0, 0.3)
    }

    Rectangle {
        id: card
        objectName: "editorCard"
        anchors.centerIn: parent
        // The padded content is 700 wide, less where the window is narrower.
        width: Math.min(700, root.width)
        // The look grid takes what room is left, so the card fills the panel's height.
        height: root.height
        radius: 22
        color: Qt.rgba(10 / 255, 15 / 255, 20 / 255, 0.94)
        border.color: VXJColor.cardBorder
        border.width: 1
        // Without a compositor the panel shows only the card, so its corners show the desktop.
        PanelShape.part: true
        PanelShape.radius: card.radius

        ColumnLayout {
            id: content
            anchors.fill: parent
            anchors.margins: root.compact ? 16 : 24
            spacing: root.compact ? 12 : 18

            ColumnLayout {
                id: titleBlock
                Layout.fillWidth: true
                spacing: 4

                VXJEyebrow {
                    text: "Adjust"
                }

                Text {
                    objectName: "loopTitle"
                    Layout.fillWidth: true
                    text: root.editor.loopTitle
                    textFormat: Text.PlainText
                    font.family: VXJFont.titleFont(26, Font.Light).family
                    font.pixelSize: 26
                    font.weight: Font.Light
                    font.letterSpacing: 3
                    font.capitalization: Font.AllUppercase
                    color: VXJColor.textStrong
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: Math.round(26 * 0.6)
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }

            // The 16:9 box fitted into the room the controls leave: the full width on a tall
            // display, narrower where the controls need the height, none on the smallest.
            Item {
                objectName: "previewBox"
                Layout.fillWidth: true
                Layout.preferredHeight: root.previewHeight
                Layout.maximumHeight: root.previewHeight
                Layout.minimumHeight: root.previewHeight
                visible: root.previewHeight > 0

            Rectangle {
                objectName: "editorPreview"
                anchors.centerIn: parent
                width: Math.min(parent.width, parent.height * 16 / 9)
                height: width * 9 / 16
                radius: 12
                color: "black"

                EditorPreviewPlayer {
                    objectName: "editorPreviewPlayer"
                    anchors.fill: parent
                    visible: root.editor.controller.failureMessage === ""
                    controller: root.editor.controller
                    cornerRadius: 12
                }

                Text {
                    objectName: "previewFailure"
                    anchors.fill: parent
                    anchors.margins: 24
                    visible: root.editor.controller.failureMessage !== ""
                    text: root.editor.controller.failureMessage
                    font: VXJFont.bodyFont(13, Font.Normal)
                    color: VXJColor.muted
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    wrapMode: Text.WordWrap
                }
            }
            }

            Rectangle {
                objectName: "controlsBox"
                Layout.fillWidth: true
                Layout.fillHeight: true
                // Where even that is short the controls scroll, so the name and footer stay on the card.
                Layout.minimumHeight: 2 * 16 + 64
                radius: 12
                color: VXJColor.bgGlass
                border.color: VXJColor.line
                border.width: 1

                Flickable {
                    id: controlsScroller
                    objectName: "controlsScroller"
                    anchors.fill: parent
                    anchors.margins: 16
                    clip: true
                    contentWidth: width
                    contentHeight: controls.height
                    interactive: contentHeight > height
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar {
                        policy: controlsScroller.interactive ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
                    }

                    ColumnLayout {
                        id: controls
                        width: controlsScroller.width
                        // The grid keeps room for its first row of swatches; the rest scrolls when short.
                        height: Math.max(controlsScroller.height, implicitHeight - grid.implicitHeight + grid.firstRowHeight)
                        spacing: 14

                        LookSwatchRow {
                            id: grid
                            objectName: "lookGrid"
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            grid: root.editor.looks
                        }

                        Rectangle {
                            Layout.fillWidth: true
                            implicitHeight: 1
                            color: VXJColor.line
                        }

                        ColumnLayout {
                            objectName: "speedRow"
                            Layout.fillWidth: true
                            spacing: 8

                            ValueRow {
                                label: "Speed"
                                value: root.editor.speedLabel
                            }

                            VioletSlider {
                                objectName: "speedSlider"
                                from: root.editor.minimumSpeed
                                to: 1.5
                                // The slider stops only on the speeds its label shows.
                                stepSize: root.editor.speedStep
                                snapMode: Slider.SnapAlways
                                value: root.editor.speed
                                enabled: !root.editor.isRendering
                                onMoved: root.editor.speed = value
                                onPressedChanged: if (!pressed) root.editor.speedReleased()
                            }

                            Text {
                                visible: root.editor.isThirtyFps
                                text: "This wallpaper is 30fps, so slowing it isn't available."
                                font: VXJFont.bodyFont(11, Font.Normal)
                                color: VXJColor.muted2
                            }
                        }

                        ColumnLayout {
                            objectName: "fineTune"
                            Layout.fillWidth: true
                            spacing: 14

                            Item {
                                objectName: "fineTuneToggle"
                                implicitWidth: toggleRow.implicitWidth
                                implicitHeight: toggleRow.implicitHeight

                                Row {
                                    id: toggleRow
                                    spacing: 6

                                    SymbolImage {
                                        anchors.verticalCenter: parent.verticalCenter
                                        name: root.editor.showFineTune ? "chevron.down" : "chevron.right"
                                        size: 9
                                        strokeWidth: 2.5
                                        color: VXJColor.muted
                                    }

                                    Text {
                                        text: "Fine tune"
                                        font: VXJFont.bodyFont(12, Font.Normal)
                                        color: VXJColor.muted
                                    }
                                }

                                MouseArea {
                                    anchors.fill: parent
                                    onClicked: root.editor.showFineTune = !root.editor.showFineTune
                                }
                            }

                            // Opens and closes with the toggle, ease-in-out over 0.15 s: it fades in
                            // as its room grows.
                            ColumnLayout {
                                objectName: "strengthRow"
                                readonly property int revealMs: 150
                                property real revealed: root.editor.showFineTune ? 1 : 0
                                Behavior on revealed {
                                    NumberAnimation {
                                        duration: 150
                                        easing.type: Easing.InOutQuad
                                    }
                                }
                                Layout.fillWidth: true
                                Layout.preferredHeight: implicitHeight * revealed
                                visible: revealed > 0
                                opacity: revealed
                                clip: true
                                spacing: 8

                                ValueRow {
                                    label: "Strength"
                                    value: root.editor.strengthLabel
                                }

                                VioletSlider {
                                    objectName: "strengthSlider"
                                    from: 0
                                    to: 1
                                    value: root.editor.strength
                                    enabled: !root.editor.isRendering
                                    onMoved: root.editor.strength = value
                                }
                            }
                        }
                    }
                }
            }

            ColumnLayout {
                id: nameRow
                objectName: "nameRow"
                Layout.fillWidth: true
                spacing: 8

                Text {
                    text: "Name"
                    font: VXJFont.bodyFont(13, Font.Normal)
                    color: VXJColor.text
                }

                TextField {
                    id: nameField
                    objectName: "nameField"
                    Layout.fillWidth: true
                    leftPadding: 10
                    rightPadding: 10
                    topPadding: 7
                    bottomPadding: 7
                    font: VXJFont.bodyFont(13, Font.Normal)
                    color: VXJColor.textStrong
                    placeholderText: root.editor.defaultName
                    placeholderTextColor: VXJColor.muted2
                    text: root.editor.name
                    enabled: !root.editor.isRendering
                    selectByMouse: true
                    onTextEdited: root.editor.name = text
                    Keys.onEscapePressed: nameField.focus = false
                    background: Rectangle {
                        radius: 8
                        color: VXJColor.bgChip
                        border.color: VXJColor.line
                        border.width: 1
                    }
                }
            }

            Text {
                id: errorLine
                objectName: "errorLine"
                Layout.fillWidth: true
                visible: root.editor.errorText !== ""
                text: root.editor.errorText
                font: VXJFont.bodyFont(12, Font.Normal)
                color: VXJColor.pink
                wrapMode: Text.WordWrap
                maximumLineCount: 3
                elide: Text.ElideRight
            }

            ColumnLayout {
                id: renderFooter
                objectName: "renderFooter"
                Layout.fillWidth: true
                visible: root.editor.isRendering
                spacing: 6

                ProgressBar {
                    id: bar
                    objectName: "renderProgress"
                    Layout.fillWidth: true
                    indeterminate: !root.editor.hasRenderProgress
                    value: root.editor.renderProgress
                    background: Rectangle {
                        implicitHeight: 4
                        radius: 2
                        color: VXJColor.line
                    }
                    contentItem: Item {
                        implicitHeight: 4

                        Rectangle {
                            width: bar.indeterminate ? parent.width * 0.3 : bar.visualPosition * parent.width
                            height: parent.height
                            radius: 2
                            color: VXJColor.violet

                            XAnimator on x {
                                running: bar.indeterminate && bar.visible
                                from: 0
                                to: bar.width * 0.7
                                duration: 900
                                loops: Animation.Infinite
                            }
                        }
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8

                    Text {
                        objectName: "renderStatus"
                        text: root.editor.statusText
                        font: VXJFont.bodyFont(12, Font.Normal)
                        color: VXJColor.muted
                    }

                    Item {
                        Layout.fillWidth: true
                    }

                    Text {
                        objectName: "renderPercent"
                        text: root.editor.progressLabel
                        font: VXJFont.bodyFont(12, Font.Medium)
                        color: VXJColor.violet
                    }
                }
            }

            RowLayout {
                id: footerButtons
                objectName: "footerButtons"
                Layout.fillWidth: true
                visible: !root.editor.isRendering
                spacing: 12

                Item {
                    Layout.fillWidth: true
                }

                Text {
                    objectName: "cancelButton"
                    text: "Cancel"
                    color: VXJColor.muted
                    font.pixelSize: 13

                    MouseArea {
                        anchors.fill: parent
                        onClicked: root.editor.close()
                    }
                }

                HeroCTALabel {
                    id: saveButton
                    objectName: "saveButton"
                    kind: "primary"
                    text: "Save"
                    enabled: root.editor.hasEdit
                    opacity: enabled ? (saveArea.pressed ? 0.7 : 1) : 0.5

                    MouseArea {
                        id: saveArea
                        anchors.fill: parent
                        enabled: saveButton.enabled
                        onClicked: root.editor.save()
                    }
                }
            }
        }

        Rectangle {
            objectName: "editorCloseButton"
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 14
            width: 26
            height: 26
            radius: 13
            color: Qt.rgba(0, 0, 0, 0.45)

            SymbolImage {
                anchors.centerIn: parent
                name: "xmark"
                size: 10
                strokeWidth: 3
                color: Qt.rgba(1, 1, 1, 0.9)
            }

            MouseArea {
                anchors.fill: parent
                onClicked: root.editor.close()
            }
        }
    }
}
