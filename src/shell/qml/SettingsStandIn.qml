import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tavro

// What the settings window shows until the real settings view takes its place: the switches as the
// window was made with them, kept while the window lives, and a close button.
Rectangle {
    id: root

    required property SettingsInputs inputs

    color: VXJColor.bgPanel
    radius: 14
    border.color: VXJColor.cardBorder
    border.width: 1

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 28
        spacing: 18

        Text {
            text: "Settings"
            color: VXJColor.textStrong
            font: VXJFont.titleFont(22, Font.DemiBold)
        }

        SettingSwitch { objectName: "launchAtLogin"; label: "Launch at login"; checked: root.inputs.launchAtLogin }
        SettingSwitch { objectName: "pauseOnBattery"; label: "Save power on battery"; checked: root.inputs.pauseOnBattery }
        SettingSwitch { objectName: "frameRateCap30"; label: "Cap frame rate at 30 fps"; checked: root.inputs.frameRateCap30 }
        SettingSwitch { objectName: "hideDockIcon"; label: "Hide from the taskbar"; checked: root.inputs.hideDockIcon }

        Item { Layout.fillHeight: true }

        Button {
            objectName: "closeButton"
            Layout.alignment: Qt.AlignRight
            text: "Done"
            onClicked: root.inputs.showSettings = false
        }
    }

    component SettingSwitch: RowLayout {
        property alias label: caption.text
        property alias checked: toggle.checked
        Layout.fillWidth: true

        Text {
            id: caption
            Layout.fillWidth: true
            color: VXJColor.text
            font: VXJFont.bodyFont(14, Font.Normal)
        }
        Switch {
            id: toggle
        }
    }
}
