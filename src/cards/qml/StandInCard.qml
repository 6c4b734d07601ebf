import QtQuick
import Tavro.Theme

// The card of an item whose own card is still to come: its media frame with its kind and name.
AuxPreviewFrame {
    id: root

    Rectangle {
        anchors.fill: parent
        radius: root.cornerRadius
        color: VXJColor.bgDeep
    }
}
