import QtQuick
import QtQuick.Controls
import Tavro.Theme

// A control's tool tip that sits clear of the control and of what it keeps open (`keepClearOf`:
// its popover, or the popover its row lies in), on the screen and inside the panel. Declared
// inside the control. Its frame counts as drawn where a panel is cut to its content.
ToolTip {
    id: control

    // What the tip must not cover besides its control; null when nothing is open.
    property Item keepClearOf: null
    // Beside `keepClearOf` before above or below it: for a control in a row of a list.
    property bool besideFirst: false

    x: spot.position.x
    y: spot.position.y
    onAboutToShow: spot.refresh()

    // As the desktop style draws it, less its one-pixel shadow.
    background: Rectangle {
        PanelShape.part: true
        color: control.palette.toolTipBase
        border.color: control.palette.toolTipText
    }

    ToolTipSpot {
        id: spot
        anchor: control.parent
        keepClear: control.keepClearOf
        besideFirst: control.besideFirst
        tipSize: Qt.size(control.implicitWidth, control.implicitHeight)
    }
}
