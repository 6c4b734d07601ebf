import QtQuick
import QtQuick.Shapes
import Tavro.Theme
import Tavro.Catalog
import Tavro.Dock

// A tile's picture, clipped to a rounded rectangle: a catalog image ("remote"), a local image file
// ("file", the film symbol when there is none), a playlist's first cover with one bar per item up
// to three and a play symbol ("stack"), or a symbol with an optional caption ("action"). Images
// are stretched to 16:9.
Item {
    id: root

    property string kind
    property string url
    property var urls: []
    property string symbol
    property string caption
    readonly property real radius: DockTileGeometry.cornerRadius
    readonly property int barCount: Math.min(Math.max(urls ? urls.length : 0, 1), 3)

    implicitWidth: DockTileGeometry.restWidth
    implicitHeight: DockTileGeometry.restHeight
    clip: true

    // The 16:9 box that fills the frame.
    readonly property real imageWidth: Math.max(width, height * 16 / 9)
    readonly property real imageHeight: imageWidth * 9 / 16
    // A magnified tile draws its picture this much larger.
    readonly property real magnifiedScale: DockTileGeometry.maximumWidth / DockTileGeometry.restWidth

    component GlassFill: Rectangle {
        radius: DockTileGeometry.cornerRadius
        color: VXJColor.bgGlass
    }

    // remote
    CachedImage {
        objectName: "remoteImage"
        visible: root.kind === "remote"
        anchors.centerIn: parent
        width: root.imageWidth
        height: root.imageHeight
        fillMode: CachedImage.Stretch
        drawnScale: root.magnifiedScale
        cornerRadius: root.radius
        url: visible ? root.url : ""
        placeholder: GlassFill {}
    }

    // file
    CachedImage {
        id: fileImage
        objectName: "fileImage"
        visible: root.kind === "file"
        anchors.centerIn: parent
        width: root.imageWidth
        height: root.imageHeight
        fillMode: CachedImage.Stretch
        drawnScale: root.magnifiedScale
        cornerRadius: root.radius
        url: visible ? root.url : ""
        placeholder: GlassFill {
            SymbolImage {
                objectName: "filmSymbol"
                anchors.centerIn: parent
                name: "film"
                size: 16
                strokeWidth: 1.5
                color: VXJColor.muted3
            }
        }
    }

    // stack
    Item {
        objectName: "stack"
        visible: root.kind === "stack"
        anchors.fill: parent

        GlassFill {
            anchors.fill: parent
        }
        CachedImage {
            objectName: "stackImage"
            anchors.centerIn: parent
            width: root.imageWidth
            height: root.imageHeight
            fillMode: CachedImage.Stretch
            drawnScale: root.magnifiedScale
            cornerRadius: root.radius
            url: parent.visible && root.urls && root.urls.length > 0 ? root.urls[0] : ""
        }
        Row {
            objectName: "bars"
            anchors.left: parent.left
            anchors.bottom: parent.bottom
            anchors.margins: 6
            spacing: 3
            Repeater {
                model: root.barCount
                Rectangle {
                    width: 10
                    height: 3
                    radius: 1.5
                    color: Qt.rgba(1, 1, 1, 0.75)
                }
            }
        }
        SymbolImage {
            anchors.centerIn: parent
            name: "play.fill"
            size: 13
            strokeWidth: 2
            color: Qt.rgba(1, 1, 1, 0.85)
            glowColor: Qt.rgba(0, 0, 0, 0.7)
            glowRadius: 3
        }
    }

    // action
    Item {
        objectName: "action"
        visible: root.kind === "action"
        anchors.fill: parent

        Rectangle {
            anchors.fill: parent
            radius: root.radius
            color: VXJColor.bgPanel
        }
        Shape {
            anchors.fill: parent
            ShapePath {
                id: dash
                readonly property real w: root.width - 1
                readonly property real h: root.height - 1
                readonly property real c: root.radius
                fillColor: "transparent"
                strokeColor: VXJColor.line
                strokeWidth: 1
                strokeStyle: ShapePath.DashLine
                dashPattern: [4, 4]
                startX: 0.5 + dash.c
                startY: 0.5
                PathLine { x: 0.5 + dash.w - dash.c; y: 0.5 }
                PathArc { x: 0.5 + dash.w; y: 0.5 + dash.c; radiusX: dash.c; radiusY: dash.c }
                PathLine { x: 0.5 + dash.w; y: 0.5 + dash.h - dash.c }
                PathArc { x: 0.5 + dash.w - dash.c; y: 0.5 + dash.h; radiusX: dash.c; radiusY: dash.c }
                PathLine { x: 0.5 + dash.c; y: 0.5 + dash.h }
                PathArc { x: 0.5; y: 0.5 + dash.h - dash.c; radiusX: dash.c; radiusY: dash.c }
                PathLine { x: 0.5; y: 0.5 + dash.c }
                PathArc { x: 0.5 + dash.c; y: 0.5; radiusX: dash.c; radiusY: dash.c }
            }
        }
        Column {
            anchors.centerIn: parent
            width: parent.width - 16
            spacing: 3
            SymbolImage {
                objectName: "actionSymbol"
                anchors.horizontalCenter: parent.horizontalCenter
                name: root.symbol
                size: 16
                strokeWidth: 1.5
                color: VXJColor.muted
            }
            Text {
                objectName: "caption"
                visible: root.caption.length > 0
                width: Math.min(implicitWidth, parent.width)
                anchors.horizontalCenter: parent.horizontalCenter
                text: root.caption
                textFormat: Text.PlainText
                font: VXJTextStyles.trackedTitleFont(8, Font.DemiBold, 0.48, true)
                color: VXJColor.muted
                maximumLineCount: 1
                elide: Text.ElideRight
            }
        }
    }
}
