/*
 * Judges the modal panel by what reaches the X display: screenshots, window geometry, stacking
 * order and real key presses. One rig, engine and presenter serve the whole run, with red playing
 * on display A and lime on B. The slots build on one another: the first raises two alerts, the
 * second answers them with the Return key, and the third starts from the hidden panel that this
 * leaves. Window manager, compositor and video act in their own time, so a check that follows a
 * change polls up to EngineRig::deadline.
 */
#include "engine/WallpaperEngine.h"
#include "modals/ModalPanel.h"
#include "modals/ModalPresenter.h"
#include "platform/window/DesktopWindow.h"
#include "platform/window/DockPanel.h"
#include "support/EngineRig.h"
#include "support/ScreenTools.h"
#include "support/TestMedia.h"

#include <QtTest>

namespace {

// Each is far from the other and from the dark card, so even the wide tolerance of 48 used for raw
// video cannot confuse them.
const QColor lime(0, 255, 0);
const QColor red(255, 0, 0);

} // namespace

// The real modal panel over the real wallpaper: Xvfb with monitors A (0,0) and B (1920,0), B the
// primary display, openbox and a compositing manager.
class TestModalPanel : public QObject
{
    Q_OBJECT

    std::unique_ptr<EngineRig> m_rig;
    // Points to the engine made by m_rig, which the test does not own, so it is valid only as long
    // as the rig.
    WallpaperEngine* m_engine = nullptr;
    std::unique_ptr<ModalPresenter> m_presenter;
    quint32 m_displayA = 0, m_displayB = 0;
    // What B's lime wallpaper really shows (the video's colour range shifts it).
    QColor m_limeOnB;

    // Writes to `seen` only on a mismatch. When a retried check runs out of time, the message thus
    // tells the last colour and point that were wrong.
    static bool shows(const QImage& shot, const QPoint& point, const QColor& expected, int tolerance, QString* seen)
    {
        const QColor actual = shot.pixelColor(point);
        if (ScreenTools::near(actual, expected, tolerance))
            return true;
        *seen = QStringLiteral("%1 at %2,%3, wanted %4").arg(actual.name(), QString::number(point.x()),
                                                             QString::number(point.y()), expected.name());
        return false;
    }

    static QUrl solid(const char* color) { return EngineRig::solidClip(color); }

    // Null while the presenter has no panel, or if the panel is of another type; the first test
    // therefore checks the pointer while it waits.
    DockPanel* panel() const { return dynamic_cast<DockPanel*>(m_presenter->panel()); }

    static TavroAlert makeAlert(const QString& title)
    {
        TavroAlert alert;
        alert.icon = QStringLiteral("exclamationmark.triangle");
        alert.title = title;
        alert.message = QStringLiteral("Couldn't reach the update server. Try again later.");
        alert.primaryLabel = QStringLiteral("OK");
        alert.secondaryLabel = QStringLiteral("Later");
        return alert;
    }

private slots:
    void initTestCase()
    {
        const QString problem = EngineRig::prepareDesktop(EngineRig::Compositor::running);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));

        m_rig = std::make_unique<EngineRig>();
        m_displayA = m_rig->displayNamed(QStringLiteral("A"));
        m_displayB = m_rig->displayNamed(QStringLiteral("B"));
        // The tests take B as the main display and use x = 1920 for it throughout, so another
        // arrangement stops the run here.
        QCOMPARE(m_rig->screens->mainDisplayId(), m_displayB);
        m_rig->watchOcclusion();
        m_engine = &m_rig->makeEngine();
        m_engine->playTransient(solid("red"), std::nullopt, m_displayA, false);
        m_engine->playTransient(solid("lime"), std::nullopt, m_displayB, false);
        QString seen;
        QTRY_VERIFY2_WITH_TIMEOUT(shows(EngineRig::monitorShot(0), {960, 540}, red, 48, &seen)
                                      && shows(EngineRig::monitorShot(1920), {960, 540}, lime, 48, &seen),
                                  qPrintable(seen), EngineRig::deadline);
        // Sampled once lime is on show. Later checks compare with this colour at a tolerance of 8,
        // where pure lime needed 48.
        m_limeOnB = EngineRig::monitorShot(1920).pixelColor(960, 540);

        m_presenter = std::make_unique<ModalPresenter>(ModalPanel::dependencies(*m_rig->screens, nullptr));
    }

    void cleanupTestCase()
    {
        // The presenter was built on the rig's screens, so it goes first.
        m_presenter.reset();
        m_rig.reset();
    }

    void alertShowsCentredOnTheMainDisplay()
    {
        ModalPresenter::alert(makeAlert(QStringLiteral("Update check failed")));
        // Raised while the first alert is up, so it waits; the next test needs it in the queue.
        ModalPresenter::alert(makeAlert(QStringLiteral("Queued behind it")));
        QTRY_VERIFY_WITH_TIMEOUT(panel() && panel()->isExposed(), EngineRig::deadline);
        QTRY_VERIFY_WITH_TIMEOUT(m_presenter->alertMeasurement().has_value(), EngineRig::deadline);
        const QSizeF card = m_presenter->alertMeasurement()->size;
        QCOMPARE(card.width(), 520.0);
        const QRect frame = m_presenter->panelFrame().toRect();
        // Centres of whole-pixel rectangles may be off by rounding, hence the two pixels allowed.
        QVERIFY((frame.center() - QRect(1920, 0, 1920, 1080).center()).manhattanLength() <= 2);
        // The panel is 60 pixels larger than the card on each side: a card 520 wide gives a panel
        // 640 wide.
        QCOMPARE(frame.size(), (card + QSizeF(120, 120)).toSize());
        QTRY_COMPARE_WITH_TIMEOUT(DesktopWindow::actualGeometry(panel()), frame, EngineRig::deadline);
        // On top of the window manager's stack.
        QTRY_COMPARE_WITH_TIMEOUT(DockPanel::stackingOrder().value(DockPanel::stackingOrder().size() - 1), quint32(panel()->winId()), EngineRig::deadline);

        // The card's fill (10, 15, 20) at 0.94 over the lime wallpaper; the wallpaper around the card, also
        // inside the panel beyond the shadow's reach;
        // A untouched.
        const QColor cardOverLime(qRound(10 * 0.94 + m_limeOnB.red() * 0.06), qRound(15 * 0.94 + m_limeOnB.green() * 0.06),
                                  qRound(20 * 0.94 + m_limeOnB.blue() * 0.06));
        // With a card 520 wide this is x = 960 - 260 + 16 = 716, just inside the left edge at half
        // height.
        const QPoint cardLeftMiddle(960 - int(card.width() / 2) + 16, 540);
        QString seen;
        // Over pure lime the blend would be about (9, 29, 19): in green, 15 * 0.94 + 255 * 0.06 =
        // 29.4. Bare wallpaper is far outside the tolerance, and so is a card that has not
        // finished fading in.
        QTRY_VERIFY2_WITH_TIMEOUT(shows(EngineRig::monitorShot(1920, QStringLiteral("alert-on-B")), cardLeftMiddle, cardOverLime, 8, &seen),
                                  qPrintable(seen), EngineRig::deadline);
        const QImage shot = EngineRig::monitorShot(1920);
        QVERIFY2(shows(shot, {8, 8}, m_limeOnB, 8, &seen), qPrintable(seen));
        // The panel begins 60 pixels above the card, so 57 pixels above is still inside it, near
        // its top edge. Wallpaper colour there shows that the margin is transparent.
        QVERIFY2(shows(shot, {960, 540 - int(card.height() / 2) - 57}, m_limeOnB, 8, &seen), qPrintable(seen));
        QVERIFY2(shows(EngineRig::monitorShot(0), {960, 540}, red, 48, &seen), qPrintable(seen));
        // B counts as rendering although the panel lies over it.
        QCOMPARE(m_engine->renderingDisplays(), (QSet<quint32>{m_displayA, m_displayB}));
    }

    void returnPressesThePrimaryButton()
    {
        // xdotool sends the key to whichever window has the focus, so the panel must be active
        // first.
        QTRY_VERIFY_WITH_TIMEOUT(panel()->isActive(), EngineRig::deadline);
        ScreenTools::run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
        QTRY_COMPARE_WITH_TIMEOUT(m_presenter->alert() ? m_presenter->alert()->title : QString(), QStringLiteral("Queued behind it"), EngineRig::deadline);
        // Matching ids show that the measurement belongs to the second card and is not left over
        // from the first.
        QTRY_COMPARE_WITH_TIMEOUT(m_presenter->alertMeasurement()->id, m_presenter->alert()->id, EngineRig::deadline);
        QTest::qWait(400); // the old card's fade
        EngineRig::monitorShot(1920, QStringLiteral("queued-alert-on-B"));
        QTRY_VERIFY_WITH_TIMEOUT(panel()->isActive(), EngineRig::deadline);
        ScreenTools::run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
        QTRY_VERIFY_WITH_TIMEOUT(!m_presenter->alert(), EngineRig::deadline);
        // The panel is hidden, not destroyed, when the queue runs empty; the next test finds it
        // again through panel().
        QTRY_VERIFY_WITH_TIMEOUT(!panel()->isVisible(), EngineRig::deadline);
        QString seen;
        QTRY_VERIFY2_WITH_TIMEOUT(shows(EngineRig::monitorShot(1920), {960, 540}, m_limeOnB, 8, &seen), qPrintable(seen), EngineRig::deadline);
    }

    void loginDimsTheMainDisplayOverItsMovingWallpaper()
    {
        m_presenter->present(HomeModal::login);
        QTRY_VERIFY_WITH_TIMEOUT(panel()->isVisible(), EngineRig::deadline);
        // For the login the panel covers the whole of B, unlike the alert's, which is only as
        // large as its card and margin.
        QTRY_COMPARE_WITH_TIMEOUT(DesktopWindow::actualGeometry(panel()), QRect(1920, 0, 1920, 1080), EngineRig::deadline);
        QString seen;
        // The dimming halves each channel: a green of 255 would become 127.
        const QColor dimmedLime(m_limeOnB.red() / 2, m_limeOnB.green() / 2, m_limeOnB.blue() / 2);
        QTRY_VERIFY2_WITH_TIMEOUT(shows(EngineRig::monitorShot(1920, QStringLiteral("login-on-B")), {8, 8}, dimmedLime, 6, &seen),
                                  qPrintable(seen), EngineRig::deadline);
        QVERIFY2(shows(EngineRig::monitorShot(0), {8, 8}, red, 48, &seen), qPrintable(seen));
        // Covered by Tavro's own panel, B still plays: its video moves under the dim.
        m_engine->playTransient(QUrl::fromLocalFile(TestMedia::testPattern(1280, 720, 30, 4)), std::nullopt, m_displayB, false);
        QTest::qWait(1000);
        // Brings the occlusion up to date at once, so the set checked next takes the login panel
        // into account.
        m_rig->occlusion->recompute();
        QCOMPARE(m_engine->renderingDisplays(), (QSet<quint32>{m_displayA, m_displayB}));
        const QImage before = EngineRig::monitorShot(1920, QStringLiteral("login-over-moving-B"));
        // Compares only the top left 600 by 300 pixels, away from the middle of the display, so
        // the change comes from the video under the dim.
        QTRY_VERIFY_WITH_TIMEOUT(EngineRig::monitorShot(1920).copy(0, 0, 600, 300) != before.copy(0, 0, 600, 300), EngineRig::deadline);

        // Lime is put back before the dismissal, so that the last check has a still, known colour
        // to look for.
        m_engine->playTransient(solid("lime"), std::nullopt, m_displayB, false);
        m_presenter->dismissModal();
        QTRY_VERIFY_WITH_TIMEOUT(!panel()->isVisible(), EngineRig::deadline);
        QTRY_VERIFY2_WITH_TIMEOUT(shows(EngineRig::monitorShot(1920, QStringLiteral("nothing-on-B")), {8, 8}, m_limeOnB, 8, &seen),
                                  qPrintable(seen), EngineRig::deadline);
    }
};

QTEST_MAIN(TestModalPanel)
#include "tst_ModalPanel.moc"
