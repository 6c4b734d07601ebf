import QtQuick
import Tavro

// The h2Card text style.
StyledLabel {
    style: VXJTextStyles.h2Card()
}
