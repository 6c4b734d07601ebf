pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Tavro.Theme
import Tavro.Editor
import Tavro.Dock

// The quick-adjust panel under the card's media frame: the look strip, a slider row, the chips
// (speed, strength, and the way on to the editor window) with Cancel and Save; the name row while naming; the progress row while the version renders;
// and the last save's error. Its state and rules live in AdjustControlsModel.
Column {
    id: root

    property AdjustSession session: null
    readonly property AdjustControlsModel model: controls

    signal cancelRequested()
    // The editor window, to go on with the speed, look and strength chosen here.
    signal editorRequested()
    signal saved()
    signal keyboardActive(bool active)

    readonly property color panelFill: Qt.rgba(10 / 255, 15 / 255, 20 / 255, 0.8)
    readonly property color nameRowFill: Qt.rgba(10 / 255, 15 / 255, 20 / 255, 0.85)
    readonly property color tagFill: Qt.rgba(10 / 255, 15 / 255, 20 / 255, 0.9)
    readonly property color dropShadow: Qt.rgba(0, 0, 0, 0.35)

    spacing: 10
    width: 880

    // A row that shows fades in while the rows below glide to their places, ease-out over 0.18 s;
    // the progress row replaces the name row at once.
    readonly property int rowAnimationMs: 180
    move: controls.mainArea === "rendering" ? null : rowMoved

    Transition {
        id: rowMoved
        NumberAnimation {
            property: "y"
            duration: root.rowAnimationMs
            easing.type: Easing.OutCubic
        }
    }

    // Restarted by a row as it shows.
    component RowFadeIn: NumberAnimation {
        running: false
        from: 0
        to: 1
        duration: root.rowAnimationMs
        easing.type: Easing.OutCubic
    }

    AdjustControlsModel {
        id: controls
        session: root.session
        onSaved: root.saved()
        onKeyboardActiveRequested: (active) => root.keyboardActive(active)
        onNameFocusRequested: (focused) => {
            if (focused)
                nameField.forceActiveFocus()
            else
                nameField.focus = false
        }
    }

    GlideScrollEngine {
        id: glide
        vertical: false
        flickable: swatchList
        Component.onCompleted: installWheelSmoother()
    }

    Component.onDestruction: glide.halt()

    // A chip: symbol and label on a capsule; violet while active.
    component Chip: Item {
        id: chip
        property string label
        property string symbol
        property bool active: false
        signal clicked()

        width: chipContent.implicitWidth + 28
        height: 36

        SoftShadow {
            anchors.fill: parent
            cornerRadius: height / 2
            radius: 6
            offsetY: 2
            color: root.dropShadow
        }

        Rectangle {
            anchors.fill: parent
            radius: height / 2
            PanelShape.part: true
            PanelShape.radius: height / 2
            color: root.panelFill
            border.width: 1
            border.color: chip.active ? Qt.alpha(VXJColor.violet, 0.6) : VXJColor.cardBorder
        }

        Row {
            id: chipContent
            anchors.centerIn: parent
            spacing: 6

            SymbolImage {
                anchors.verticalCenter: parent.verticalCenter
                name: chip.symbol
                size: 11
                color: chip.active ? VXJColor.violet : VXJColor.muted
            }

            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: chip.label
                textFormat: Text.PlainText
                font: VXJTextStyles.trackedTitleFont(11, Font.DemiBold, 0.66, false)
                color: chip.active ? VXJColor.violet : VXJColor.muted
            }
        }

        MouseArea {
            anchors.fill: parent
            onClicked: chip.clicked()
        }
    }

    // A ghost or primary button.
    component CTAButton: HeroCTALabel {
        id: button
        signal clicked()
        opacity: (enabled ? 1 : 0.5) * (buttonArea.pressed ? 0.7 : 1)

        MouseArea {
            id: buttonArea
            anchors.fill: parent
            enabled: button.enabled
            onClicked: button.clicked()
        }
    }

    // A slider over a violet track.
    component ValueSlider: Slider {
        id: slider
        width: 200
        height: 20

        background: Item {
            x: slider.leftPadding
            y: slider.topPadding + (slider.availableHeight - height) / 2
            width: slider.availableWidth
            height: 4

            Rectangle {
                anchors.fill: parent
                radius: 2
                PanelShape.part: true
                PanelShape.radius: 2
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

    // While the version renders.
    Item {
        objectName: "renderingRow"
        anchors.horizontalCenter: parent.horizontalCenter
        visible: controls.mainArea === "rendering"
        width: renderingContent.width + 36
        height: renderingContent.height + 24

        Rectangle {
            anchors.fill: parent
            radius: height / 2
            PanelShape.part: true
            PanelShape.radius: height / 2
            color: root.panelFill
            border.width: 1
            border.color: VXJColor.cardBorder
        }

        Column {
            id: renderingContent
            anchors.centerIn: parent
            spacing: 6

            // Determinate once a fraction is reported; before that a segment sweeps across.
            Rectangle {
                id: renderBar
                objectName: "renderProgress"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 320
                height: 4
                radius: 2
                color: VXJColor.line
                clip: true

                Rectangle {
                    visible: controls.hasProgress
                    width: renderBar.width * Math.max(0, Math.min(1, controls.progress))
                    height: renderBar.height
                    radius: 2
                    color: VXJColor.violet
                }

                Rectangle {
                    id: sweep
                    visible: !controls.hasProgress
                    width: renderBar.width / 3
                    height: renderBar.height
                    radius: 2
                    color: VXJColor.violet

                    NumberAnimation on x {
                        running: sweep.visible
                        loops: Animation.Infinite
                        from: -sweep.width
                        to: renderBar.width
                        duration: 1200
                    }
                }
            }

            Text {
                objectName: "renderProgressText"
                anchors.horizontalCenter: parent.horizontalCenter
                text: controls.progressText
                textFormat: Text.PlainText
                font: VXJFont.bodyFont(12, Font.Normal)
                color: VXJColor.muted
            }
        }
    }

    // Naming the version.
    Item {
        objectName: "nameRow"
        visible: controls.mainArea === "naming"
        onVisibleChanged: if (visible) nameRowFade.restart()
        width: root.width
        height: 60

        RowFadeIn on opacity {
            id: nameRowFade
        }

        SoftShadow {
            anchors.fill: parent
            cornerRadius: height / 2
            radius: 8
            offsetY: 3
            color: root.dropShadow
        }

        Rectangle {
            anchors.fill: parent
            radius: height / 2
            PanelShape.part: true
            PanelShape.radius: height / 2
            color: root.nameRowFill
            border.width: 1
            border.color: VXJColor.cardBorder
        }

        Text {
            id: nameEyebrow
            anchors.left: parent.left
            anchors.leftMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            text: "Name"
            textFormat: Text.PlainText
            font: VXJTextStyles.trackedTitleFont(11, Font.Bold, 1.54, true)
            color: VXJColor.muted3
        }

        TextField {
            id: nameField
            objectName: "nameField"
            anchors.left: nameEyebrow.right
            anchors.leftMargin: 12
            anchors.right: nameButtons.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            background: null
            placeholderText: controls.defaultName
            placeholderTextColor: VXJColor.muted2
            text: controls.name
            font: VXJFont.bodyFont(13, Font.Normal)
            color: VXJColor.textStrong
            onTextEdited: controls.name = text
            onAccepted: controls.commitSave()
            Keys.onEscapePressed: controls.cancelNaming()
        }

        Row {
            id: nameButtons
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 12

            CTAButton {
                objectName: "nameCancelButton"
                kind: "ghost"
                text: "Cancel"
                onClicked: controls.cancelNaming()
            }

            CTAButton {
                objectName: "nameSaveButton"
                kind: "primary"
                text: "Save"
                onClicked: controls.commitSave()
            }
        }
    }

    // The look strip: chevrons either side of the swatches.
    Row {
        objectName: "lookStrip"
        visible: controls.mainArea === "editing"
        onVisibleChanged: if (visible) lookStripFade.restart()
        width: root.width
        spacing: 8

        RowFadeIn on opacity {
            id: lookStripFade
        }

        GlideChevron {
            objectName: "chevronLeft"
            anchors.verticalCenter: parent.verticalCenter
            symbol: "chevron.left"
            direction: -1
            pageDistance: 318
            engine: glide
            length: 54
            thickness: 18
        }

        Item {
            width: root.width - 52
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
                PanelShape.part: true
                PanelShape.radius: 12
                color: root.panelFill
                border.width: 1
                border.color: VXJColor.cardBorder
            }

            Flickable {
                id: swatchList
                objectName: "swatchList"
                anchors.fill: parent
                // The glide moves it; a drag does not.
                interactive: false
                boundsBehavior: Flickable.StopAtBounds
                clip: true
                contentWidth: swatchRow.width
                contentHeight: height

                Row {
                    id: swatchRow
                    height: swatchList.height
                    leftPadding: 16
                    rightPadding: 16
                    spacing: 10

                    Repeater {
                        model: controls.looks

                        delegate: Item {
                            id: tile
                            required property int index
                            required property string lookId
                            required property string name
                            required property bool selected
                            required property bool showsTag
                            required property var swatch
                            required property bool hasSwatch

                            objectName: "swatch_" + lookId
                            // Original stands apart behind a divider.
                            width: 96 + (index === 0 ? 21 : 0)
                            height: swatchList.height
                            // The strip's two ends fade out: the first and last 3.5 % of its width.
                            readonly property real centre: (x + 48 - swatchList.contentX) / Math.max(1, swatchList.width)
                            opacity: centre <= 0 || centre >= 1 ? 0 : Math.min(1, centre / 0.035, (1 - centre) / 0.035)
                            z: showsTag ? 1 : 0

                            Item {
                                id: picture
                                width: 96
                                height: 54
                                anchors.verticalCenter: parent.verticalCenter

                                // The chosen tile's glow.
                                SoftShadow {
                                    anchors.fill: parent
                                    visible: tile.selected
                                    cornerRadius: 8
                                    radius: 6
                                    color: VXJColor.glowViolet
                                }

                                Rectangle {
                                    anchors.fill: parent
                                    radius: 8
                                    PanelShape.part: true
                                    PanelShape.radius: 8
                                    color: VXJColor.bgChip
                                }

                                SwatchImage {
                                    objectName: "swatchImage"
                                    anchors.fill: parent
                                    visible: tile.hasSwatch
                                    image: tile.swatch
                                    cornerRadius: 8
                                }

                                Rectangle {
                                    anchors.fill: parent
                                    radius: 8
                                    PanelShape.part: true
                                    PanelShape.radius: 8
                                    color: "transparent"
                                    border.width: tile.selected ? 2 : 1
                                    border.color: tile.selected ? VXJColor.violet : VXJColor.line
                                }

                                Rectangle {
                                    objectName: "nameTag"
                                    visible: tile.showsTag
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    anchors.bottom: parent.bottom
                                    anchors.bottomMargin: 4
                                    width: tagText.implicitWidth + 14
                                    height: tagText.implicitHeight + 6
                                    radius: height / 2
                                    color: root.tagFill

                                    Text {
                                        id: tagText
                                        anchors.centerIn: parent
                                        text: tile.name
                                        textFormat: Text.PlainText
                                        font: VXJTextStyles.trackedTitleFont(9, Font.DemiBold, 0.54, true)
                                        color: tile.selected ? VXJColor.violet : VXJColor.text
                                    }
                                }

                                MouseArea {
                                    objectName: "swatchArea"
                                    anchors.fill: parent
                                    hoverEnabled: true
                                    onEntered: controls.hoverLook(tile.lookId, true)
                                    onExited: controls.hoverLook(tile.lookId, false)
                                    onClicked: controls.chooseLook(tile.lookId)
                                }
                            }

                            Rectangle {
                                visible: tile.index === 0
                                x: 106
                                anchors.verticalCenter: parent.verticalCenter
                                width: 1
                                height: 46
                                color: Qt.rgba(1, 1, 1, 0.2)
                            }
                        }
                    }
                }
            }
        }

        GlideChevron {
            objectName: "chevronRight"
            anchors.verticalCenter: parent.verticalCenter
            symbol: "chevron.right"
            direction: 1
            pageDistance: 318
            engine: glide
            length: 54
            thickness: 18
        }
    }

    // The open slider row.
    Item {
        objectName: "sliderRow"
        visible: controls.mainArea === "editing" && controls.expanded !== ""
        onVisibleChanged: if (visible) sliderRowFade.restart()
        width: root.width
        height: 44

        RowFadeIn on opacity {
            id: sliderRowFade
        }

        SoftShadow {
            anchors.fill: parent
            cornerRadius: height / 2
            radius: 6
            offsetY: 2
            color: root.dropShadow
        }

        Rectangle {
            anchors.fill: parent
            radius: height / 2
            PanelShape.part: true
            PanelShape.radius: height / 2
            color: root.panelFill
            border.width: 1
            border.color: VXJColor.cardBorder
        }

        Row {
            objectName: "speedRow"
            visible: controls.expanded === "speed"
            onVisibleChanged: if (visible) speedRowFade.restart()
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            spacing: 12

            RowFadeIn on opacity {
                id: speedRowFade
            }

            Text {
                objectName: "thirtyFpsNote"
                anchors.verticalCenter: parent.verticalCenter
                visible: controls.isThirtyFps
                text: "30fps wallpaper: slowing isn't available."
                textFormat: Text.PlainText
                font: VXJFont.bodyFont(12, Font.Normal)
                color: VXJColor.muted2
            }

            Text {
                id: speedTitle
                anchors.verticalCenter: parent.verticalCenter
                text: "Speed"
                textFormat: Text.PlainText
                font: VXJFont.bodyFont(12, Font.Normal)
                color: VXJColor.muted
            }

            ValueSlider {
                objectName: "speedSlider"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - speedTitle.width - 52 - 2 * parent.spacing
                       - (controls.isThirtyFps ? parent.children[0].width + parent.spacing : 0)
                from: controls.speedMinimum
                to: 1.5
                // The slider stops only on the speeds its label shows.
                stepSize: controls.speedStep
                snapMode: Slider.SnapAlways
                value: controls.speed
                onMoved: controls.setSpeed(value)
            }

            Text {
                objectName: "speedValue"
                anchors.verticalCenter: parent.verticalCenter
                width: 52
                horizontalAlignment: Text.AlignRight
                text: controls.speedLabel
                textFormat: Text.PlainText
                font: VXJFont.bodyFont(12, Font.Medium)
                color: VXJColor.violet
            }
        }

        Row {
            objectName: "strengthRow"
            visible: controls.expanded === "strength"
            onVisibleChanged: if (visible) strengthRowFade.restart()
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            spacing: 12

            RowFadeIn on opacity {
                id: strengthRowFade
            }

            Text {
                id: strengthTitle
                anchors.verticalCenter: parent.verticalCenter
                text: "Strength"
                textFormat: Text.PlainText
                font: VXJFont.bodyFont(12, Font.Normal)
                color: VXJColor.muted
            }

            ValueSlider {
                objectName: "strengthSlider"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - strengthTitle.width - 52 - 2 * parent.spacing
                from: 0
                to: 1
                value: controls.strength
                onMoved: controls.setStrength(value)
            }

            Text {
                objectName: "strengthValue"
                anchors.verticalCenter: parent.verticalCenter
                width: 52
                horizontalAlignment: Text.AlignRight
                text: controls.strengthLabel
                textFormat: Text.PlainText
                font: VXJFont.bodyFont(12, Font.Medium)
                color: VXJColor.violet
            }
        }
    }

    // The chips, Cancel and Save.
    Item {
        objectName: "chipRow"
        visible: controls.mainArea === "editing"
        onVisibleChanged: if (visible) chipRowFade.restart()
        width: root.width
        // 40, or as tall as Cancel and Save, so that they lie whole inside the card.
        height: Math.max(40, ctaRow.height)

        RowFadeIn on opacity {
            id: chipRowFade
        }

        Row {
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8

            Chip {
                objectName: "speedChip"
                label: controls.speedLabel
                symbol: "speedometer"
                active: controls.speedChipActive
                onClicked: controls.toggle("speed")
            }

            Chip {
                objectName: "strengthChip"
                visible: controls.showsStrengthChip
                label: controls.strengthLabel
                symbol: "circle.lefthalf.filled"
                active: controls.strengthChipActive
                onClicked: controls.toggle("strength")
            }

            Chip {
                objectName: "openEditorChip"
                label: "Open in editor"
                symbol: "slider.horizontal.3"
                onClicked: root.editorRequested()
            }
        }

        Row {
            id: ctaRow
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8

            CTAButton {
                objectName: "adjustCancelButton"
                kind: "ghost"
                text: "Cancel"
                onClicked: root.cancelRequested()
            }

            CTAButton {
                objectName: "adjustSaveButton"
                kind: "primary"
                text: "Save"
                enabled: controls.saveEnabled
                onClicked: controls.beginNaming()
            }
        }
    }

    Text {
        objectName: "adjustError"
        anchors.horizontalCenter: parent.horizontalCenter
        width: parent.width
        visible: text.length > 0
        onVisibleChanged: if (visible) errorFade.restart()
        text: controls.errorText
        textFormat: Text.PlainText
        font: VXJFont.bodyFont(12, Font.Normal)
        color: VXJColor.pink
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter

        RowFadeIn on opacity {
            id: errorFade
        }

    }
}
