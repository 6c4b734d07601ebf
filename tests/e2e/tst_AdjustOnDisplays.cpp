// A quick adjust in the real preview panel on an Xvfb screen split into monitors A and B (the
// primary one) under openbox and xcompmgr, over the local backend (scripts/peers start), signed in:
// "aurora-drift"'s card opens its adjust panel, the look "ash" greys the live preview's pixels,
// Save and Return render the version, which becomes ready and selected while the panel goes; a
// click on "Open in editor" moves on to the editor window with the chosen speed and look, where
// Escape asks before the changes go.
#include "catalog/LoopCatalog.h"
#include "dock/DockController.h"
#include "dock/DockUIState.h"
#include "dock/LibrarySelectionModel.h"
#include "editor/AdjustSession.h"
#include "editor/EditPlaybackState.h"
#include "editor/EditStillStore.h"
#include "editor/EditStore.h"
#include "editor/LoopEditLibrary.h"
#include "engine/WallpaperEngine.h"
#include "modals/TavroAlert.h"
#include "platform/window/DockPanel.h"
#include "playback/PlaybackCoordinator.h"
#include "playlists/PlaylistLibrary.h"
#include "shell/AppDelegate.h"
#include "shell/EditorWindowModel.h"
#include "support/AppDelegateTestAccess.h"
#include "support/AwaitTask.h"
#include "support/CacheFixture.h"
#include "support/EmulatorAccount.h"
#include "support/EngineRig.h"
#include "support/FakeRotationTimers.h"
#include "support/LocalBackendUser.h"
#include "support/QuickItems.h"
#include "support/ScreenTools.h"

#include <QDeadlineTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include <optional>

namespace {

const QString loopId = QStringLiteral("aurora-drift");
const QColor surface(26, 29, 35);

// The mean HSV saturation (0…255) of the region, sampled every 8 pixels.
double meanSaturation(const QImage& shot, const QRect& region)
{
    double sum = 0;
    int count = 0;
    for (int y = region.top(); y <= region.bottom(); y += 8) {
        for (int x = region.left(); x <= region.right(); x += 8) {
            sum += shot.pixelColor(x, y).hsvSaturation();
            ++count;
        }
    }
    return count ? sum / count : 0;
}

// The mean HSV value (0…255) of the region: a black frame between pictures is no picture.
double meanValue(const QImage& shot, const QRect& region)
{
    double sum = 0;
    int count = 0;
    for (int y = region.top(); y <= region.bottom(); y += 8) {
        for (int x = region.left(); x <= region.right(); x += 8) {
            sum += shot.pixelColor(x, y).value();
            ++count;
        }
    }
    return count ? sum / count : 0;
}

} // namespace

class tst_AdjustOnDisplays : public QObject
{
    Q_OBJECT

    std::unique_ptr<EngineRig> m_rig;
    LocalBackendUser m_user;
    std::unique_ptr<EmulatorAccount> m_account;
    CacheFixture m_cacheFixture;
    QTemporaryDir m_editsRoot;
    std::unique_ptr<CacheManager> m_cache;
    std::unique_ptr<DocumentStore> m_store;
    std::unique_ptr<LoopCatalog> m_catalog;
    std::unique_ptr<EditStore> m_edits;
    std::unique_ptr<EditStillStore> m_stills;
    std::unique_ptr<LoopEditLibrary> m_library;
    EditPlaybackState m_editPlayback;
    FakeRotationTimers m_timers;
    std::unique_ptr<PlaylistLibrary> m_playlists;
    std::unique_ptr<AppDelegate> m_delegate;
    std::unique_ptr<DockController> m_dock;
    QList<TavroAlert> m_alerts;

    WallpaperEngine& engine() const { return *m_delegate->engine(); }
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
        const QString problem = EngineRig::prepareDesktop(EngineRig::Compositor::running);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        m_user = LocalBackendUser::signUp(QStringLiteral("adjust"));
        if (m_user.idToken.isEmpty())
            QFAIL("The local backend does not answer: run scripts/peers start");
        m_account = std::make_unique<EmulatorAccount>();
        const QString email = QStringLiteral("adjust-%1@example.com").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
        awaitTask(m_account->manager->createAccount(email, QStringLiteral("correct-horse-7")));
        QVERIFY(m_account->manager->isSignedIn());

        m_rig = std::make_unique<EngineRig>();
        m_rig->defaults->setValue(QLatin1String(DockEdges::storageKey), QStringLiteral("right"));
        QCOMPARE(m_rig->screens->mainDisplayId(), m_rig->displayNamed(QStringLiteral("B")));
        m_rig->storeFrozenDisplays();
        m_cacheFixture.asyncLinks = [this](QString id, std::optional<QString> variant) {
            return m_user.downloadLink(m_cacheFixture.http, id, variant);
        };
        m_cache = m_cacheFixture.make();
        m_store = std::make_unique<DocumentStore>(LocalBackendUser::documentStoreConfiguration(), m_cacheFixture.http);
        m_catalog = std::make_unique<LoopCatalog>(*m_store, *m_cache);
        m_catalog->startListening();
        QTRY_VERIFY_WITH_TIMEOUT(m_catalog->hasDeliveredSnapshot(), EngineRig::deadline);
        QVERIFY(m_catalog->loop(loopId));

        m_edits = std::make_unique<EditStore>(EditStore::Dependencies{m_editsRoot.filePath(QStringLiteral("edits"))});
        EditStillStore::Dependencies stills;
        stills.stillsDir = m_editsRoot.filePath(QStringLiteral("stills"));
        EditStore* videos = m_edits.get();
        stills.storedVideoPath = [videos](const QString& id) { return videos->storedFilePath(id); };
        m_stills = std::make_unique<EditStillStore>(stills);
        LoopEditLibrary::Dependencies library;
        library.store = m_edits.get();
        library.stills = m_stills.get();
        library.cache = m_cache.get();
        library.loopById = [this](const QString& id) { return m_catalog->loop(id); };
        // What 1920 × 1080 displays ask for: the version renders from the 1080p file, not the 4K one.
        library.variantForDisplays = [](const QMap<QString, QString>& urls) {
            return urls.contains(QStringLiteral("1080")) ? std::optional<QString>(QStringLiteral("1080")) : std::nullopt;
        };
        library.tmpDir = m_cacheFixture.tmpDir();
        m_library = std::make_unique<LoopEditLibrary>(library);
        QSignalSpy loaded(m_library.get(), &LoopEditLibrary::editsChanged);
        m_library->start(m_account->manager->uid());
        QVERIFY(loaded.wait(EngineRig::deadline));

        PlaylistLibrary::Dependencies playlistDeps;
        playlistDeps.defaults = m_rig->defaults.get();
        playlistDeps.makeTimer = m_timers.factory();
        m_playlists = std::make_unique<PlaylistLibrary>(playlistDeps);

        AppDelegate::Dependencies deps;
        deps.editorWindow.editLibrary = m_library.get();
        deps.editorWindow.alert = [this](const TavroAlert& alert) { m_alerts << alert; };
        deps.screens = m_rig->screens.get();
        deps.defaults = m_rig->defaults.get();
        deps.assignments = m_rig->assignments.get();
        deps.cache = [this]() -> CacheManager& { return *m_cache; };
        deps.editPlayback = &m_editPlayback;
        deps.frozenStore = m_rig->frozen.get();
        deps.playlists = m_playlists.get();
        m_delegate = std::make_unique<AppDelegate>(deps);
        WallpaperEngine::Dependencies engineDeps = m_rig->dependencies();
        engineDeps.surface = surface;
        AppDelegateTestAccess::adopt(*m_delegate, EngineRig::newEngine(engineDeps), m_catalog.get());

        // The delegate's own dock wiring, the editor window's opener with it.
        DockController::Dependencies dock = AppDelegateTestAccess::dockDependencies(*m_delegate);
        dock.screens = m_rig->screens.get();
        dock.defaults = m_rig->defaults.get();
        dock.editLibrary = m_library.get();
        dock.makeCoordinator = [this] {
            return std::make_unique<PlaybackCoordinator>(PlaybackCoordinator::Dependencies{
                m_cache.get(), m_rig->screens.get(), m_rig->defaults.get(), [this] { return m_delegate.get(); }});
        };
        m_dock = std::make_unique<DockController>(engine(), *m_catalog, nullptr, std::move(dock));
    }

    void cleanupTestCase()
    {
        m_dock.reset();
        m_delegate.reset();
        m_library.reset();
        m_account.reset();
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
        QTRY_VERIFY_WITH_TIMEOUT(meanSaturation(EngineRig::monitorShot(1920), inFrame()) > 150, EngineRig::deadline);
        const double before = meanSaturation(EngineRig::monitorShot(1920), inFrame());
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
            return meanValue(graded, inFrame()) > 80 && meanSaturation(graded, inFrame()) < before * 0.6;
        };
        QTRY_VERIFY_WITH_TIMEOUT(greyed(), EngineRig::deadline);
        qInfo() << "saturation with Ash" << meanSaturation(graded, inFrame());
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
        QTRY_VERIFY_WITH_TIMEOUT(!m_library->edits().isEmpty(), EngineRig::deadline);
        const LoopEdit made = m_library->edits().first();
        QCOMPARE(made.sourceLoopId, loopId);
        QCOMPARE(made.lookId, std::optional<QString>(QStringLiteral("ash")));
        QCOMPARE(made.name, m_catalog->loop(loopId)->title + QStringLiteral(" \u00b7 Ash"));
        for (QDeadlineTimer deadline(8 * EngineRig::deadline); m_library->state().value(made.id).isInFlight() && !deadline.hasExpired();)
            QTest::qWait(200);
        QCOMPARE(m_library->state().value(made.id).state, EditState::ready);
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
        QTRY_VERIFY_WITH_TIMEOUT(m_delegate->editorPanel(), EngineRig::deadline);
        DockPanel* editorPanel = m_delegate->editorPanel();
        QVERIFY(QTest::qWaitForWindowExposed(editorPanel, EngineRig::deadline));
        QTRY_VERIFY_WITH_TIMEOUT(!m_dock->isShown(), EngineRig::deadline);
        QVERIFY(!m_dock->uiState().adjust());
        EditorWindowModel* editor = m_delegate->editorModel();
        QVERIFY(editor);
        QCOMPARE(editor->lookId(), chosen.lookId);
        QCOMPARE(editor->speed(), chosen.speed);
        QCOMPARE(editor->strength(), chosen.strength);
        QVERIFY(editor->hasEdit());
        EngineRig::monitorShot(1920, QStringLiteral("adjust-B-editor"));

        ScreenTools::run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
        QTRY_COMPARE_WITH_TIMEOUT(m_alerts.size(), 1, EngineRig::deadline);
        QCOMPARE(m_alerts.at(0).title, QStringLiteral("Discard this version?"));
        QCOMPARE(m_delegate->editorPanel(), editorPanel);
        editor->close();
        QTRY_VERIFY_WITH_TIMEOUT(!m_delegate->editorPanel(), EngineRig::deadline);
    }
};

QTEST_MAIN(tst_AdjustOnDisplays)
#include "tst_AdjustOnDisplays.moc"
