#include "engine/DisplayAssignments.h"
#include "engine/WallpaperEngine.h"
#include "modals/ModalPanel.h"
#include "modals/ModalPresenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/display/X11ScreenSource.h"
#include "platform/media/MpvLoopPlayer.h"
#include "platform/window/DesktopWindow.h"
#include "platform/window/DockPanel.h"
#include "platform/window/OcclusionMonitor.h"
#include "support/TestMedia.h"

#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>
#include <clocale>

namespace {

bool near(const QColor& actual, const QColor& expected, int tolerance)
{
    return std::abs(actual.red() - expected.red()) <= tolerance && std::abs(actual.green() - expected.green()) <= tolerance
           && std::abs(actual.blue() - expected.blue()) <= tolerance;
}

const QColor lime(0, 255, 0);
const QColor red(255, 0, 0);

} // namespace

// The real modal panel over the real wallpaper: Xvfb with monitors A (0,0) and B (1920,0), B the
// primary display, openbox and a compositing manager.
class TestModalPanel : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<X11ScreenSource> m_screens;
    std::unique_ptr<DisplayAssignments> m_assignments;
    std::unique_ptr<OcclusionMonitor> m_occlusion;
    std::unique_ptr<WallpaperEngine> m_engine;
    std::unique_ptr<ModalPresenter> m_presenter;
    quint32 m_displayA = 0, m_displayB = 0;

    static void run(const QString& program, const QStringList& arguments)
    {
        QProcess process;
        process.start(program, arguments);
        QVERIFY2(process.waitForFinished(10000), qPrintable(program + QStringLiteral(" did not finish")));
        QVERIFY2(process.exitCode() == 0, qPrintable(program + QStringLiteral(": ") + process.readAllStandardError()));
    }

    // What the X server shows on the monitor whose left edge is at x; kept as a picture when
    // TAVRO_SCREENSHOT_DIR names a folder.
    static QImage screenshot(int monitorX, const QString& name = {})
    {
        for (QScreen* screen : QGuiApplication::screens()) {
            if (screen->geometry().x() != monitorX)
                continue;
            const QImage shot = screen->grabWindow(0).toImage();
            const QString folder = qEnvironmentVariable("TAVRO_SCREENSHOT_DIR");
            if (!name.isEmpty() && !folder.isEmpty())
                shot.save(QDir(folder).filePath(name + QStringLiteral(".png")));
            return shot;
        }
        return {};
    }

    static bool shows(const QImage& shot, const QPoint& point, const QColor& expected, int tolerance, QString* seen)
    {
        const QColor actual = shot.pixelColor(point);
        if (near(actual, expected, tolerance))
            return true;
        *seen = QStringLiteral("%1 at %2,%3, wanted %4").arg(actual.name(), QString::number(point.x()),
                                                             QString::number(point.y()), expected.name());
        return false;
    }

    quint32 displayNamed(const QString& name) const
    {
        for (const ScreenDescriptor& screen : m_screens->screens()) {
            if (screen.name == name)
                return screen.displayId;
        }
        return 0;
    }

    QUrl solid(const char* color) const
    {
        return QUrl::fromLocalFile(TestMedia::solidColor(QLatin1String(color), 1280, 720, 30, 2));
    }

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
        QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"), "needs tavro_add_test(... XVFB ... WM COMPOSITOR)");
        std::setlocale(LC_NUMERIC, "C");
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        QTRY_VERIFY2_WITH_TIMEOUT(DockPanel::compositingActive(), "no compositing manager (xcompmgr) runs", 10000);

        m_defaults = std::make_unique<UserDefaults>(m_dir.filePath(QStringLiteral("defaults.ini")));
        m_screens = std::make_unique<X11ScreenSource>();
        m_displayA = displayNamed(QStringLiteral("A"));
        m_displayB = displayNamed(QStringLiteral("B"));
        QCOMPARE(m_screens->mainDisplayId(), m_displayB);
        m_assignments = std::make_unique<DisplayAssignments>(*m_defaults, DisplayAssignments::resolverFor(*m_screens));
        m_occlusion = std::make_unique<OcclusionMonitor>();
        WallpaperEngine::Dependencies deps;
        deps.screens = m_screens.get();
        deps.defaults = m_defaults.get();
        deps.assignments = m_assignments.get();
        deps.occlusion = m_occlusion.get();
        deps.makePlayer = [](const QUrl& url) { return MpvLoopPlayer::create(url.toLocalFile()); };
        m_engine = std::make_unique<WallpaperEngine>(deps);
        m_engine->playTransient(solid("red"), std::nullopt, m_displayA, false);
        m_engine->playTransient(solid("lime"), std::nullopt, m_displayB, false);
        QString seen;
        QTRY_VERIFY2_WITH_TIMEOUT(shows(screenshot(0), {960, 540}, red, 48, &seen)
                                      && shows(screenshot(1920), {960, 540}, lime, 48, &seen),
                                  qPrintable(seen), 15000);

        m_presenter = std::make_unique<ModalPresenter>(ModalPanel::dependencies(*m_screens, nullptr));
    }

    void cleanupTestCase()
    {
        m_presenter.reset();
        m_engine.reset();
    }

    void alertShowsCentredOnTheMainDisplay()
    {
        ModalPresenter::alert(makeAlert(QStringLiteral("Update check failed")));
        ModalPresenter::alert(makeAlert(QStringLiteral("Queued behind it")));
        QTRY_VERIFY(panel() && panel()->isExposed());
        QTRY_VERIFY(m_presenter->alertMeasurement().has_value());
        const QSizeF card = m_presenter->alertMeasurement()->size;
        QCOMPARE(card.width(), 520.0);
        const QRect frame = m_presenter->panelFrame().toRect();
        QCOMPARE(frame.center(), QRect(1920, 0, 1920, 1080).center());
        QCOMPARE(frame.size(), (card + QSizeF(120, 120)).toSize());
        QTRY_COMPARE(DesktopWindow::actualGeometry(panel()), frame);
        // On top of the window manager's stack.
        QTRY_COMPARE(DockPanel::stackingOrder().value(DockPanel::stackingOrder().size() - 1), quint32(panel()->winId()));

        // The card's fill (10, 15, 20) at 0.94 over the lime wallpaper; the wallpaper around the card;
        // A untouched.
        const QColor cardOverLime(qRound(10 * 0.94), qRound(15 * 0.94 + 255 * 0.06), qRound(20 * 0.94));
        const QPoint cardLeftMiddle(960 - int(card.width() / 2) + 16, 540);
        QString seen;
        QTRY_VERIFY2_WITH_TIMEOUT(shows(screenshot(1920, QStringLiteral("alert-on-B")), cardLeftMiddle, cardOverLime, 8, &seen),
                                  qPrintable(seen), 10000);
        const QImage shot = screenshot(1920);
        QVERIFY2(shows(shot, {8, 8}, lime, 24, &seen), qPrintable(seen));
        QVERIFY2(shows(shot, {960, 540 - int(card.height() / 2) - 50}, lime, 24, &seen), qPrintable(seen));
        QVERIFY2(shows(screenshot(0), {960, 540}, red, 48, &seen), qPrintable(seen));
        QCOMPARE(m_engine->renderingDisplays(), (QSet<quint32>{m_displayA, m_displayB}));
    }

    void returnPressesThePrimaryButton()
    {
        QTRY_VERIFY(panel()->isActive());
        run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
        QTRY_COMPARE(m_presenter->alert() ? m_presenter->alert()->title : QString(), QStringLiteral("Queued behind it"));
        QTRY_COMPARE(m_presenter->alertMeasurement()->id, m_presenter->alert()->id);
        QTest::qWait(400); // the old card's fade
        screenshot(1920, QStringLiteral("queued-alert-on-B"));
        QTRY_VERIFY(panel()->isActive());
        run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
        QTRY_VERIFY(!m_presenter->alert());
        QTRY_VERIFY(!panel()->isVisible());
        QString seen;
        QTRY_VERIFY2_WITH_TIMEOUT(shows(screenshot(1920), {960, 540}, lime, 24, &seen), qPrintable(seen), 10000);
    }

    void loginDimsTheMainDisplayOverItsMovingWallpaper()
    {
        m_presenter->present(HomeModal::login);
        QTRY_VERIFY(panel()->isVisible());
        QTRY_COMPARE(DesktopWindow::actualGeometry(panel()), QRect(1920, 0, 1920, 1080));
        QString seen;
        const QColor dimmedLime(0, 128, 0);
        QTRY_VERIFY2_WITH_TIMEOUT(shows(screenshot(1920, QStringLiteral("login-on-B")), {8, 8}, dimmedLime, 16, &seen),
                                  qPrintable(seen), 10000);
        QVERIFY2(shows(screenshot(0), {8, 8}, red, 48, &seen), qPrintable(seen));
        // Covered by Tavro's own panel, B still plays: its video moves under the dim.
        m_engine->playTransient(QUrl::fromLocalFile(TestMedia::testPattern(1280, 720, 30, 4)), std::nullopt, m_displayB, false);
        QTest::qWait(1000);
        m_occlusion->recompute();
        QCOMPARE(m_engine->renderingDisplays(), (QSet<quint32>{m_displayA, m_displayB}));
        const QImage before = screenshot(1920, QStringLiteral("login-over-moving-B"));
        QTRY_VERIFY_WITH_TIMEOUT(screenshot(1920).copy(0, 0, 600, 300) != before.copy(0, 0, 600, 300), 10000);

        m_engine->playTransient(solid("lime"), std::nullopt, m_displayB, false);
        m_presenter->dismissModal();
        QTRY_VERIFY(!panel()->isVisible());
        QTRY_VERIFY2_WITH_TIMEOUT(shows(screenshot(1920, QStringLiteral("nothing-on-B")), {8, 8}, lime, 24, &seen),
                                  qPrintable(seen), 10000);
    }
};

QTEST_MAIN(TestModalPanel)
#include "tst_ModalPanel.moc"
