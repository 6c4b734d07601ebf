import QtQuick
import Tavro

// The h2 text style.
StyledLabel {
    style: VXJTextStyles.h2()
}
