import QtQuick
import Tavro.Theme

// The eyebrow text style.
StyledLabel {
    style: VXJTextStyles.eyebrow()
}
