import QtQuick
import Tavro.Theme

// The primary button label: fills the width it is given, `buttonHeight` high.
StyledLabel {
    property real buttonHeight: 44

    style: VXJTextStyles.buttonPrimary(buttonHeight)
}
