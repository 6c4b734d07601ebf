import QtQuick
import QtQuick.Controls
import Tavro.Theme
import Tavro.Dock

// The browse card's body: the Library column (the dock's fixed shelves) beside the Collections
// column (the catalog's seasons). A row writes its choice into the shared selection, then pick()
// asks the host to close the panel.
Item {
    id: root

    property LibrarySelectionModel selection: null
    property var catalog: null
    signal pick()

    implicitHeight: Math.max(libraryColumn.implicitHeight, 120)

    DockLibraryColumnsModel {
        id: columns
        selection: root.selection
        catalog: root.catalog
        onPicked: root.pick()
    }

    component ColumnHeader: Text {
        textFormat: Text.PlainText
        font.family: VXJFont.titleFont(11, Font.Bold).family
        font.pixelSize: 11
        font.weight: Font.Bold
        font.letterSpacing: 1.54
        font.capitalization: Font.AllUppercase
        color: VXJColor.muted3
        bottomPadding: 4
    }

    component SelectableRow: Item {
        id: row
        property string title
        property bool active: false
        property color tint: VXJColor.sky
        signal clicked()

        width: parent ? parent.width : 0
        implicitHeight: label.implicitHeight + 12

        Rectangle {
            anchors.fill: parent
            radius: 8
            color: row.active ? Qt.rgba(row.tint.r, row.tint.g, row.tint.b, 0.15) : "transparent"
        }
        SymbolImage {
            id: check
            x: 10
            anchors.verticalCenter: parent.verticalCenter
            name: "checkmark"
            size: 10
            strokeWidth: 3
            color: row.tint
            // Kept in place when hidden, so titles do not shift.
            opacity: row.active ? 1 : 0
        }
        Text {
            id: label
            anchors.left: check.right
            anchors.leftMargin: 8
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            maximumLineCount: 1
            elide: Text.ElideRight
            font: VXJFont.bodyFont(13, Font.Normal)
            color: VXJColor.text
            text: row.title
        }
        MouseArea {
            anchors.fill: parent
            onClicked: row.clicked()
        }
    }

    Column {
        id: libraryColumn
        width: (root.width - 41) / 2
        spacing: 2

        ColumnHeader { text: "Library" }

        Repeater {
            model: columns.shelves
            delegate: SelectableRow {
                required property var modelData
                objectName: "shelfRow_" + modelData.label
                title: modelData.label
                tint: VXJColor.sky
                active: columns.activeRevision >= 0 && columns.isShelfActive(modelData.shelf) // qmllint disable unqualified
                onClicked: columns.pickShelf(modelData.shelf) // qmllint disable unqualified
            }
        }
    }

    Rectangle {
        id: rule
        x: libraryColumn.width + 20
        width: 1
        height: root.height
        color: VXJColor.line
    }

    Column {
        id: collectionsColumn
        x: rule.x + 21
        width: root.width - x
        height: root.height
        spacing: 2

        ColumnHeader { id: collectionsHeader; text: "Collections" }

        ScrollView {
            width: parent.width
            height: parent.height - collectionsHeader.height - 2
            ScrollBar.vertical.policy: ScrollBar.AsNeeded

            Column {
                width: collectionsColumn.width
                spacing: 2

                Repeater {
                    model: columns.collections
                    delegate: SelectableRow {
                        required property string modelData
                        objectName: "collectionRow_" + modelData
                        title: modelData
                        tint: VXJColor.violet
                        active: columns.activeRevision >= 0 && columns.isCollectionActive(modelData) // qmllint disable unqualified
                        onClicked: columns.pickCollection(modelData) // qmllint disable unqualified
                    }
                }
            }
        }
    }
}
