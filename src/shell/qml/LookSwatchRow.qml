pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavro.Theme
import Tavro.Dock
import Tavro.Shell

// The editor window's look grid: the chosen look's name, then a scrolling list of Original alone
// and the four titled groups, four flexible columns each. While disabled the swatches are dimmed
// and take no clicks.
ColumnLayout {
    id: root

    required property LookSwatchRowModel grid
    // Its height with the name and the first row of swatches whole, the rest scrolled away.
    readonly property real firstRowHeight: heading.implicitHeight + spacing + firstRowTop + original.implicitHeight

    spacing: 8
    // Above the first row inside the list: its top spacer and the spacing under it.
    readonly property real firstRowTop: 2 + 14

    RowLayout {
        id: heading
        Layout.fillWidth: true

        Text {
            text: "Look"
            font: VXJFont.bodyFont(13, Font.Normal)
            color: VXJColor.text
        }

        Item {
            Layout.fillWidth: true
        }

        Text {
            objectName: "lookName"
            text: root.grid.lookName
            font: VXJFont.bodyFont(13, Font.Medium)
            color: VXJColor.violet
        }
    }

    ScrollView {
        id: scroller
        objectName: "lookScroller"
        Layout.fillWidth: true
        Layout.fillHeight: true
        contentWidth: availableWidth
        ScrollBar.vertical.policy: ScrollBar.AlwaysOn
        clip: true

        ColumnLayout {
            width: scroller.availableWidth - 12
            spacing: 14

            Item {
                implicitHeight: 2
            }

            LookSwatchGrid {
                id: original
                looks: root.grid.original
                choosable: root.grid.enabled
                onChosen: lookId => root.grid.choose(lookId)
            }

            Repeater {
                model: root.grid.groups

                delegate: ColumnLayout {
                    id: group

                    required property string title
                    required property AdjustLooksModel looks

                    Layout.fillWidth: true
                    spacing: 6

                    Text {
                        text: group.title.toUpperCase()
                        font: VXJFont.bodyFont(9, Font.DemiBold)
                        color: VXJColor.muted2
                    }

                    LookSwatchGrid {
                        looks: group.looks
                        choosable: root.grid.enabled
                        onChosen: lookId => root.grid.choose(lookId)
                    }
                }
            }

            Item {
                implicitHeight: 2
            }
        }
    }
}
