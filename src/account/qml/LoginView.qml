import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Shapes
import Tavro.Theme
import Tavro.Account

// The sign-in card: e-mail and password, create an account, reset the password, or continue with
// Google. Every state and action lives in LoginViewModel; each showing of the card makes a new one.
Item {
    id: root
    objectName: "loginView"

    // The account session (AuthManager) the card signs in to; the application's one when not given.
    property QtObject auth: null
    readonly property LoginViewModel model: LoginViewModel {
        auth: root.auth
    }
    readonly property real cardRadius: 22

    implicitWidth: 380
    implicitHeight: column.implicitHeight + 2 * 32

    // Black at 0.56, 54 blur, 18 down.
    SoftShadow {
        anchors.fill: parent
        cornerRadius: root.cardRadius
        radius: 54
        offsetY: 18
        color: Qt.rgba(0, 0, 0, 0.56)
    }

    // From bottom to top: the translucent material, the wash and the sheen, in the card's shape.
    Item {
        anchors.fill: parent
        PanelShape.part: true
        PanelShape.radius: root.cardRadius

        VisualEffectBackground {
            anchors.fill: parent
            radius: root.cardRadius
        }
        GradientFill {
            anchors.fill: parent
            radius: root.cardRadius
            gradient: VXJGradient.cardWash
        }
        GradientFill {
            anchors.fill: parent
            radius: root.cardRadius
            gradient: VXJGradient.cardSheen
        }
        Rectangle {
            anchors.fill: parent
            radius: root.cardRadius
            color: "transparent"
            border.color: VXJColor.cardBorder
            border.width: 1
        }
    }

    component StyledField: TextField {
        Layout.fillWidth: true
        leftPadding: 14
        rightPadding: 14
        topPadding: 12
        bottomPadding: 12
        font: VXJFont.bodyFont(13, Font.Normal)
        color: VXJColor.text
        placeholderTextColor: VXJColor.muted2
        selectionColor: VXJColor.sky
        selectByMouse: true
        background: Rectangle {
            radius: 12
            color: VXJColor.bgChip
            border.color: VXJColor.line
            border.width: 1
        }
    }

    component MessageLine: Text {
        Layout.fillWidth: true
        visible: text.length > 0
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        font: VXJFont.bodyFont(12, Font.Normal)
    }

    component TextButton: AbstractButton {
        id: textButton
        Layout.alignment: Qt.AlignHCenter
        focusPolicy: Qt.StrongFocus
        contentItem: Text {
            text: textButton.text
            textFormat: Text.PlainText
            font: VXJFont.bodyFont(11, Font.Normal)
            color: VXJColor.muted2
        }
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 32
        spacing: 32

        ColumnLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 8
            VXJWordmark {
                Layout.alignment: Qt.AlignHCenter
                size: 28
                text: "TAVRO"
            }
            VXJEyebrow {
                Layout.alignment: Qt.AlignHCenter
                text: "Sign in to access your live wallpapers"
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 10
            StyledField {
                objectName: "emailField"
                placeholderText: "Email"
                text: root.model.email
                onTextEdited: root.model.email = text
            }
            StyledField {
                objectName: "passwordField"
                placeholderText: "Password"
                echoMode: TextInput.Password
                text: root.model.password
                onTextEdited: root.model.password = text
            }
            StyledField {
                objectName: "confirmPasswordField"
                visible: root.model.isRegistering
                placeholderText: "Confirm Password"
                echoMode: TextInput.Password
                text: root.model.confirmPassword
                onTextEdited: root.model.confirmPassword = text
            }
        }

        MessageLine {
            objectName: "mismatchLine"
            text: root.model.mismatch ? "Passwords do not match" : ""
            color: VXJColor.pink
        }
        MessageLine {
            objectName: "errorLine"
            text: root.model.errorMessage
            color: VXJColor.pink
        }
        MessageLine {
            objectName: "infoLine"
            text: root.model.infoMessage
            color: VXJColor.sky
        }

        AbstractButton {
            id: primaryButton
            objectName: "primaryButton"
            Layout.fillWidth: true
            Layout.preferredHeight: 44
            enabled: !root.model.primaryDisabled
            opacity: enabled ? 1 : 0.4
            text: root.model.isRegistering ? "Create Account" : "Sign In"
            onClicked: root.model.handleEmailAuth()
            contentItem: Item {
                VXJButtonPrimary {
                    anchors.fill: parent
                    buttonHeight: 44
                    text: root.model.isLoading ? "" : primaryButton.text
                }
                Spinner {
                    anchors.centerIn: parent
                    visible: root.model.isLoading
                }
            }
            background: null
            padding: 0
        }

        RowLayout {
            objectName: "dividerRow"
            Layout.fillWidth: true
            spacing: 12
            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 1
                color: VXJColor.lineSoft
            }
            VXJEyebrow {
                text: "Or"
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 1
                color: VXJColor.lineSoft
            }
        }

        // Google's own artwork; it stays active while a request runs.
        AbstractButton {
            id: googleButton
            objectName: "googleButton"
            Layout.alignment: Qt.AlignHCenter
            implicitHeight: 44
            focusPolicy: Qt.StrongFocus
            onClicked: root.model.handleGoogleSignIn()
            contentItem: Image {
                source: "qrc:/tavro/google/sign-in-with-google.svg"
                sourceSize.height: 44
                fillMode: Image.PreserveAspectFit
            }
            background: null
            padding: 0
        }

        TextButton {
            objectName: "modeSwitch"
            text: root.model.isRegistering ? "Already have an account? Sign In" : "Don't have an account? Create one"
            onClicked: root.model.toggleMode()
        }

        TextButton {
            objectName: "forgotPassword"
            visible: !root.model.isRegistering
            text: "Forgot Password?"
            onClicked: root.model.handleForgotPassword()
        }
    }

    // A small white spinner.
    component Spinner: Shape {
        id: spinner
        width: 18
        height: 18
        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
            running: spinner.visible
        }
        ShapePath {
            strokeColor: "white"
            strokeWidth: 2
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: 9
                centerY: 9
                radiusX: 7
                radiusY: 7
                startAngle: 0
                sweepAngle: 270
            }
        }
    }
}
