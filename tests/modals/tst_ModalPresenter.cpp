/*
 * Checks how a presenter turns its state (a login or onboarding modal, a queue of alerts, a
 * reported card size) into frames and calls on a floating panel. Screens and panel are fakes, so
 * the tests decide which displays exist and can read back the calls the panel received. init()
 * builds a new presenter for each test and data row, and the factory it passes in records the
 * panel made in the fixture's fields. Panel updates are queued: a test changes state, calls
 * settle() to run the event loop, then inspects the panel. Values computed from state, such as
 * panelFrame() or the shown alert, are read without settling.
 */
#include "account/GoogleSignInHelper.h"
#include "modals/ModalPresenter.h"
#include "platform/net/HttpClient.h"
#include "support/AwaitTask.h"
#include "support/FakeFloatingPanel.h"
#include "support/FakeScreenSource.h"

#include <QSignalSpy>
#include <QtTest>

// Lets the optional be stored in a QTest data column and fetched again, as the sizeReports table
// does.
Q_DECLARE_METATYPE(std::optional<AlertCardMeasurement>)

namespace {

// Two displays side by side. B does not start at 0, so a frame that forgot the display's offset
// would fail; B's centre, (2880, 540), is the base of the expected frames below.
const QRect displayA(0, 0, 1920, 1080);
const QRect displayB(1920, 0, 1920, 1080);

// Without a primary action the button only dismisses. The id is not set here, so tests that press
// or measure an alert read it from the returned value or from the presenter.
TavroAlert makeAlert(const QString& title, TavroAlert::Action primary = {})
{
    TavroAlert alert;
    alert.icon = QStringLiteral("bell");
    alert.title = title;
    alert.message = title + QStringLiteral(" message");
    alert.primaryLabel = QStringLiteral("OK");
    alert.primaryAction = std::move(primary);
    return alert;
}

// Gives a plain word when no alert is shown, so that the end of the queue can be compared like any
// title.
QString shownTitle(const ModalPresenter& presenter)
{
    return presenter.alert() ? presenter.alert()->title : QStringLiteral("nothing");
}

} // namespace

// The modal presenter's state, its alert queue and how it drives its panel (a fake here).
class TestModalPresenter : public QObject
{
    Q_OBJECT

    FakeScreenSource m_screens;
    // Declared after m_screens because it is given that object's address: members are destroyed in
    // reverse order, so the presenter goes first.
    std::unique_ptr<ModalPresenter> m_presenter;
    // Borrowed: ownership leaves with the pointer the factory returns, so this must not be used
    // once that panel is destroyed.
    FakeFloatingPanel* m_panel = nullptr;
    // Counts factory calls, which shows both that no panel is made too early and that a hidden one
    // is reused.
    int m_panelsMade = 0;
    bool m_translucent = true;

    // A presenter whose main display is B, settled after its start-up syncs.
    void makePresenter()
    {
        // The second argument is the id of the main display, here B's.
        m_screens.setScreens({FakeScreenSource::display(1, displayA), FakeScreenSource::display(2, displayB)}, 2);
        ModalPresenter::Dependencies deps;
        deps.screens = &m_screens;
        // The raw pointer is taken before the unique_ptr is handed over, as it is the tests' only
        // way to reach the fake afterwards.
        deps.makePanel = [this](ModalPresenter&, const QRect&) {
            auto panel = std::make_unique<FakeFloatingPanel>();
            m_panel = panel.get();
            ++m_panelsMade;
            return panel;
        };
        // A function rather than a fixed value, so a test can flip m_translucent while the
        // presenter is alive.
        deps.translucentPanels = [this] { return m_translucent; };
        m_presenter = std::make_unique<ModalPresenter>(deps);
        QCoreApplication::processEvents();
    }

    // Runs the syncs queued so far.
    static void settle() { QCoreApplication::processEvents(); }

private slots:
    // The fields are cleared before the presenter is made, so that a panel made during its
    // start-up would still be counted.
    void init()
    {
        m_panel = nullptr;
        m_panelsMade = 0;
        m_translucent = true;
        makePresenter();
    }

    // Destroys the presenter before the next init(). Assigning over a live one would construct the
    // new presenter first, and for a moment two would exist. Resetting an already empty pointer,
    // as after browserSignInSetsThePanelAsideAndBringsItBack, does nothing.
    void cleanup() { m_presenter.reset(); }

    // The static accessor must go back to null with its presenter, so that static calls such as
    // alert() do not reach a destroyed object.
    void sharedFollowsThePresenter()
    {
        QCOMPARE(ModalPresenter::shared(), m_presenter.get());
        m_presenter.reset();
        QCOMPARE(ModalPresenter::shared(), nullptr);

        // Raised with no presenter: lost, not shown by a presenter made later.
        ModalPresenter::alert(makeAlert(QStringLiteral("lost")));
        makePresenter();
        settle();
        QVERIFY(!m_presenter->alert());
        QCOMPARE(m_panelsMade, 0);
    }

    void panelFrame_data()
    {
        QTest::addColumn<QRect>("mainDisplay"); // empty: no main display
        QTest::addColumn<bool>("login");
        QTest::addColumn<bool>("onboarding");
        QTest::addColumn<bool>("alert");
        QTest::addColumn<QString>("measurement"); // "none", "same" or "other" alert id
        QTest::addColumn<QRectF>("expected");

        const QSizeF card(520, 300); // + 120 per axis: 640 x 420
        Q_UNUSED(card);
        // Login and onboarding take the whole display, and login still does so with a measured
        // alert above it.
        QTest::newRow("login") << displayB << true << false << false << "none" << QRectF(displayB);
        QTest::newRow("onboarding") << displayB << false << true << false << "none" << QRectF(displayB);
        QTest::newRow("login under an alert") << displayB << true << false << true << "same" << QRectF(displayB);
        QTest::newRow("nothing shown") << displayB << false << false << false << "none" << QRectF(displayB);
        // Until a size is known the alert gets a 740 x 640 frame centred on B: half of that is 370
        // and 320, so the top left is (2510, 220).
        QTest::newRow("alert before its measurement") << displayB << false << false << true << "none"
                                                      << QRectF(2880 - 370, 540 - 320, 740, 640);
        // The card's 520 x 300 grows by 120 per axis to 640 x 420, which puts the top left at
        // (2560, 330).
        QTest::newRow("alert after its measurement") << displayB << false << false << true << "same"
                                                     << QRectF(2880 - 320, 540 - 210, 640, 420);
        // A measurement counts only for the alert whose id it carries; otherwise a new alert would
        // be framed with the size of the one before it.
        QTest::newRow("another alert's measurement") << displayB << false << false << true << "other"
                                                     << QRectF(2880 - 370, 540 - 320, 740, 640);
        // The 740 x 640 default is larger than the display on both axes, so the frame becomes the
        // display.
        QTest::newRow("600x500 display, unmeasured") << QRect(0, 0, 600, 500) << false << false << true << "none"
                                                     << QRectF(0, 0, 600, 500);
        // Each axis is limited on its own: 640 is cut to 600, so x is 0, while 420 fits and stays
        // centred at y = 250 - 210 = 40.
        QTest::newRow("600x500 display, measured") << QRect(0, 0, 600, 500) << false << false << true << "same"
                                                   << QRectF(0, 250 - 210, 600, 420);
        // With no display to centre on, the frame is empty whatever is shown.
        QTest::newRow("no main display, alert") << QRect() << false << false << true << "same" << QRectF();
        QTest::newRow("no main display, login") << QRect() << true << false << false << "none" << QRectF();
    }

    void panelFrame()
    {
        QFETCH(QRect, mainDisplay);
        QFETCH(bool, login);
        QFETCH(bool, onboarding);
        QFETCH(bool, alert);
        QFETCH(QString, measurement);
        QFETCH(QRectF, expected);

        // Main id 0 matches no display in the list, which is how the fake says there is no main
        // display.
        if (mainDisplay.isNull())
            m_screens.setScreens({FakeScreenSource::display(1, displayA)}, 0);
        else
            m_screens.setScreens({FakeScreenSource::display(7, mainDisplay)}, 7);
        const TavroAlert shown = makeAlert(QStringLiteral("shown"));
        if (login)
            m_presenter->present(HomeModal::login);
        m_presenter->setShowOnboarding(onboarding);
        if (alert)
            m_presenter->setAlert(shown);
        if (measurement != QLatin1String("none")) {
            // A freshly created id stands for a late report from some other alert.
            const QUuid id = measurement == QLatin1String("same") ? shown.id : QUuid::createUuid();
            m_presenter->setAlertMeasurement(AlertCardMeasurement{id, QSizeF(520, 300)});
        }
        // Read without settle(): the frame must follow from the current state at once, not from
        // the last sync of the panel.
        QCOMPARE(m_presenter->panelFrame(), expected);
    }

    void withoutCompositingThePanelIsTheCards_data()
    {
        QTest::addColumn<bool>("login");
        QTest::addColumn<bool>("onboarding");
        QTest::addColumn<bool>("alert");
        QTest::addColumn<QSizeF>("loginReport"); // empty: none yet
        QTest::addColumn<QRect>("mainDisplay");
        QTest::addColumn<QRectF>("expected");
        // Each card centred on the main display B (1920,0 1920x1080); the alert card is 520 x 300.
        QTest::newRow("alert") << false << false << true << QSizeF() << displayB << QRectF(2880 - 260, 540 - 150, 520, 300);
        // Before the login card reports its size, 380 x 600 is assumed.
        QTest::newRow("login before its report") << true << false << false << QSizeF() << displayB
                                                 << QRectF(2880 - 190, 540 - 300, 380, 600);
        // The reported height of 520 replaces the assumed 600. No 120 margin is added here, unlike
        // in the composited case.
        QTest::newRow("login") << true << false << false << QSizeF(380, 520) << displayB << QRectF(2880 - 190, 540 - 260, 380, 520);
        // Both cards share one panel, so each axis takes the larger card: width max(380, 520) =
        // 520 and height max(520, 300) = 520, around the common centre.
        QTest::newRow("login and alert") << true << false << true << QSizeF(380, 520) << displayB
                                         << QRectF(2880 - 260, 540 - 260, 520, 520);
        QTest::newRow("onboarding") << false << true << false << QSizeF() << displayB << QRectF(2880 - 240, 540 - 200, 480, 400);
        // 700 is cut to the display's 540, so y is 0; the width fits and stays centred at x = 480
        // - 190 = 290.
        QTest::newRow("login taller than the display") << true << false << false << QSizeF(380, 700) << QRect(0, 0, 960, 540)
                                                       << QRectF(480 - 190, 0, 380, 540);
    }

    void withoutCompositingThePanelIsTheCards()
    {
        // See-through pixels would come out black around the cards, hiding the wallpaper.
        QFETCH(bool, login);
        QFETCH(bool, onboarding);
        QFETCH(bool, alert);
        QFETCH(QSizeF, loginReport);
        QFETCH(QRect, mainDisplay);
        QFETCH(QRectF, expected);
        // The presenter was built while this was true, so the frames below also show that it asks
        // again later.
        m_translucent = false;
        m_screens.setScreens({FakeScreenSource::display(7, mainDisplay)}, 7);
        if (login)
            m_presenter->present(HomeModal::login);
        m_presenter->setShowOnboarding(onboarding);
        if (alert) {
            const TavroAlert shown = makeAlert(QStringLiteral("A"));
            m_presenter->setAlert(shown);
            m_presenter->setAlertMeasurement(AlertCardMeasurement{shown.id, QSizeF(520, 300)});
        }
        // An empty size in the table means the card has not reported, so the call is skipped.
        if (!loginReport.isEmpty())
            m_presenter->reportLoginCardSize(loginReport.width(), loginReport.height());
        m_presenter->reportLoginCardSize(0, 0); // ignored
        QCOMPARE(m_presenter->panelFrame(), expected);
        settle();
        QVERIFY(!m_presenter->seeThrough()); // no dimming layer

        // A compositing manager that starts later: the panel covers the display and dims it again.
        m_translucent = true;
        settle();
        m_presenter->syncPanelVisibility();
        QVERIFY(m_presenter->seeThrough());
        // The alert-only row is left out because its panel does not cover the display even with
        // compositing: it stays the card plus its margin.
        if (login || onboarding)
            QCOMPARE(m_presenter->panelFrame(), QRectF(mainDisplay));
    }

    // Setting state to what it already is, or dismissing a login that is not shown, must not
    // create a panel.
    void nothingShownMakesNoPanel()
    {
        m_presenter->setActiveModal(std::nullopt);
        m_presenter->setShowOnboarding(false);
        m_presenter->setAlert(std::nullopt);
        m_presenter->dismissLoginIfActive();
        settle();
        QCOMPARE(m_panelsMade, 0);
        QVERIFY(!m_presenter->panel());
    }

    void anAlertMakesFramesFrontsAndKeysThePanel()
    {
        ModalPresenter::alert(makeAlert(QStringLiteral("A")));
        QCOMPARE(m_presenter->transitionMs(), ModalPresenter::presentAnimationMs);
        QCOMPARE(m_panelsMade, 0); // the panel follows on a later pass
        settle();
        QCOMPARE(m_panelsMade, 1);
        // The frame comes before the show, so the panel does not appear at an old place or size,
        // and the keyboard is given last.
        QCOMPARE(m_panel->calls, QStringList({"frame", "show", "keyboard"}));
        QCOMPARE(m_panel->frames.constLast(), QRect(2880 - 370, 540 - 320, 740, 640));
        QVERIFY(m_panel->allowsKey());

        // The card's size report re-frames the visible panel.
        m_presenter->reportAlertCardSize(m_presenter->alert()->id, 520, 300);
        // The new size reaches the panel only through the queued sync, so the frame is compared
        // after settling.
        settle();
        QCOMPARE(m_panel->frames.constLast(), QRect(2880 - 320, 540 - 210, 640, 420));

        // All cleared: hidden, kept, shown again for the next thing.
        m_presenter->pressPrimary(m_presenter->alert()->id);
        QCOMPARE(m_presenter->transitionMs(), ModalPresenter::dismissAnimationMs);
        settle();
        QCOMPARE(m_panel->calls.constLast(), QStringLiteral("hide"));
        QVERIFY(!m_panel->isVisible());
        m_presenter->present(HomeModal::login);
        settle();
        // The hidden panel is used again, so the factory has still run only once.
        QCOMPARE(m_panelsMade, 1);
        QCOMPARE(m_panel->frames.constLast(), displayB);
        QVERIFY(m_panel->isVisible());
    }

    // While suspended, state may change but the panel gets no calls. Lifting the suspension does
    // not show it either; that takes a call to syncPanelVisibility().
    void suspendedPanelStaysHiddenUntilSynced()
    {
        m_presenter->present(HomeModal::login);
        settle();
        m_presenter->setSuspendedForExternalAuth(true);
        // Checked before settle(): suspending hides the panel at once instead of queueing the
        // change.
        QCOMPARE(m_panel->calls.constLast(), QStringLiteral("hide"));
        const qsizetype callsWhenSuspended = m_panel->calls.size();

        // Three changes that would each otherwise touch the panel: a new alert, the login going
        // away and a size report.
        ModalPresenter::alert(makeAlert(QStringLiteral("waits")));
        m_presenter->dismissModal();
        m_presenter->reportAlertCardSize(m_presenter->alert()->id, 400, 200);
        settle();
        QCOMPARE(m_panel->calls.size(), callsWhenSuspended);

        m_presenter->setSuspendedForExternalAuth(false);
        settle();
        QCOMPARE(m_panel->calls.size(), callsWhenSuspended);
        m_presenter->syncPanelVisibility();
        QCOMPARE(m_panel->calls.mid(callsWhenSuspended), QStringList({"frame", "show", "keyboard"}));
        // 400 x 200 plus 120 per axis gives 520 x 320. This shows that the size reported during
        // the suspension was kept and that the login is gone, as it would have taken the whole
        // display.
        QCOMPARE(m_panel->frames.constLast(), QRect(2880 - 260, 540 - 160, 520, 320));
    }

    // The browser sign-in finds the presenter by itself: the sign-in card steps aside while the
    // browser is open and comes back when the flow ends, here as the browser does not open.
    void browserSignInSetsThePanelAsideAndBringsItBack()
    {
        QCOMPARE(ExternalAuthPresenter::current(), m_presenter.get());
        m_presenter->present(HomeModal::login);
        settle();
        QVERIFY(m_panel->onScreen);
        HttpClient http;
        GoogleSignInHelper google({ QStringLiteral("123456789012-abc.apps.googleusercontent.com"),
                                    QUrl(QStringLiteral("https://accounts.example.com/o/oauth2/v2/auth")),
                                    QUrl(QStringLiteral("https://oauth2.example.com/token")) },
                                  http);
        // Recorded inside the opener because the suspension lasts only as long as the flow; by the
        // time performSignIn() has failed, the panel is back.
        bool panelWasOut = false;
        google.setBrowserOpener([&](const QUrl&) {
            panelWasOut = m_presenter->suspendedForExternalAuth() && !m_panel->onScreen;
            return false;
        });
        // The opener's false makes the sign-in end with an error, and the panel must return on
        // this failure path too.
        QVERIFY_THROWS_EXCEPTION(GoogleSignInError, awaitTask(google.performSignIn()));
        QVERIFY(panelWasOut);
        QVERIFY(!m_presenter->suspendedForExternalAuth());
        QVERIFY(m_panel->onScreen);

        m_presenter.reset();
        QCOMPARE(ExternalAuthPresenter::current(), nullptr);
    }

    void measurementWhileOrderedOutIsUsedByTheNextSync()
    {
        const TavroAlert alert = makeAlert(QStringLiteral("A"));
        ModalPresenter::alert(alert);
        settle();
        m_panel->hide(); // out of step with the state, as while another window covered it
        // Counted after the direct hide(), which the fake may record as a call of its own.
        const qsizetype calls = m_panel->calls.size();
        m_presenter->reportAlertCardSize(alert.id, 300, 100);
        settle();
        // A size report re-frames only a visible panel; for a hidden one it is just remembered.
        QCOMPARE(m_panel->calls.size(), calls);
        m_presenter->syncPanelVisibility();
        // 300 x 100 plus 120 per axis is 420 x 220, centred on B.
        QCOMPARE(m_panel->frames.constLast(), QRect(2880 - 210, 540 - 110, 420, 220));
    }

    // Assignments are neither merged nor dropped when the value is unchanged: two of them give two
    // full rounds of frame, show and keyboard.
    void everyAssignmentSyncsOnce()
    {
        m_presenter->setShowOnboarding(true);
        m_presenter->setShowOnboarding(true);
        QCOMPARE(m_presenter->transitionMs(), 0);
        settle();
        QCOMPARE(m_panel->calls, QStringList({"frame", "show", "keyboard", "frame", "show", "keyboard"}));
        QCOMPARE(m_panel->frames.constLast(), displayB);

        m_presenter->present(HomeModal::login);
        m_presenter->present(HomeModal::login);
        settle();
        // Six calls from onboarding and six more from presenting the login twice.
        QCOMPARE(m_panel->calls.size(), 12);
    }

    void alertsWaitInOrder()
    {
        for (const char* title : {"A", "B", "C"})
            ModalPresenter::alert(makeAlert(QLatin1String(title)));
        QCOMPARE(shownTitle(*m_presenter), QStringLiteral("A"));
        // A is shown straight away and does not count as queued.
        QCOMPARE(m_presenter->queuedAlerts().size(), 2);
        QStringList seen;
        // The title is read after each dismissal, so the list starts with B and ends with the
        // empty state.
        while (m_presenter->alert()) {
            m_presenter->dismissAlert();
            seen << shownTitle(*m_presenter);
        }
        QCOMPARE(seen, QStringList({"B", "C", "nothing"}));
        // Dismissing with nothing shown must be harmless.
        m_presenter->dismissAlert();
        QVERIFY(!m_presenter->alert());
    }

    void anAlertRaisedByAnActionWaitsBehindOlderOnes()
    {
        // D is raised while A's press is being handled and B already waits, so D joins the queue
        // behind B: the order shown is A, B, D.
        ModalPresenter::alert(makeAlert(QStringLiteral("A"), [] { ModalPresenter::alert(makeAlert(QStringLiteral("D"))); }));
        ModalPresenter::alert(makeAlert(QStringLiteral("B")));
        m_presenter->pressPrimary(m_presenter->alert()->id);
        QCOMPARE(shownTitle(*m_presenter), QStringLiteral("B"));
        m_presenter->pressPrimary(m_presenter->alert()->id);
        QCOMPARE(shownTitle(*m_presenter), QStringLiteral("D"));
        m_presenter->pressPrimary(m_presenter->alert()->id);
        QCOMPARE(shownTitle(*m_presenter), QStringLiteral("nothing"));
    }

    // The same alert raised twice, with the same id, is not merged. Each showing needs its own
    // press and runs the action again, hence two presses.
    void equalAlertsAreBothShown()
    {
        int presses = 0;
        const TavroAlert alert = makeAlert(QStringLiteral("same"), [&presses] { ++presses; });
        ModalPresenter::alert(alert);
        ModalPresenter::alert(alert);
        QCOMPARE(m_presenter->queuedAlerts().size(), 1);
        m_presenter->pressPrimary(alert.id);
        QCOMPARE(shownTitle(*m_presenter), QStringLiteral("same"));
        m_presenter->pressPrimary(alert.id);
        QCOMPARE(shownTitle(*m_presenter), QStringLiteral("nothing"));
        QCOMPARE(presses, 2);
    }

    void aStalePressIsIgnored()
    {
        int aPresses = 0, bPresses = 0;
        TavroAlert a = makeAlert(QStringLiteral("A"), [&aPresses] { ++aPresses; });
        TavroAlert b = makeAlert(QStringLiteral("B"), [&bPresses] { ++bPresses; });
        b.secondaryLabel = QStringLiteral("Cancel");
        ModalPresenter::alert(a);
        ModalPresenter::alert(b);
        // Runs A's action and brings up B, so from here a.id no longer names the shown alert.
        m_presenter->pressPrimary(a.id);
        // A's card still fades out: a second press on it must not dismiss B.
        m_presenter->pressPrimary(a.id);
        m_presenter->pressSecondary(a.id);
        QCOMPARE(shownTitle(*m_presenter), QStringLiteral("B"));
        QCOMPARE(aPresses, 1);
        QCOMPARE(bPresses, 0);
        m_presenter->pressSecondary(b.id); // no secondary action: only dismisses
        QCOMPARE(shownTitle(*m_presenter), QStringLiteral("nothing"));
        QCOMPARE(bPresses, 0);
    }

    // Rows are judged against the 520 x 300 measurement that sizeReports() stores first. Only a
    // missing report, a size that is zero on both axes, or an exact repeat of id and size is
    // turned down.
    void sizeReports_data()
    {
        QTest::addColumn<std::optional<AlertCardMeasurement>>("report");
        QTest::addColumn<bool>("accepted");
        // A fixed id, repeated in sizeReports(), because the rows are built in a separate function
        // and must still match the stored measurement.
        const QUuid id = QUuid::fromString(QStringLiteral("{11111111-2222-3333-4444-555555555555}"));
        QTest::newRow("none") << std::optional<AlertCardMeasurement>() << false;
        QTest::newRow("zero size") << std::optional(AlertCardMeasurement{id, QSizeF(0, 0)}) << false;
        QTest::newRow("equal to the last") << std::optional(AlertCardMeasurement{id, QSizeF(520, 300)}) << false;
        QTest::newRow("zero width only") << std::optional(AlertCardMeasurement{id, QSizeF(0, 300)}) << true;
        QTest::newRow("another size") << std::optional(AlertCardMeasurement{id, QSizeF(520, 310)}) << true;
        QTest::newRow("another alert") << std::optional(AlertCardMeasurement{QUuid::createUuid(), QSizeF(520, 300)})
                                       << true;
    }

    void sizeReports()
    {
        QFETCH(std::optional<AlertCardMeasurement>, report);
        QFETCH(bool, accepted);
        const QUuid id = QUuid::fromString(QStringLiteral("{11111111-2222-3333-4444-555555555555}"));
        m_presenter->setAlertMeasurement(AlertCardMeasurement{id, QSizeF(520, 300)});
        // The spy is attached after the first measurement is stored, so that change is not
        // counted.
        QSignalSpy changes(m_presenter.get(), &ModalPresenter::alertMeasurementChanged);
        m_presenter->reportAlertCardSize(report);
        QCOMPARE(changes.size(), accepted ? 1 : 0);
        // A rejected report is checked only by the missing signal; an accepted one must also be
        // stored unchanged.
        if (accepted)
            QCOMPARE(m_presenter->alertMeasurement(), report);
    }
};

// Supplies main() with the application object whose event loop settle() runs. The moc file is
// included below because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(TestModalPresenter)
#include "tst_ModalPresenter.moc"
