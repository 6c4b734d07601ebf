pragma ComponentBehavior: Bound
import QtQuick
import Tavro.Theme
import Tavro.Dock

// One tile of the dock strip: the picture with its border, selection ring, "You" badge, builder
// check and playing dot, drawn as one layer and magnified by a scale toward the dock's edge; the
// title chip beside it; the layout frame, which never changes for an edge, takes the taps.
Item {
    id: root

    // The row of DockTileList.
    property string tileId
    property string title
    property string itemKind
    property bool on: false
    // null outside building, else true or false.
    property var checked: null
    property bool isSelected: false
    property string thumbKind
    property string thumbUrl
    property var thumbUrls: []
    property string thumbSymbol
    property string caption
    property bool chipAlwaysShown: false
    // From the strip.
    property real tileWidth: DockTileGeometry.restWidth
    property string edge: "left"
    property bool showsLabel: false
    // The selection change under way came from a tap: it fades in 0.18 s.
    property bool animatesSelection: false

    signal tapped()

    readonly property real restWidth: DockTileGeometry.restWidth
    readonly property real restHeight: DockTileGeometry.restHeight
    readonly property real radius: DockTileGeometry.cornerRadius
    readonly property size frame: DockTileGeometry.layoutFrame(edge)
    readonly property point origin: DockTileGeometry.tileOrigin(edge)
    readonly property point anchor: DockTileGeometry.scaleAnchor(edge)
    // How far the shadows and the ring's glow reach beyond the tile: the layer is this much larger.
    readonly property real reach: 20
    // How long a change of width takes; the strip lengthens it when the pointer leaves.
    property int scaleAnimationMs: 80
    property real shownScale: tileWidth / restWidth
    Behavior on shownScale {
        NumberAnimation { duration: root.scaleAnimationMs; easing.type: root.scaleAnimationMs > 80 ? Easing.OutQuad : Easing.Linear }
    }

    width: frame.width
    height: frame.height

    // The magnification scales the composited layer as a whole.
    Item {
        id: magnified
        x: root.origin.x - root.reach
        y: root.origin.y - root.reach
        width: root.restWidth + 2 * root.reach
        height: root.restHeight + 2 * root.reach
        transform: Scale {
            origin.x: root.reach + root.anchor.x * root.restWidth
            origin.y: root.reach + root.anchor.y * root.restHeight
            xScale: root.shownScale
            yScale: root.shownScale
        }

    Item {
        id: group
        objectName: "tileLayer"
        anchors.fill: parent
        // Qt 6.4's software renderer draws no layer at a device pixel ratio other than 1; there
        // the tile draws straight into the scene, scaled as a whole all the same.
        layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software || Screen.devicePixelRatio === 1
        layer.smooth: true

        SoftShadow {
            x: root.reach
            y: root.reach
            width: root.restWidth
            height: root.restHeight
            cornerRadius: root.radius
            radius: 8
            offsetY: 4
            color: Qt.rgba(0, 0, 0, 0.45)
        }
        SoftShadow {
            x: root.reach
            y: root.reach
            width: root.restWidth
            height: root.restHeight
            cornerRadius: root.radius
            radius: 2
            offsetY: 1
            color: Qt.rgba(0, 0, 0, 0.6)
        }

        Item {
            id: content
            objectName: "tileContent"
            PanelShape.part: true
            PanelShape.radius: root.radius
            x: root.reach
            y: root.reach
            width: root.restWidth
            height: root.restHeight

            // The ring's glow: a blurred band along each of its four sides, so that it glows on
            // both sides of the ring and never tints the picture's middle.
            Item {
                id: glow
                objectName: "selectionGlow"
                anchors.fill: parent
                opacity: ring.opacity
                visible: opacity > 0
                Repeater {
                    model: ["top", "bottom", "left", "right"]
                    SoftShadow {
                        required property string modelData
                        readonly property bool across: modelData === "top" || modelData === "bottom"
                        x: modelData === "right" ? glow.width - 1 : -1
                        y: modelData === "bottom" ? glow.height - 1 : -1
                        width: across ? glow.width + 2 : 2
                        height: across ? 2 : glow.height + 2
                        radius: 8
                        color: VXJColor.glowViolet
                    }
                }
            }

            DockThumbView {
                anchors.fill: parent
                kind: root.thumbKind
                url: root.thumbUrl
                urls: root.thumbUrls
                symbol: root.thumbSymbol
                caption: root.caption
            }

            DockTileBorder {
                anchors.fill: parent
                radius: root.radius
                lineWidth: 1
                topColor: Qt.rgba(1, 1, 1, 0.30)
                bottomColor: Qt.rgba(1, 1, 1, 0.08)
            }

            // Centred on the tile's edge, 2 wide.
            Rectangle {
                id: ring
                objectName: "selectionRing"
                anchors.fill: parent
                anchors.margins: -1
                radius: root.radius + 1
                color: "transparent"
                border.width: 2
                border.color: VXJColor.violet
                opacity: root.isSelected ? 1 : 0
                Behavior on opacity {
                    enabled: root.animatesSelection
                    NumberAnimation { duration: 180; easing.type: Easing.OutQuad }
                }
            }

            VXJBadge {
                objectName: "youBadge"
                visible: root.itemKind === "video"
                x: 5
                y: 5
                text: "You"
                fill: VXJColor.violet
            }

            SymbolImage {
                objectName: "checkMark"
                visible: root.checked !== null && root.checked !== undefined
                x: parent.width - 6 - width
                y: 6
                size: 15
                strokeWidth: 2.5
                name: root.checked === true ? "checkmark.circle.fill" : "circle"
                color: root.checked === true ? VXJColor.violet : Qt.rgba(1, 1, 1, 0.6)
                glowColor: Qt.rgba(0, 0, 0, 0.7)
                glowRadius: 3
            }

            // The playing dot, on the side that faces the dock's edge.
            Item {
                objectName: "playingDot"
                visible: root.on
                width: 5
                height: 5
                x: root.edge === "left" ? 5 : root.edge === "right" ? parent.width - 10 : (parent.width - 5) / 2
                y: root.edge === "top" ? 5 : root.edge === "bottom" ? parent.height - 10 : (parent.height - 5) / 2

                SoftShadow {
                    anchors.fill: parent
                    cornerRadius: 2.5
                    radius: 4
                    color: VXJColor.glowSky
                }
                Rectangle {
                    anchors.fill: parent
                    radius: 2.5
                    color: VXJColor.sky
                }
            }
        }
    }

    }

    Item {
        id: chip
        objectName: "titleChip"
        PanelShape.part: true
        PanelShape.radius: height / 2
        visible: root.showsLabel || root.chipAlwaysShown
        readonly property point position: DockTileGeometry.chipPosition(root.edge, root.restWidth * root.shownScale, width, height)
        x: position.x
        y: position.y
        width: chipText.implicitWidth + 20
        height: chipText.implicitHeight + 8

        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: Qt.rgba(10 / 255, 15 / 255, 20 / 255, 0.9)
        }
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: "transparent"
            border.width: 1
            border.color: VXJColor.cardBorder
        }
        Text {
            id: chipText
            anchors.centerIn: parent
            text: root.title
            textFormat: Text.PlainText
            font: VXJTextStyles.trackedTitleFont(11, Font.Medium, 0.88, true)
            color: VXJColor.text
        }
    }

    // The layout frame, not the magnified drawing, takes the tap.
    MouseArea {
        id: hit
        objectName: "tileHitArea"
        anchors.fill: parent
        hoverEnabled: true
        onClicked: root.tapped()
    }
    readonly property bool hovered: hit.containsMouse
}
