import QtQuick
import Tavro.Theme

// A call-to-action button label in the look of `kind` ("pro", "ghost").
StyledLabel {
    property string kind: "ghost"

    style: HeroCTAStyle.lookNamed(kind)
}
