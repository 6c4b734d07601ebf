import QtQuick
import Tavro.Theme

// The h2 text style.
StyledLabel {
    style: VXJTextStyles.h2()
}
