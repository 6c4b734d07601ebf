// A quick adjust in the real preview panel on an Xvfb screen split into monitors A and B (the
// primary one) under openbox and xcompmgr, over the local backend (scripts/peers start), signed in:
// "aurora-drift"'s card opens its adjust panel, the look "ash" greys the live preview's pixels,
// Save and Return render the version, which becomes ready and selected while the panel goes; a
// click on "Open in editor" moves on to the editor window with the chosen speed and look, where
// Escape asks before the changes go.
#include "dock/DockController.h"
#include "dock/DockUIState.h"
#include "dock/LibrarySelectionModel.h"
#include "editor/AdjustSession.h"
#include "platform/window/DockPanel.h"
#include "shell/EditorWindowModel.h"
#include "support/BackendAppRig.h"
#include "support/BackendEditLibrary.h"
#include "support/QuickItems.h"
#include "support/ScreenTools.h"

#include <QDeadlineTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QtTest>

#include <optional>

namespace {

const QString loopId = QStringLiteral("aurora-drift");
const QColor surface(26, 29, 35);

} // namespace

class tst_AdjustOnDisplays : public QObject
{
    Q_OBJECT

    BackendAppRig m_app;
    BackendEditLibrary m_edits;
    std::unique_ptr<DockController> m_dock;

    DockPanel* preview() const { return dynamic_cast<DockPanel*>(m_dock->panel(DockPanelKind::preview)); }
    QQuickItem* item(const char* name) const { return QuickItems::find(preview()->rootObject(), name); }

    // A pointer click at a scene point of the preview panel, as the X server sees it.
    void clickInPanel(const QPointF& scenePoint)
    {
        const QScreen* screen = preview()->screen();
        const QPointF origin = screen->geometry().topLeft();
        const QPoint native = (origin + (preview()->mapToGlobal(scenePoint) - origin) * screen->devicePixelRatio()).toPoint();
        ScreenTools::run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(native.x()),
                                                     QString::number(native.y()), QStringLiteral("click"), QStringLiteral("1")});
    }

    // Where the item lies in the scene once the panel has drawn it there. A row that shows grows
    // the card, which the panel centres again and whose rows glide, over the next frames: the place
    // is taken once a drawn frame leaves it where it was.
    std::optional<QRectF> settledSceneRect(QQuickItem* target)
    {
        int frames = 0;
        const QMetaObject::Connection counting = connect(preview(), &QQuickWindow::frameSwapped, this,
                                                         [&frames] { ++frames; }, Qt::QueuedConnection);
        const auto sceneRect = [target] { return target->mapRectToScene(QRectF(0, 0, target->width(), target->height())); };
        std::optional<QRectF> settled;
        for (QDeadlineTimer deadline(EngineRig::deadline); !settled && !deadline.hasExpired();) {
            const QRectF before = sceneRect();
            const int seen = frames;
            preview()->update();
            while (frames == seen && !deadline.hasExpired())
                QTest::qWait(20);
            if (frames != seen && sceneRect() == before)
                settled = before;
        }
        disconnect(counting);
        return settled;
    }

    // A pointer click at a point of the item, given as fractions of its size, once it stays put.
    void clickItemAt(QQuickItem* target, const char* name, qreal across, qreal down)
    {
        QVERIFY2(target && target->isVisible(), name);
        const std::optional<QRectF> shown = settledSceneRect(target);
        QVERIFY2(shown, name);
        clickInPanel(QPointF(shown->left() + shown->width() * across, shown->top() + shown->height() * down));
    }

    void clickItem(QQuickItem* target, const char* name) { clickItemAt(target, name, 0.5, 0.5); }

    // The live preview's picture on B, in B's own pixels, inside the media frame.
    QRect inFrame() const
    {
        QQuickItem* frame = item("loopMediaFrame");
        const QPoint origin = preview()->mapToGlobal(frame->mapToScene(QPointF(0, 0)).toPoint()) - QPoint(1920, 0);
        return QRect(origin + QPoint(80, 80), QSize(720, 280));
    }

private slots:
    void initTestCase()
    {
        QString problem = m_app.startServices(QStringLiteral("adjust"), {.compositor = EngineRig::Compositor::running});
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        m_app.rig->defaults->setValue(QLatin1String(DockEdges::storageKey), QStringLiteral("right"));
        QCOMPARE(m_app.rig->screens->mainDisplayId(), m_app.rig->displayNamed(QStringLiteral("B")));
        QVERIFY(m_app.catalog->loop(loopId));
        problem = m_edits.start(m_app, QStringLiteral("adjust"));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        m_app.startApplication({.delegate = [this](AppDelegate::Dependencies& deps) { m_edits.wireEditorWindow(deps); },
                                .engine = [](WallpaperEngine::Dependencies& engine) { engine.surface = surface; },
                                .observeNotifications = false});

        // The delegate's own dock wiring, the editor window's opener with it.
        m_dock = m_app.newDock({.asTheDelegateWiresIt = true,
                                .change = [this](DockController::Dependencies& dock) { dock.editLibrary = m_edits.library.get(); }});
    }

    void cleanupTestCase()
    {
        m_dock.reset();
        m_app.delegate.reset();
        m_edits.library.reset();
        m_edits.account.reset();
    }

    void ashGreysTheLivePreview()
    {
        m_dock->show();
        QVERIFY(QTest::qWaitForWindowExposed(dynamic_cast<DockPanel*>(m_dock->panel(DockPanelKind::dock)), EngineRig::deadline));
        m_dock->selection().selectItem(QStringLiteral("loop"), loopId);
        QTRY_VERIFY_WITH_TIMEOUT(preview() && preview()->isVisible(), EngineRig::deadline);
        QVERIFY(QTest::qWaitForWindowExposed(preview(), EngineRig::deadline));
        QTRY_VERIFY_WITH_TIMEOUT(item("adjustButton") && item("adjustButton")->isVisible(), EngineRig::deadline);
        clickItem(item("adjustButton"), "adjustButton");
        QTRY_VERIFY_WITH_TIMEOUT(m_dock->uiState().adjust(), EngineRig::deadline);
        QTRY_VERIFY_WITH_TIMEOUT(item("adjustControls") && item("adjustControls")->isVisible(), EngineRig::deadline);
        // On screen, the strip has taken the action row's place.
        QQuickItem* strip = item("swatchList");
        const QPoint stripOnB = preview()->mapToGlobal(strip->mapToScene(QPointF(strip->width() / 2, strip->height() / 2)).toPoint()) - QPoint(1920, 0);
        QTRY_VERIFY_WITH_TIMEOUT(ScreenTools::near(EngineRig::monitorShot(1920).pixelColor(stripOnB), QColor(10, 15, 20), 24)
                                     || EngineRig::monitorShot(1920).pixelColor(stripOnB).value() > 60,
                                 EngineRig::deadline);

        // The preview plays the clip's colour bars.
        QTRY_VERIFY_WITH_TIMEOUT(ScreenTools::meanSaturation(EngineRig::monitorShot(1920), inFrame()) > 150, EngineRig::deadline);
        const double before = ScreenTools::meanSaturation(EngineRig::monitorShot(1920), inFrame());
        qInfo() << "saturation with Original" << before;
        EngineRig::monitorShot(1920, QStringLiteral("adjust-B-original"));

        // Ash lies past the strip's end: page to it, then choose it.
        for (int page = 0; page < 3; ++page) {
            clickItem(item("chevronRight"), "chevronRight");
            QTest::qWait(300);
        }
        qInfo() << "strip scrolled to" << strip->property("contentX");
        QQuickItem* ash = QuickItems::find(item("swatch_ash"), "swatchArea");
        const auto ashInStrip = [&] {
            const QRectF shown = strip->mapRectToScene(QRectF(0, 0, strip->width(), strip->height()));
            return shown.contains(ash->mapRectToScene(QRectF(0, 0, ash->width(), ash->height())));
        };
        QTRY_VERIFY_WITH_TIMEOUT(ashInStrip(), EngineRig::deadline);
        for (qreal last = -1; strip->property("contentX").toReal() != last;) {
            last = strip->property("contentX").toReal();
            QTest::qWait(100);
        }
        clickItem(ash, "ash");
        QTRY_COMPARE_WITH_TIMEOUT(m_dock->uiState().adjust()->lookId(), QStringLiteral("ash"), EngineRig::deadline);
        // A shown picture (not a black frame) whose colours are greyed.
        QImage graded;
        const auto greyed = [&] {
            graded = EngineRig::monitorShot(1920);
            return ScreenTools::meanValue(graded, inFrame()) > 80 && ScreenTools::meanSaturation(graded, inFrame()) < before * 0.6;
        };
        QTRY_VERIFY_WITH_TIMEOUT(greyed(), EngineRig::deadline);
        qInfo() << "saturation with Ash" << ScreenTools::meanSaturation(graded, inFrame());
        const QString folder = qEnvironmentVariable("TAVRO_SCREENSHOT_DIR");
        if (!folder.isEmpty())
            graded.save(QDir(folder).filePath(QStringLiteral("adjust-B-ash.png")));
    }

    void savingRendersTheVersionAndSelectsIt()
    {
        QVERIFY(m_dock->uiState().adjust());
        QCOMPARE(m_dock->uiState().adjust()->lookId(), QStringLiteral("ash"));
        clickItem(item("adjustSaveButton"), "adjustSaveButton");
        QTRY_VERIFY_WITH_TIMEOUT(item("nameRow")->isVisible(), EngineRig::deadline);
        QTRY_VERIFY_WITH_TIMEOUT(item("nameField")->hasActiveFocus(), EngineRig::deadline);
        QTRY_VERIFY_WITH_TIMEOUT(preview()->hasKeyboard(), EngineRig::deadline);
        EngineRig::monitorShot(1920, QStringLiteral("adjust-B-naming"));
        ScreenTools::run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
        QTRY_VERIFY_WITH_TIMEOUT(item("renderingRow") && item("renderingRow")->isVisible(), EngineRig::deadline);
        EngineRig::monitorShot(1920, QStringLiteral("adjust-B-rendering"));

        // The version is listed at once and renders; the dock then selects it and the panel goes.
        QTRY_VERIFY_WITH_TIMEOUT(!m_edits.library->edits().isEmpty(), EngineRig::deadline);
        const LoopEdit made = m_edits.library->edits().first();
        QCOMPARE(made.sourceLoopId, loopId);
        QCOMPARE(made.lookId, std::optional<QString>(QStringLiteral("ash")));
        QCOMPARE(made.name, m_app.catalog->loop(loopId)->title + QStringLiteral(" \u00b7 Ash"));
        for (QDeadlineTimer deadline(8 * EngineRig::deadline); m_edits.library->state().value(made.id).isInFlight() && !deadline.hasExpired();)
            QTest::qWait(200);
        QCOMPARE(m_edits.library->state().value(made.id).state, EditState::ready);
        QTRY_COMPARE_WITH_TIMEOUT(m_dock->selection().selectedItem(), std::optional(LibraryItem::edit(made.id)), EngineRig::deadline);
        QTRY_VERIFY_WITH_TIMEOUT(!m_dock->uiState().adjust(), EngineRig::deadline);
        QTRY_VERIFY_WITH_TIMEOUT(!item("adjustControls") || !item("adjustControls")->isVisible(), EngineRig::deadline);
        EngineRig::monitorShot(1920, QStringLiteral("adjust-B-saved"));
    }

    void openInEditorCarriesTheChoice()
    {
        m_dock->show();
        m_dock->selection().selectItem(QStringLiteral("loop"), loopId);
        QTRY_VERIFY_WITH_TIMEOUT(preview() && preview()->isVisible(), EngineRig::deadline);
        QTRY_VERIFY_WITH_TIMEOUT(item("adjustButton") && item("adjustButton")->isVisible(), EngineRig::deadline);
        clickItem(item("adjustButton"), "adjustButton");
        QTRY_VERIFY_WITH_TIMEOUT(m_dock->uiState().adjust(), EngineRig::deadline);
        AdjustSession* session = m_dock->uiState().adjust();
        QTRY_VERIFY_WITH_TIMEOUT(item("openEditorChip") && item("openEditorChip")->isVisible(), EngineRig::deadline);

        // Solaris from the strip's start, and another speed from a click a quarter along the slider.
        QQuickItem* solaris = QuickItems::find(item("swatch_solaris"), "swatchArea");
        clickItem(solaris, "solaris");
        QTRY_COMPARE_WITH_TIMEOUT(session->lookId(), QStringLiteral("solaris"), EngineRig::deadline);
        clickItem(item("speedChip"), "speedChip");
        QTRY_VERIFY_WITH_TIMEOUT(item("speedSlider") && item("speedSlider")->isVisible(), EngineRig::deadline);
        clickItemAt(item("speedSlider"), "speedSlider", 0.25, 0.5);
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(session->speed() - 1.0) > 0.05, EngineRig::deadline);
        const EditChoice chosen = session->choice();
        EngineRig::monitorShot(1920, QStringLiteral("adjust-B-before-editor"));

        clickItem(item("openEditorChip"), "openEditorChip");
        QTRY_VERIFY_WITH_TIMEOUT(m_app.delegate->editorPanel(), EngineRig::deadline);
        DockPanel* editorPanel = m_app.delegate->editorPanel();
        QVERIFY(QTest::qWaitForWindowExposed(editorPanel, EngineRig::deadline));
        QTRY_VERIFY_WITH_TIMEOUT(!m_dock->isShown(), EngineRig::deadline);
        QVERIFY(!m_dock->uiState().adjust());
        EditorWindowModel* editor = m_app.delegate->editorModel();
        QVERIFY(editor);
        QCOMPARE(editor->lookId(), chosen.lookId);
        QCOMPARE(editor->speed(), chosen.speed);
        QCOMPARE(editor->strength(), chosen.strength);
        QVERIFY(editor->hasEdit());
        EngineRig::monitorShot(1920, QStringLiteral("adjust-B-editor"));

        ScreenTools::run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
        QTRY_COMPARE_WITH_TIMEOUT(m_edits.alerts.size(), 1, EngineRig::deadline);
        QCOMPARE(m_edits.alerts.at(0).title, QStringLiteral("Discard this version?"));
        QCOMPARE(m_app.delegate->editorPanel(), editorPanel);
        editor->close();
        QTRY_VERIFY_WITH_TIMEOUT(!m_app.delegate->editorPanel(), EngineRig::deadline);
    }
};

QTEST_MAIN(tst_AdjustOnDisplays)
#include "tst_AdjustOnDisplays.moc"
