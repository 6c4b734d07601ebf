import QtQuick
import Tavro.Theme

// The wordmark text style at `size`.
StyledLabel {
    property real size: 20

    style: VXJTextStyles.wordmark(size)
}
