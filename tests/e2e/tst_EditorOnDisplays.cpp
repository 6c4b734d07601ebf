// The editor window on an Xvfb screen split into monitors A and B (the primary one) under openbox
// and xcompmgr, over the local backend (scripts/peers start), signed in: showEditor centres the
// panel on B, the look "ash" greys the live preview's pixels, Escape with changes asks, Save renders
// the version, which becomes ready while the window closes.
#include "platform/core/AppNotifications.h"
#include "platform/window/DockPanel.h"
#include "shell/EditorWindowModel.h"
#include "shell/LookSwatchRowModel.h"
#include "support/BackendAppRig.h"
#include "support/BackendEditLibrary.h"
#include "support/QuickItems.h"
#include "support/ScreenTools.h"

#include <QDeadlineTimer>
#include <QQuickItem>
#include <QScreen>
#include <QtTest>

namespace {

// One id serves both ends of the test: the catalog lookup and the check that the saved edit names
// its source loop.
const QString loopId = QStringLiteral("aurora-drift");
const QColor surface(26, 29, 35);

} // namespace

// The whole scenario sits in one slot because each step needs the state the last one left: Escape
// asks only because Ash was chosen, and Save renders that same choice.
class tst_EditorOnDisplays : public QObject
{
    Q_OBJECT

    BackendAppRig m_app;
    BackendEditLibrary m_edits;

    // Asked of the delegate on every call rather than kept, since it turns null once the editor
    // closes; the end of the test waits for exactly that.
    DockPanel* panel() const { return m_app.delegate->editorPanel(); }
    // Needs an open panel, because the panel is dereferenced without a check.
    QQuickItem* item(const char* name) const { return QuickItems::find(panel()->rootObject(), name); }

    // The live preview's picture on B, in B's own pixels, inside the black box.
    QRect inPreview() const
    {
        // Goes from scene to global coordinates, takes off B's left edge at 1920, and only then
        // scales to device pixels. At ratio 1, with the panel at 2420,30, a 400x300 box at scene
        // 20,20 starts at 520,50 on B; the inset makes that 580,110 and 280x180. The 60 is applied
        // after scaling, so it is device pixels at any ratio.
        QQuickItem* box = item("editorPreview");
        const qreal ratio = panel()->devicePixelRatio();
        const QRect scene = box->mapRectToScene(QRectF(0, 0, box->width(), box->height())).toAlignedRect();
        const QPoint origin = panel()->mapToGlobal(scene.topLeft()) - QPoint(1920, 0);
        return QRect(origin * ratio, scene.size() * ratio).adjusted(60, 60, -60, -60);
    }

private slots:
    void initTestCase()
    {
        QString problem = m_app.startServices(QStringLiteral("editor"), {.compositor = EngineRig::Compositor::running});
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        m_app.rig->defaults->setValue(QLatin1String(DockEdges::storageKey), QStringLiteral("right"));
        // The fixed 1920 offsets and the expected panel position below hold only while B is the
        // main display.
        QCOMPARE(m_app.rig->screens->mainDisplayId(), m_app.rig->displayNamed(QStringLiteral("B")));
        QVERIFY(m_app.catalog->loop(loopId));
        // Has to come before startApplication, whose delegate hook wires the editor window to
        // m_edits.
        problem = m_edits.start(m_app, QStringLiteral("editor"));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        m_app.startApplication({.delegate = [this](AppDelegate::Dependencies& deps) { m_edits.wireEditorWindow(deps); },
                                .engine = [](WallpaperEngine::Dependencies& engine) { engine.surface = surface; },
                                .observeNotifications = false});
    }

    void cleanupTestCase()
    {
        // The delegate was wired to m_edits, so it goes before the library and the account. Left
        // to the destructors, m_edits, declared last, would go first.
        m_app.delegate.reset();
        m_edits.library.reset();
        m_edits.account.reset();
    }

    void editorOnTheMainDisplay()
    {
        const std::optional<Loop> loop = m_app.catalog->loop(loopId);
        QVERIFY(loop);
        m_app.delegate->showEditor(*loop);
        QVERIFY(panel());
        QVERIFY(QTest::qWaitForWindowExposed(panel(), EngineRig::deadline));
        // Centred on B: (1920 - 920) / 2 = 500 across and (1080 - 1020) / 2 = 30 down.
        QCOMPARE(panel()->geometry(), QRect(1920 + 500, 30, 920, 1020));
        EditorWindowModel* editor = m_app.delegate->editorModel();
        QVERIFY(editor);

        // The preview plays the clip's colour bars; Ash greys them.
        QTRY_VERIFY_WITH_TIMEOUT(ScreenTools::meanSaturation(EngineRig::monitorShot(1920), inPreview()) > 150, EngineRig::deadline);
        // Measured only after the colour bars have shown, so the later comparison has a coloured
        // baseline.
        const double before = ScreenTools::meanSaturation(EngineRig::monitorShot(1920), inPreview());
        qInfo() << "saturation with Original" << before;
        EngineRig::monitorShot(1920, QStringLiteral("editor-B-original"));
        editor->looks()->choose(QStringLiteral("ash"));
        QCOMPARE(editor->lookId(), QStringLiteral("ash"));
        QImage graded;
        // Saturation alone would also pass for a black preview, hence the brightness floor of 80.
        // With a baseline of 200, the mean must fall below 120. Each try stores its shot in
        // graded, so the figure logged afterwards belongs to the shot that passed.
        const auto greyed = [&] {
            graded = EngineRig::monitorShot(1920);
            return ScreenTools::meanValue(graded, inPreview()) > 80 && ScreenTools::meanSaturation(graded, inPreview()) < before * 0.6;
        };
        QTRY_VERIFY_WITH_TIMEOUT(greyed(), EngineRig::deadline);
        qInfo() << "saturation with Ash" << ScreenTools::meanSaturation(graded, inPreview());
        EngineRig::monitorShot(1920, QStringLiteral("editor-B-ash"));

        // Escape with changes asks first; the window stays.
        ScreenTools::run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
        QTRY_COMPARE_WITH_TIMEOUT(m_edits.alerts.size(), 1, EngineRig::deadline);
        QCOMPARE(m_edits.alerts.at(0).title, QStringLiteral("Discard this version?"));
        QVERIFY(panel());

        // Save renders the version; once it is ready the window closes.
        QSignalSpy completed(&AppNotifications::shared(), &AppNotifications::editRenderCompleted);
        QQuickItem* save = item("saveButton");
        QVERIFY(save && save->isEnabled());
        // xdotool takes device pixels, so the button's middle is scaled after it is mapped to
        // global coordinates.
        const QPoint native = (panel()->mapToGlobal(save->mapToScene(QPointF(save->width() / 2, save->height() / 2)))
                               * panel()->devicePixelRatio()).toPoint();
        ScreenTools::run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(native.x()),
                                                     QString::number(native.y()), QStringLiteral("click"), QStringLiteral("1")});
        QTRY_VERIFY_WITH_TIMEOUT(editor->isRendering(), EngineRig::deadline);
        EngineRig::monitorShot(1920, QStringLiteral("editor-B-rendering"));
        QTRY_VERIFY_WITH_TIMEOUT(!m_edits.library->edits().isEmpty(), EngineRig::deadline);
        const LoopEdit made = m_edits.library->edits().first();
        QCOMPARE(made.sourceLoopId, loopId);
        QCOMPARE(made.name, loop->title + QStringLiteral(" \u00b7 Ash"));
        // Rendering gets eight times the usual deadline.
        QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 1, 8 * EngineRig::deadline);
        QCOMPARE(completed.at(0).at(0).toString(), made.id);
        QCOMPARE(m_edits.library->state().value(made.id).state, EditState::ready);
        QTRY_VERIFY_WITH_TIMEOUT(!panel(), EngineRig::deadline);
        // Still the one alert from Escape: closing after a save does not ask again.
        QCOMPARE(m_edits.alerts.size(), 1);
    }
};

QTEST_MAIN(tst_EditorOnDisplays)
#include "tst_EditorOnDisplays.moc"
