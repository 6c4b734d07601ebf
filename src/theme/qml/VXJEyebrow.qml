import QtQuick
import Tavro

// The eyebrow text style.
StyledLabel {
    style: VXJTextStyles.eyebrow()
}
