import QtQuick
import QtQuick.Controls
import Tavro.Theme
import Tavro.Dock

// The dock's scrolling run of tiles along its edge, between a chevron at each end, with the browse
// button before the tiles. The tile under the pointer and its neighbours swell, the selected tile
// and its neighbours keep a minimum width, and the pointed tile names itself; the strip controller
// decides all of it. The wheel, a hovered chevron and a tapped chevron move the strip through its
// glide. The strip reports taps and the browse button; its host decides what they do.
Item {
    id: root

    property DockTileList tiles: null
    property string edge: "left"
    property string selectedId: ""
    property string filterLabel: ""
    property bool animatesSelection: false

    signal tap(int row)
    signal browseTapped()

    readonly property bool vertical: edge === "left" || edge === "right"
    readonly property size tileFrame: DockTileGeometry.layoutFrame(edge)
    readonly property real chevronLength: 18
    readonly property real browseWidth: 230
    readonly property real browseHeight: 129.375
    // The label side of a side strip and the room below a top or bottom strip.
    readonly property real innerPadding: vertical ? 200 : 60
    readonly property real endPadding: 8
    readonly property alias glide: glide
    readonly property alias controller: strip
    readonly property alias list: list

    implicitWidth: vertical ? tileFrame.width + innerPadding : 0
    implicitHeight: vertical ? 0 : tileFrame.height + innerPadding

    GlideScrollEngine {
        id: glide
        vertical: root.vertical
    }

    DockStripController {
        id: strip
        source: root.tiles
        edge: root.edge
        selectedId: root.selectedId
        glide: glide
    }

    Component.onDestruction: glide.halt()

    // Back to the beginning, at rest, with no pointer.
    function restart() {
        glide.halt()
        strip.pointerExited()
        if (root.vertical)
            list.contentY = list.originY - list.topMargin
        else
            list.contentX = list.originX - list.leftMargin
    }

    Grid {
        id: layout
        anchors.fill: parent
        columns: root.vertical ? 1 : 4
        spacing: 8
        horizontalItemAlignment: root.edge === "right" ? Grid.AlignRight : Grid.AlignLeft
        verticalItemAlignment: Grid.AlignTop

        GlideChevron {
            objectName: "chevronBack"
            symbol: root.vertical ? "chevron.up" : "chevron.left"
            direction: -1
            pageDistance: strip.pageDistance
            engine: glide
            thickness: root.vertical ? 230 : root.chevronLength
            length: root.vertical ? root.chevronLength : root.tileFrame.height
        }

        Item {
            id: browse
            objectName: "browseButton"
            PanelShape.part: true
            PanelShape.radius: 8
            width: root.browseWidth
            height: root.browseHeight

            SoftShadow {
                anchors.fill: parent
                cornerRadius: 8
                radius: 6
                offsetY: 2
                color: Qt.rgba(0, 0, 0, 0.35)
            }
            Rectangle {
                anchors.fill: parent
                radius: 8
                color: VXJColor.bgPanel
                border.color: VXJColor.line
                border.width: 1
            }
            Column {
                anchors.centerIn: parent
                width: parent.width - 12
                spacing: 2
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    textFormat: Text.PlainText
                    font: VXJTextStyles.trackedTitleFont(11, Font.Bold, 1.54, true)
                    color: VXJColor.muted3
                    text: "FILTER"
                }
                Text {
                    objectName: "filterLabel"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    textFormat: Text.PlainText
                    font: VXJTextStyles.trackedTitleFont(11, Font.Bold, 1.54, true)
                    fontSizeMode: Text.HorizontalFit
                    minimumPointSize: 11 * 0.6
                    minimumPixelSize: 11 * 0.6
                    elide: Text.ElideNone
                    maximumLineCount: 1
                    color: VXJColor.muted
                    text: root.filterLabel.toUpperCase()
                }
            }
            MouseArea {
                id: browseArea
                anchors.fill: parent
                hoverEnabled: true
                onClicked: root.browseTapped()
            }
            ToolTip {
                objectName: "browseTip"
                visible: browseArea.containsMouse
                text: "Browse & search"
                delay: 600
            }
        }

        ListView {
            id: list
            objectName: "tileList"
            width: root.vertical ? root.tileFrame.width + root.innerPadding
                                 : Math.max(0, root.width - 2 * root.chevronLength - root.browseWidth - 3 * layout.spacing)
            height: root.vertical ? Math.max(0, root.height - 2 * root.chevronLength - root.browseHeight - 3 * layout.spacing)
                                  : root.tileFrame.height + root.innerPadding
            orientation: root.vertical ? ListView.Vertical : ListView.Horizontal
            spacing: 10
            topMargin: root.vertical ? root.endPadding : 0
            bottomMargin: root.vertical ? root.endPadding : 0
            leftMargin: root.vertical ? 0 : root.endPadding
            rightMargin: root.vertical ? 0 : root.endPadding
            // Like a scroll view, it shows its tiles only within its own bounds: a tile half past
            // an end draws neither over the browse button nor over the chevron.
            clip: true
            // The glide moves it; a drag does not.
            interactive: false
            boundsBehavior: Flickable.StopAtBounds
            model: strip.tiles
            // The tile run starts where the tiles start; their frames and the pointer share it.
            readonly property real tileRunX: root.edge === "right" ? root.innerPadding : 0
            readonly property real viewLength: root.vertical ? height : width
            readonly property real contentStart: root.vertical ? contentY : contentX

            DockHoverTracker {
                objectName: "stripTracker"
                parent: list.contentItem
                x: list.tileRunX
                width: root.vertical ? root.tileFrame.width : list.contentWidth
                height: root.vertical ? list.contentHeight : root.tileFrame.height
                onMove: (point) => strip.pointerMoved(point)
                onExit: strip.pointerExited()
                onScrollViewResolved: (flickable) => {
                    glide.vertical = root.vertical
                    glide.flickable = flickable
                    if (flickable)
                        glide.installWheelSmoother()
                }
            }

            delegate: Item {
                id: slot
                required property int index
                required property var model
                width: root.vertical ? list.width : root.tileFrame.width // qmllint disable unqualified
                height: root.tileFrame.height // qmllint disable unqualified
                // Tiles fade out over the first and last 6 % of the visible length.
                readonly property real centreInView: ((root.vertical ? slot.y : slot.x) + (root.vertical ? slot.height : slot.width) / 2 // qmllint disable unqualified
                                                      - list.contentStart) / Math.max(1, list.viewLength)
                opacity: centreInView <= 0 || centreInView >= 1 ? 0
                         : Math.min(1, centreInView / 0.06, (1 - centreInView) / 0.06)
                z: tile.showsLabel ? 1 : 0

                function reportFrame() {
                    root.controller.reportFrame(slot.index, root.vertical ? Qt.rect(list.tileRunX, slot.y, slot.width, slot.height) // qmllint disable unqualified
                                                                          : Qt.rect(slot.x, 0, slot.width, slot.height))
                }
                onXChanged: reportFrame()
                onYChanged: reportFrame()
                onIndexChanged: reportFrame()
                Component.onCompleted: reportFrame()

                DockTileView {
                    id: tile
                    x: list.tileRunX // qmllint disable unqualified
                    tileId: slot.model.tileId
                    title: slot.model.title
                    itemKind: slot.model.itemKind
                    on: slot.model.on
                    checked: slot.model.checked
                    isSelected: slot.model.isSelected
                    thumbKind: slot.model.thumbKind
                    thumbUrl: slot.model.thumbUrl
                    thumbUrls: slot.model.thumbUrls
                    thumbSymbol: slot.model.thumbSymbol
                    caption: slot.model.caption
                    chipAlwaysShown: slot.model.chipAlwaysShown
                    objectName: "tile_" + tileId
                    edge: root.edge // qmllint disable unqualified
                    tileWidth: slot.model.width
                    showsLabel: slot.model.showsLabel
                    // The widths follow the pointer in 80 ms; leaving the strip, or a tap that
                    // changes the selection, eases them in 0.18 s.
                    scaleAnimationMs: strip.hasPointer && !root.animatesSelection ? 80 : 180 // qmllint disable unqualified
                    animatesSelection: root.animatesSelection // qmllint disable unqualified
                    onTapped: root.tap(slot.index) // qmllint disable unqualified
                }
            }
        }

        GlideChevron {
            objectName: "chevronForward"
            symbol: root.vertical ? "chevron.down" : "chevron.right"
            direction: 1
            pageDistance: strip.pageDistance
            engine: glide
            thickness: root.vertical ? 230 : root.chevronLength
            length: root.vertical ? root.chevronLength : root.tileFrame.height
        }
    }
}
