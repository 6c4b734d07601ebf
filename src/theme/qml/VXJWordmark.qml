import QtQuick
import Tavro

// The wordmark text style at `size`.
StyledLabel {
    property real size: 20

    style: VXJTextStyles.wordmark(size)
}
