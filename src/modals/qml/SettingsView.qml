import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Shapes
import Tavro.Theme
import Tavro.Telemetry
import Tavro.Modals

// The settings window's whole content: a dark translucent card with the header, the updates and
// account rows, four switches, the last login-item failure, and a footer with two links and the
// version. Every rule lives in the view model; switches report only the user's own flips.
Item {
    id: root

    required property SettingsViewModel model
    readonly property real cornerRadius: 22

    implicitWidth: 620
    implicitHeight: 660

    // The view comes on screen at first and at every reopening of its window.
    Component.onCompleted: {
        if (root.Window.window && root.Window.window.visible)
            root.model.appear();
    }
    Connections {
        target: root.Window.window
        function onVisibleChanged() {
            if (root.Window.window.visible)
                root.model.appear();
        }
    }

    VisualEffectBackground {
        anchors.fill: parent
        radius: root.cornerRadius
        PanelShape.part: true
        PanelShape.radius: root.cornerRadius
    }

    Shape {
        anchors.fill: parent
        ShapePath {
            strokeColor: "transparent"
            strokeWidth: 0
            fillGradient: LinearGradient {
                x1: 0; y1: 0
                x2: root.width; y2: root.height
                GradientStop { position: 0; color: Qt.rgba(14 / 255, 165 / 255, 233 / 255, 0.10) }
                GradientStop { position: 0.5; color: Qt.rgba(167 / 255, 139 / 255, 250 / 255, 0.07) }
                GradientStop { position: 1; color: Qt.rgba(10 / 255, 15 / 255, 20 / 255, 0.30) }
            }
            readonly property real r: root.cornerRadius
            startX: r; startY: 0
            PathLine { x: root.width - root.cornerRadius; y: 0 }
            PathArc { x: root.width; y: root.cornerRadius; radiusX: root.cornerRadius; radiusY: root.cornerRadius }
            PathLine { x: root.width; y: root.height - root.cornerRadius }
            PathArc { x: root.width - root.cornerRadius; y: root.height; radiusX: root.cornerRadius; radiusY: root.cornerRadius }
            PathLine { x: root.cornerRadius; y: root.height }
            PathArc { x: 0; y: root.height - root.cornerRadius; radiusX: root.cornerRadius; radiusY: root.cornerRadius }
            PathLine { x: 0; y: root.cornerRadius }
            PathArc { x: root.cornerRadius; y: 0; radiusX: root.cornerRadius; radiusY: root.cornerRadius }
        }
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        anchors.topMargin: 1
        anchors.bottomMargin: 1
        clip: true
        contentWidth: width
        contentHeight: content.implicitHeight + 2 * 26
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        ColumnLayout {
            id: content
            x: 26
            y: 26
            width: scroller.width - 2 * 26
            spacing: 22

            // Header.
            RowLayout {
                Layout.fillWidth: true

                VXJH2 {
                    text: "Settings"
                }

                Item { Layout.fillWidth: true }

                Rectangle {
                    objectName: "closeButton"
                    implicitWidth: 26
                    implicitHeight: 26
                    radius: 13
                    color: VXJColor.bgGlass
                    border.color: VXJColor.line
                    border.width: 1
                    opacity: closeArea.pressed ? 0.7 : 1

                    SymbolImage {
                        anchors.centerIn: parent
                        name: "xmark"
                        size: 10
                        strokeWidth: 3
                        color: VXJColor.muted
                    }

                    MouseArea {
                        id: closeArea
                        anchors.fill: parent
                        onClicked: root.model.close()
                    }
                }
            }

            SettingsCard {
                Layout.fillWidth: true
                rows: root.model.updateRows
                delegate: SettingsRow {
                    id: buttonRow
                    required property var modelData
                    required property int index
                    title: modelData.title
                    subtitle: modelData.subtitle
                    divider: index > 0

                    control: VXJCTA {
                        objectName: "button" + buttonRow.title.replace(/ /g, "") // qmllint disable unqualified
                        text: buttonRow.modelData.action // qmllint disable unqualified
                        opacity: buttonArea.pressed ? 0.7 : 1

                        MouseArea {
                            id: buttonArea
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: root.model.press(buttonRow.modelData.row) // qmllint disable unqualified
                        }
                    }
                }
            }

            SettingsCard {
                Layout.fillWidth: true
                rows: root.model.switchRows
                delegate: SettingsRow {
                    id: switchRow
                    required property var modelData
                    required property int index
                    title: modelData.title
                    subtitle: modelData.subtitle
                    divider: index > 0

                    control: SettingsToggle {
                        objectName: "switch" + switchRow.title.replace(/ /g, "") // qmllint disable unqualified
                        checked: root.model[switchRow.modelData.property] // qmllint disable unqualified
                        onToggled: on => root.model.toggle(switchRow.modelData.row, on)
                    }
                }
            }

            Text {
                objectName: "errorLine"
                Layout.fillWidth: true
                visible: root.model.errorMessage.length > 0
                text: root.model.errorMessage
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: VXJFont.bodyFont(12, Font.Normal)
                color: VXJColor.pink
            }

            // Footer.
            ColumnLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 8
                Layout.rightMargin: 8
                spacing: 12

                RowLayout {
                    spacing: 18

                    SettingsLink {
                        objectName: "privacyLink"
                        text: "Privacy Policy"
                        onClicked: root.model.openPrivacyPolicy()
                    }

                    SettingsLink {
                        objectName: "feedbackLink"
                        text: "Send Feedback"
                        onClicked: root.model.openFeedback()
                    }

                    Item { Layout.fillWidth: true }
                }

                Text {
                    objectName: "versionLine"
                    text: root.model.versionLine
                    textFormat: Text.PlainText
                    font: VXJTextStyles.trackedTitleFont(11, Font.Bold, 1.54, true)
                    color: VXJColor.muted3
                }
            }
        }
    }

    // The outline, above the scrolling content.
    Rectangle {
        anchors.fill: parent
        radius: root.cornerRadius
        color: "transparent"
        border.color: VXJColor.cardBorder
        border.width: 1
    }

    // Made anew at each opening, so the sheet starts afresh.
    Loader {
        objectName: "feedbackSheet"
        anchors.fill: parent
        active: root.model.showFeedback
        visible: active
        sourceComponent: FeedbackView {
            onCloseRequested: root.model.closeFeedback() // qmllint disable unqualified
        }
    }
}
