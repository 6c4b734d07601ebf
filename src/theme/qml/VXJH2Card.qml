import QtQuick
import Tavro.Theme

// The h2Card text style.
StyledLabel {
    style: VXJTextStyles.h2Card()
}
