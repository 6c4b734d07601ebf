import QtQuick
import QtTest
import Tavro.Account
import TavroTest

// The sign-in card, used as a person would: typing, clicking, reading its lines.
Item {
    id: stage
    width: 460
    height: 900

    TestCase {
        id: test
        name: "LoginView"
        when: windowShown

        readonly property string email: "card-" + Date.now() + "-" + Math.floor(Math.random() * 1e6) + "@example.com"
        readonly property string password: "correct-horse-7"

        Component {
            id: cardComponent
            LoginView {
                auth: Auth
            }
        }

        function makeCard() {
            const card = createTemporaryObject(cardComponent, stage);
            verify(card);
            return card;
        }

        function typeInto(card, name, text) {
            const field = findChild(card, name);
            verify(field && field.visible, name);
            mouseClick(field);
            verify(field.activeFocus, name);
            for (const character of text)
                keyClick(character);
            compare(field.text, text);
        }

        function click(card, name) {
            const button = findChild(card, name);
            verify(button && button.visible, name);
            mouseClick(button);
        }

        function init() {
            Auth.signOut();
        }

        function test_1_unknownAccountShowsTheServerText() {
            const card = makeCard();
            const primary = findChild(card, "primaryButton");
            verify(!primary.enabled);
            compare(primary.opacity, 0.4);
            typeInto(card, "emailField", "nobody-" + test.email);
            typeInto(card, "passwordField", test.password);
            verify(primary.enabled);
            // Return in a field submits nothing.
            keyClick(Qt.Key_Return);
            verify(!card.model.isLoading);
            click(card, "primaryButton");
            tryVerify(() => !card.model.isLoading, 30000);
            verify(findChild(card, "errorLine").visible);
            verify(findChild(card, "errorLine").text.length > 0);
            verify(!Auth.isSignedIn);
        }

        function test_2_createAccountThenSignIn() {
            let card = makeCard();
            click(card, "modeSwitch");
            verify(card.model.isRegistering);
            verify(!findChild(card, "forgotPassword").visible);
            typeInto(card, "emailField", test.email);
            typeInto(card, "passwordField", test.password);
            typeInto(card, "confirmPasswordField", test.password + "x");
            verify(findChild(card, "mismatchLine").visible);
            compare(findChild(card, "mismatchLine").text, "Passwords do not match");
            verify(!findChild(card, "primaryButton").enabled);
            keyClick(Qt.Key_Backspace);
            verify(!findChild(card, "mismatchLine").visible);
            click(card, "primaryButton");
            tryVerify(() => Auth.isSignedIn, 30000);
            compare(Auth.email, test.email);
            Auth.signOut();

            // A new card starts empty in sign-in mode.
            card = makeCard();
            verify(!card.model.isRegistering);
            compare(findChild(card, "emailField").text, "");
            typeInto(card, "emailField", test.email);
            typeInto(card, "passwordField", test.password);
            click(card, "primaryButton");
            tryVerify(() => Auth.isSignedIn, 30000);
            tryVerify(() => !card.model.isLoading);
            compare(card.model.errorMessage, "");
        }

        function test_3_passwordReset() {
            const card = makeCard();
            click(card, "forgotPassword");
            compare(findChild(card, "errorLine").text, "Enter your email address above, then select Forgot Password.");
            typeInto(card, "emailField", test.email);
            click(card, "forgotPassword");
            tryVerify(() => findChild(card, "infoLine").visible, 30000);
            compare(findChild(card, "infoLine").text, "A password reset email has been sent to " + test.email + ".");
            verify(!findChild(card, "errorLine").visible);
        }
    }
}
