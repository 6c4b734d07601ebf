import QtQuick
import Tavro.Account
import Tavro.Modals

// The modal panel's content: from back to front the dimming layer, the sign-in card, the onboarding
// card and the alert card, each shown while the presenter says so. Keeps no state of its own.
Item {
    id: root

    required property ModalPresenter presenter
    readonly property bool fullDisplay: presenter.loginShown || presenter.showOnboarding
    property TavroAlertCard currentCard: null

    function showShownAlert() {
        const shown = presenter.hasAlert ? presenter.alert : null;
        if (currentCard && shown && currentCard.alert.key === shown.key)
            return;
        // Each alert gets a card of its own: the old one fades out as the new one fades in.
        if (currentCard) {
            currentCard.fadeOut(presenter.transitionMs);
            currentCard = null;
        }
        if (shown)
            currentCard = alertCard.createObject(alertLayer, { alert: shown, fadeMs: presenter.transitionMs });
    }

    Component.onCompleted: showShownAlert()

    Connections {
        target: root.presenter
        function onAlertChanged() { root.showShownAlert() }
    }

    Rectangle {
        id: dimming
        anchors.fill: parent
        color: "black"
        opacity: root.fullDisplay ? 0.5 : 0
        visible: opacity > 0
        Behavior on opacity {
            NumberAnimation { duration: root.presenter.transitionMs; easing.type: Easing.InOutQuad }
        }
    }

    LoginCard {
        id: loginCard
        anchors.centerIn: parent
        z: 103
        opacity: root.presenter.loginShown ? 1 : 0
        visible: opacity > 0
        onCloseClicked: root.presenter.dismissModal()
        Behavior on opacity {
            NumberAnimation { duration: root.presenter.transitionMs; easing.type: Easing.InOutQuad }
        }

        // A new login view for each showing, kept while the card fades out.
        Loader {
            active: root.presenter.loginShown || loginCard.visible
            sourceComponent: LoginView {
                auth: root.presenter.authManager // qmllint disable unqualified
            }
        }
    }

    OnboardingSlot {
        id: onboarding
        anchors.centerIn: parent
        z: 103
        visible: root.presenter.showOnboarding

        // A new card, on its first page, for each showing.
        Loader {
            anchors.fill: parent
            active: root.presenter.showOnboarding
            sourceComponent: OnboardingView {
                presenter: root.presenter // qmllint disable unqualified
            }
        }
    }

    Item {
        id: alertLayer
        anchors.fill: parent
        z: 200
    }

    Component {
        id: alertCard
        TavroAlertCard {
            anchors.centerIn: parent
            onPrimaryPressed: root.presenter.pressPrimaryOf(alert.key) // qmllint disable unqualified
            onSecondaryPressed: root.presenter.pressSecondaryOf(alert.key) // qmllint disable unqualified
            onImplicitSizeReported: (width, height) => root.presenter.reportAlertCardSizeOf(alert.key, width, height)
        }
    }
}
