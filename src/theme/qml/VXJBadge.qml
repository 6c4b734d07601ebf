import QtQuick
import Tavro.Theme

// The badge text style on `fill`.
StyledLabel {
    property color fill: "transparent"

    style: VXJTextStyles.badge(fill)
}
