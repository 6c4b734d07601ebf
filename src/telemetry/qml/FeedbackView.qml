import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tavro.Theme
import Tavro.Telemetry

// The "Help & Feedback" sheet over the settings: how to reach support, and a message of ten
// characters or more sent with the version and the system. It makes its own view model, so each
// opening starts afresh; every rule lives there.
Item {
    id: root

    readonly property FeedbackViewModel model: feedback

    signal closeRequested()

    FeedbackViewModel {
        id: feedback
        onDismissRequested: root.closeRequested()
    }

    component Caption: Text {
        textFormat: Text.PlainText
        font: VXJFont.bodyFont(11, Font.Normal)
        color: VXJColor.muted
        wrapMode: Text.Wrap
    }

    component Heading: Text {
        textFormat: Text.PlainText
        font: {
            const f = VXJFont.bodyFont(11, Font.DemiBold);
            f.letterSpacing = 0.6;
            return f;
        }
        color: VXJColor.text
    }

    // A button in one of the two sheet styles: bordered, or filled with the accent (prominent).
    component SheetButton: Rectangle {
        id: button
        property string text
        property bool prominent: false
        property bool busy: false
        signal clicked()

        implicitWidth: Math.max(72, (busy ? spinner.implicitWidth : label.implicitWidth) + 28)
        implicitHeight: 28
        radius: 7
        color: prominent ? VXJColor.sky : VXJColor.bgGlassHi
        border.color: prominent ? "transparent" : VXJColor.lineHi
        border.width: 1
        opacity: !enabled && !busy ? 0.4 : (area.pressed ? 0.7 : 1)

        Text {
            id: label
            anchors.centerIn: parent
            visible: !button.busy
            text: button.text
            textFormat: Text.PlainText
            font: VXJFont.bodyFont(13, Font.Medium)
            color: VXJColor.textStrong
        }

        BusyIndicator {
            id: spinner
            objectName: "busyIndicator"
            anchors.centerIn: parent
            visible: button.busy
            running: button.busy
            padding: 0
            implicitWidth: 16
            implicitHeight: 16
        }

        MouseArea {
            id: area
            anchors.fill: parent
            enabled: button.enabled
            cursorShape: Qt.PointingHandCursor
            onClicked: button.clicked()
        }
    }

    // The settings underneath are out of reach while the sheet shows.
    Rectangle {
        anchors.fill: parent
        radius: 22
        color: Qt.rgba(0, 0, 0, 0.55)
        MouseArea { anchors.fill: parent }
    }

    Rectangle {
        id: sheet
        objectName: "feedbackView"
        // Hangs from a fixed top, so that lines appearing below the editor only lengthen it.
        anchors.horizontalCenter: parent.horizontalCenter
        y: Math.max(0, Math.min(72, parent.height - height))
        width: 420
        height: content.implicitHeight + 2 * 24
        radius: 14
        color: VXJColor.bg
        border.color: VXJColor.cardBorder
        border.width: 1

        ColumnLayout {
            id: content
            x: 24
            y: 24
            width: sheet.width - 2 * 24
            spacing: 16

            Text {
                text: "Help & Feedback"
                textFormat: Text.PlainText
                font: VXJFont.bodyFont(17, Font.DemiBold)
                color: VXJColor.textStrong
            }

            // Support for account questions.
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: support.implicitHeight + 2 * 14
                radius: 12
                gradient: Gradient {
                    GradientStop { position: 0; color: Qt.rgba(14 / 255, 165 / 255, 233 / 255, 0.12) }
                    GradientStop { position: 0.5; color: Qt.rgba(168 / 255, 139 / 255, 250 / 255, 0.08) }
                    GradientStop { position: 1; color: Qt.rgba(244 / 255, 61 / 255, 155 / 255, 0.06) }
                }
                border.color: Qt.rgba(1, 1, 1, 0.18)
                border.width: 1

                ColumnLayout {
                    id: support
                    x: 14
                    y: 14
                    width: parent.width - 2 * 14
                    spacing: 8

                    Heading {
                        text: "ACCOUNT, BILLING, OR LOGIN"
                    }

                    Caption {
                        Layout.fillWidth: true
                        text: "Email support. We'll get back to you within a few business days."
                    }

                    Rectangle {
                        objectName: "supportEmailLink"
                        Layout.fillWidth: true
                        implicitHeight: emailLabel.implicitHeight + 2 * 8
                        radius: 8
                        color: Qt.rgba(1, 1, 1, 0.06)
                        border.color: Qt.rgba(1, 1, 1, 0.18)
                        border.width: 1
                        opacity: emailArea.pressed ? 0.7 : 1

                        Text {
                            id: emailLabel
                            anchors.centerIn: parent
                            width: parent.width - 16
                            horizontalAlignment: Text.AlignHCenter
                            elide: Text.ElideMiddle
                            text: feedback.supportLinkLabel
                            textFormat: Text.PlainText
                            font: VXJFont.bodyFont(11, Font.DemiBold)
                            color: VXJColor.text
                        }

                        MouseArea {
                            id: emailArea
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: feedback.openSupportEmail()
                        }
                    }
                }
            }

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 1
                color: VXJColor.lineHi
                opacity: 0.4
            }

            Heading {
                text: "BUG OR FEATURE IDEA"
            }

            Caption {
                Layout.fillWidth: true
                text: "App version and OS are attached automatically."
            }

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 120
                radius: 8
                color: VXJColor.bgChip
                border.color: VXJColor.line
                border.width: 1

                ScrollView {
                    anchors.fill: parent
                    anchors.margins: 8

                    TextArea {
                        id: editor
                        objectName: "feedbackEditor"
                        enabled: feedback.editorEnabled
                        text: feedback.message
                        onTextChanged: feedback.message = text
                        textFormat: TextEdit.PlainText
                        wrapMode: TextEdit.Wrap
                        font: VXJFont.bodyFont(13, Font.Normal)
                        color: VXJColor.text
                        selectionColor: VXJColor.sky
                        padding: 0
                        background: null
                        opacity: enabled ? 1 : 0.6
                    }
                }
            }

            Text {
                objectName: "feedbackStatus"
                Layout.fillWidth: true
                visible: feedback.statusLine.length > 0
                text: feedback.statusLine
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
                font: VXJFont.bodyFont(11, Font.Normal)
                color: feedback.statusIsError ? "#ff453a" : VXJColor.muted
            }

            RowLayout {
                objectName: "feedbackSentRow"
                visible: feedback.sent
                spacing: 6

                Rectangle {
                    implicitWidth: 16
                    implicitHeight: 16
                    radius: 8
                    color: "#30d158"

                    SymbolImage {
                        anchors.centerIn: parent
                        name: "checkmark"
                        size: 11
                        strokeWidth: 3
                        color: "white"
                    }
                }

                Text {
                    text: "Feedback sent. Thank you!"
                    textFormat: Text.PlainText
                    font: VXJFont.bodyFont(12, Font.Normal)
                    color: VXJColor.text
                }
            }

            RowLayout {
                Layout.fillWidth: true

                Item { Layout.fillWidth: true }

                SheetButton {
                    objectName: "feedbackCancel"
                    text: "Cancel"
                    enabled: feedback.cancelEnabled
                    onClicked: feedback.cancel()
                }

                SheetButton {
                    objectName: "feedbackPrimary"
                    text: feedback.primaryLabel
                    prominent: true
                    busy: feedback.isLoading
                    enabled: feedback.primaryEnabled
                    onClicked: feedback.submit()
                }
            }
        }
    }
}
