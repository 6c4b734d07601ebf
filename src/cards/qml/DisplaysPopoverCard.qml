import QtQuick
import QtQuick.Controls
import Tavro.Theme
import Tavro.Cards

// The displays popover of a loop card: "All Displays", then one row per display with its freeze
// button where the display shows something. Its clicks go to the model; it never closes itself.
FloatingCard {
    id: root

    required property DisplaysPopoverModel model

    padding: 10

    Column {
        spacing: 6

        Text {
            objectName: "popoverHeading"
            leftPadding: 4
            rightPadding: 4
            text: "Set this wallpaper on"
            textFormat: Text.PlainText
            font: VXJTextStyles.trackedTitleFont(11, Font.Bold, 1.54, true)
            color: Qt.rgba(1, 1, 1, 0.5)
        }

        CheckableRow {
            objectName: "allDisplaysRow"
            title: "All Displays"
            checked: root.model.allOn
            onClicked: root.model.pressAll()
        }

        Rectangle {
            objectName: "popoverDivider"
            width: parent.width
            height: 1
            color: VXJColor.line
        }

        Repeater {
            model: root.model

            delegate: CheckableRow {
                id: displayRow

                required property int index
                required property string displayName
                required property bool isOn
                required property bool showsFreeze
                required property string freezeSymbol
                required property color freezeColor
                required property string freezeTooltip

                objectName: "displayRow" + index
                title: displayName
                // The freeze button sits beside the row, outside its click area.
                minimumWidth: 170 + (showsFreeze ? 32 : 0)
                checked: isOn
                onClicked: root.model.pressDisplay(displayRow.index) // qmllint disable unqualified

                trailing: Item {
                    objectName: "freezeButton"
                    visible: displayRow.showsFreeze
                    width: visible ? 24 : 0
                    height: 24

                    Rectangle {
                        anchors.fill: parent
                        radius: width / 2
                        color: VXJColor.bgGlassHi
                    }

                    SymbolImage {
                        objectName: "freezeSymbol"
                        anchors.centerIn: parent
                        name: displayRow.freezeSymbol
                        color: displayRow.freezeColor
                        size: 12
                        strokeWidth: 2.5
                    }

                    MouseArea {
                        id: freezeArea
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: root.model.pressFreeze(displayRow.index) // qmllint disable unqualified
                    }

                    // A tool tip of its own: the shared one keeps the text it had when the
                    // pointer arrived, though a click changes it before the tip opens. It sits
                    // beside the popover, clear of the other rows' buttons.
                    PanelToolTip {
                        objectName: "freezeToolTip"
                        visible: freezeArea.containsMouse
                        delay: 500
                        text: displayRow.freezeTooltip
                        keepClearOf: root // qmllint disable unqualified
                        besideFirst: true
                    }
                }
            }
        }
    }
}
