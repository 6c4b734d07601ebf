import QtQuick
import Tavro.Theme
import Tavro.Modals

// The first-run card's pages: a symbol, a title and a short text, the page dots, and Back with
// Next or "Get Started". A new view starts on the first page. No close button and no Escape:
// "Get Started" is the only way out; the presenter records it and takes the card away.
Item {
    id: root

    required property ModalPresenter presenter
    readonly property OnboardingPageModel model: pages

    implicitWidth: 480
    implicitHeight: 400

    OnboardingPageModel {
        id: pages
        presenter: root.presenter
    }

    Item {
        id: pageArea
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 40
        anchors.rightMargin: 40
        anchors.top: parent.top
        anchors.bottom: dots.top

        Column {
            id: pageBlock
            objectName: "pageBlock"
            anchors.centerIn: parent
            width: parent.width
            spacing: 32

            SymbolImage {
                objectName: "pageIcon"
                anchors.horizontalCenter: parent.horizontalCenter
                name: pages.icon
                size: 48
                strokeWidth: 1.25
                brandFill: true
            }

            Column {
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(360, parent.width)
                spacing: 12

                Text {
                    objectName: "pageTitle"
                    width: parent.width
                    text: pages.title
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    font: VXJTextStyles.h2Card().font
                    color: VXJTextStyles.h2Card().color
                }

                Text {
                    id: body
                    objectName: "pageBody"
                    width: parent.width
                    text: pages.body
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    font: VXJFont.bodyFont(13, Font.Normal)
                    color: VXJColor.muted
                    lineHeightMode: Text.FixedHeight
                    lineHeight: bodyMetrics.height + 3

                    FontMetrics {
                        id: bodyMetrics
                        font: body.font
                    }
                }
            }

            // A change of page fades the new page in.
            Connections {
                target: pages
                function onPageChanged() { pageFade.restart() }
            }
            NumberAnimation {
                id: pageFade
                target: pageBlock
                property: "opacity"
                from: 0.2
                to: 1
                duration: 250
                easing.type: Easing.InOutQuad
            }
        }
    }

    Row {
        id: dots
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: buttons.top
        anchors.bottomMargin: 22
        spacing: 8

        Repeater {
            model: pages.count
            delegate: Item {
                required property int index
                readonly property bool current: index === pages.page // qmllint disable unqualified
                objectName: "dot" + index
                width: current ? 18 : 6
                height: 6
                Behavior on width { NumberAnimation { duration: 180; easing.type: Easing.OutQuad } }

                Rectangle {
                    anchors.fill: parent
                    radius: 3
                    color: VXJColor.faint
                }
                GradientFill {
                    anchors.fill: parent
                    radius: 3
                    gradient: VXJGradient.brand
                    opacity: parent.current ? 1 : 0
                    Behavior on opacity { NumberAnimation { duration: 180; easing.type: Easing.OutQuad } }
                }
            }
        }
    }

    Item {
        id: buttons
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 40
        anchors.rightMargin: 40
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 22
        height: 40

        VXJCTA {
            objectName: "backButton"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            visible: pages.canGoBack
            text: "Back"
            opacity: backArea.pressed ? 0.7 : 1

            MouseArea {
                id: backArea
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: pages.back()
            }
        }

        VXJButtonPrimary {
            objectName: "primaryButton"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: pages.primaryWidth
            buttonHeight: 40
            text: pages.primaryLabel
            opacity: primaryArea.pressed ? 0.7 : 1

            MouseArea {
                id: primaryArea
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: pages.pressPrimary()
            }
        }
    }
}
