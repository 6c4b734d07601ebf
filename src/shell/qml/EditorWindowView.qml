import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavro.Theme
import Tavro.Shell

// The editor window's card for one loop, floating in the middle of the see-through panel: its close
// button, the loop's title and the name field. Escape in the name field only drops the field's
// focus, so the next Escape reaches the panel.
Item {
    id: root

    required property string loopTitle
    required property EditorCloseAction closeAction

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
        width: 700 + 2 * 24
        height: content.implicitHeight + 2 * 24
        radius: 22
        color: Qt.rgba(10 / 255, 15 / 255, 20 / 255, 0.94)
        border.color: VXJColor.cardBorder
        border.width: 1

        ColumnLayout {
            id: content
            anchors.fill: parent
            anchors.margins: 24
            spacing: 18

            VXJEyebrow {
                text: "Adjust"
            }

            Text {
                Layout.fillWidth: true
                text: root.loopTitle
                font: VXJFont.titleFont(22, Font.Bold)
                color: VXJColor.textStrong
                elide: Text.ElideRight
            }

            ColumnLayout {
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
                    selectByMouse: true
                    Keys.onEscapePressed: nameField.focus = false
                    background: Rectangle {
                        radius: 8
                        color: VXJColor.bgChip
                        border.color: VXJColor.line
                        border.width: 1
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
                onClicked: root.closeAction.close()
            }
        }
    }
}
