import QtQuick
import Tavro

// The badge text style on `fill`.
StyledLabel {
    property color fill: "transparent"

    style: VXJTextStyles.badge(fill)
}
