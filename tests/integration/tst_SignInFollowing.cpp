// What the application does as the account signs in and out, against the identity service's
// emulator (scripts/peers start), with the session stored in gnome-keyring on a private bus: the
// launch's first value, later sign-ins, sign-outs and repeated values, in the order they run; and a
// sign-in the keyring refuses to store.
#include "account/AuthManager.h"
#include "modals/ModalPresenter.h"
#include "platform/net/HttpClient.h"
#include "shell/SignInActions.h"
#include "shell/SignInFollower.h"
#include "support/AdminRequest.h"
#include "support/AuthEmulatorProbe.h"
#include "support/AwaitTask.h"
#include "support/FakeFloatingPanel.h"
#include "support/FakeScreenSource.h"
#include "support/GnomeKeyring.h"

#include <QJsonArray>
#include <QTest>
#include <QUuid>

namespace {

// Writes down every action, in order.
class RecordingActions : public SignInActions
{
public:
    // Entries are compared after joining with commas, so an entry must not contain one.
    QStringList log;
    bool seenOnboarding = false;

    void setAnalyticsUserId(const std::optional<QString>& uid) override { log << (uid ? "user id" : "user id cleared"); }
    void updateAnalyticsUserProperties() override { log << "properties"; }
    void restoreLastLoop() override { log << "restore"; }
    void startEditLibrary(const QString&) override { log << "edit library"; }
    void stopEditLibrary() override { log << "edit library stop"; }
    void startPlaylists() override { log << "playlist start"; }
    void stopPlaylists() override { log << "playlist stop"; }
    void dismissLogin() override { log << "dismiss"; }
    void presentLogin() override { log << "login"; }
    void showDock() override { log << "dock"; }
    void hideDock() override { log << "dock hidden"; }
    bool hasSeenOnboarding() const override { return seenOnboarding; }
    void showOnboarding() override { log << "onboarding"; }
    // The reason itself is the entry, so the expected lists also check that a sign-out passes
    // "engine_stop".
    void stopAllPlayback(const QString& reason) override { log << reason; }
    void closeSettings() override { log << "Settings closed"; }
};

} // namespace

class tst_SignInFollowing : public QObject
{
    Q_OBJECT

    QString m_host = qEnvironmentVariable("TAVRO_AUTH_EMULATOR_HOST", QStringLiteral("127.0.0.1:9099"));
    GnomeKeyring m_keyring;
    HttpClient m_http;
    const QString m_email = QStringLiteral("follow-%1@example.com").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
    const QString m_password = QStringLiteral("correct-horse-7");

    // Each manager stands for one launch of the application. They share the keyring but not the
    // signed-in state in memory, so a session passes from one to the next through the keyring.
    std::unique_ptr<AuthManager> makeManager()
    {
        const QString base = QStringLiteral("http://%1/").arg(m_host);
        return std::make_unique<AuthManager>(
            IdentityClient::Configuration { base + "identitytoolkit.googleapis.com/", base + "securetoken.googleapis.com/",
                                            AuthManager::loadAPIKey(AuthManager::optionsFile), "google.com",
                                            "http://localhost" },
            m_http);
    }

private slots:
    void initTestCase()
    {
        const QString unreachable = authEmulatorUnreachable(m_host);
        QVERIFY2(unreachable.isEmpty(), qPrintable(unreachable));
        const QString problem = m_keyring.start();
        if (!problem.isEmpty())
            QFAIL(qPrintable(problem));
        auto manager = makeManager();
        awaitTask(manager->createAccount(m_email, m_password));
        // Ends with no stored session, so the rows decide for themselves whether one exists.
        manager->signOut();
    }

    // Each step's actions follow the step, separated by commas; "launch" is the start of following.
    void follows_data()
    {
        QTest::addColumn<bool>("storedSession");
        QTest::addColumn<bool>("seenOnboarding");
        QTest::addColumn<QStringList>("steps");
        // One entry per step, holding what that step adds to the log; an empty string means it
        // adds nothing.
        QTest::addColumn<QStringList>("expected");
        // Unlike a launch with a stored session, a later sign-in neither restores the last loop
        // nor starts the playlists; it closes the login and shows the dock instead.
        const QString laterSignIn = "user id,properties,edit library,dismiss,dock";
        const QString signOut = "user id cleared,engine_stop,edit library stop,playlist stop,dock hidden,login,Settings closed";
        QTest::newRow("launched signed in")
            << true << false << QStringList{"launch"} << QStringList{"user id,properties,restore,edit library,playlist start"};
        QTest::newRow("launched signed out, then a sign-in")
            << false << false << QStringList{"launch", "sign in"} << QStringList{"", laterSignIn + ",onboarding"};
        QTest::newRow("a sign-in after onboarding was seen")
            << false << true << QStringList{"launch", "sign in"} << QStringList{"", laterSignIn};
        QTest::newRow("signed out during the run, then in again")
            << true << false << QStringList{"launch", "sign out", "sign in"}
            << QStringList{"user id,properties,restore,edit library,playlist start", signOut, laterSignIn + ",onboarding"};
        // Values after the first are acted on even when nothing changed: a repeated sign-in runs
        // its whole list again, and so does the repeated sign-out in the next row.
        QTest::newRow("signed in again while signed in")
            << true << true << QStringList{"launch", "sign in"}
            << QStringList{"user id,properties,restore,edit library,playlist start", laterSignIn};
        QTest::newRow("signed out at launch and again")
            << false << false << QStringList{"launch", "sign out"} << QStringList{"", signOut};
    }
    void follows()
    {
        QFETCH(bool, storedSession);
        QFETCH(bool, seenOnboarding);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, expected);
        {
            // This earlier launch sets what the keyring holds for the one under test: signing in
            // stores a session, signing out removes one left by an earlier row.
            auto previous = makeManager();
            if (storedSession)
                awaitTask(previous->signIn(m_email, m_password));
            else
                previous->signOut();
        }
        auto auth = makeManager(); // restores the stored session off the GUI thread
        QTRY_VERIFY_WITH_TIMEOUT(!auth->isRestoring(), 60000);
        QCOMPARE(auth->isSignedIn(), storedSession);
        RecordingActions actions;
        actions.seenOnboarding = seenOnboarding;
        // Works on auth and actions, so it is declared after them and destroyed first.
        SignInFollower follower(*auth, actions);

        QStringList sofar;
        for (int i = 0; i < steps.size(); ++i) {
            const QString& step = steps[i];
            if (step == "launch") {
                follower.start();
                QVERIFY2(actions.log.isEmpty(), "the first value is handled after the launch returns");
            } else if (step == "sign in") {
                // The sign-in is awaited, which turns the event loop, so its actions may have run
                // already; the log is therefore checked at the end of the step and not here.
                awaitTask(auth->signIn(m_email, m_password));
            } else if (step == "sign out") {
                auth->signOut();
                QVERIFY2(actions.log.join(',') == sofar.join(','), "a change is handled on a later turn");
            }
            // Splitting an empty string gives one empty entry, which would put a stray comma into
            // the joined text: "" and then "user id" would read ",user id".
            if (!expected[i].isEmpty())
                sofar += expected[i].split(',');
            // Compares the whole log since the start, so an action that is late, doubled or out of
            // order from an earlier step shows up here too.
            QTRY_COMPARE_WITH_TIMEOUT(actions.log.join(','), sofar.join(','), 20000);
            // When a step expects nothing, the comparison above passes at once. Without this wait
            // a sign-in could come before the signed-out first value was handled, and would then
            // be taken for the launch's own value.
            QTRY_VERIFY(!follower.isFirst()); // following has begun: later values are seen
        }
        // Nothing more follows.
        QTest::qWait(100);
        QCOMPARE(actions.log.join(','), sofar.join(','));
        auth->signOut();
    }

    // Last: it locks the keyring for good (unlocking it would need a password prompt). The keyring
    // refuses the new session, so the sign-in holds for this run only: the user is told once, the
    // account's calls work, and the next launch starts signed out.
    void aSignInTheKeyringRefusesHoldsForTheRunAndSaysSo()
    {
        QVERIFY(GnomeKeyring::lockLogin());

        FakeScreenSource screens;
        screens.setScreens({ FakeScreenSource::display(1, QRect(0, 0, 1920, 1080)) }, 1);
        ModalPresenter::Dependencies presenterDeps;
        presenterDeps.screens = &screens;
        presenterDeps.makePanel = [](ModalPresenter&, const QRect&) { return std::make_unique<FakeFloatingPanel>(); };
        // Given to neither the manager nor the follower: it has to exist before the sign-in so
        // that the alert finds a presenter. The fake panel keeps real windows off the screen.
        ModalPresenter presenter(presenterDeps);

        auto auth = makeManager();
        QTRY_VERIFY_WITH_TIMEOUT(!auth->isRestoring(), 60000);
        QVERIFY(!auth->isSignedIn());
        RecordingActions actions;
        actions.seenOnboarding = true;
        SignInFollower follower(*auth, actions);
        follower.start();
        // The signed-out launch must be handled first; the sign-in below then counts as a later
        // one and logs "dismiss" and "dock" rather than "restore".
        QTRY_VERIFY_WITH_TIMEOUT(!follower.isFirst(), 60000);

        // Completes without an error although the session cannot be stored; the refusal shows in
        // the alert.
        awaitTask(auth->signIn(m_email, m_password));
        QTRY_VERIFY_WITH_TIMEOUT(presenter.alert().has_value(), 60000);
        QCOMPARE(presenter.alert()->message,
                 QStringLiteral("Your sign-in could not be saved in the system keyring, so Tavro will ask again next time."));
        QTRY_COMPARE_WITH_TIMEOUT(actions.log.join(','), QStringLiteral("user id,properties,edit library,dismiss,dock"), 60000);
        QVERIFY(auth->isSignedIn());

        // The account's calls work in this run: the service takes the identity token as this account's.
        const QString token = awaitTask(auth->getIDToken());
        QNetworkAccessManager network;
        // The key may be any text for the emulator. An answer with this account's localId shows
        // that the token is accepted and not just present.
        const AdminReply lookup = adminRequest(
            network, QNetworkRequest(QUrl(QStringLiteral("http://%1/identitytoolkit.googleapis.com/v1/accounts:lookup?key=any").arg(m_host))),
            "POST", { { "idToken", token } });
        QCOMPARE(lookup.status, 200);
        QCOMPARE(QJsonDocument::fromJson(lookup.body).object().value("users").toArray().at(0).toObject().value("localId").toString(),
                 auth->uid());
        QVERIFY(presenter.queuedAlerts().isEmpty()); // told once

        // A second launch while auth is still signed in: it has just the keyring to go by, where
        // the session was refused, so it starts signed out.
        auto nextLaunch = makeManager();
        QTRY_VERIFY_WITH_TIMEOUT(!nextLaunch->isRestoring(), 60000);
        QVERIFY(!nextLaunch->isSignedIn());
    }
};

QTEST_MAIN(tst_SignInFollowing)
#include "tst_SignInFollowing.moc"
