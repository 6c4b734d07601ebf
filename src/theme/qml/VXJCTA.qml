import QtQuick
import Tavro.Theme

// The call-to-action label style: keeps the letter case it is given.
StyledLabel {
    style: VXJTextStyles.cta()
}
