// The editor window on an Xvfb screen split into monitors A and B (the primary one) under openbox
// and xcompmgr, over the local backend (scripts/peers start), signed in: showEditor centres the
// panel on B, the look "ash" greys the live preview's pixels, Escape with changes asks, Save renders
// the version, which becomes ready while the window closes.
#include "catalog/LoopCatalog.h"
#include "editor/EditPlaybackState.h"
#include "editor/EditStillStore.h"
#include "editor/EditStore.h"
#include "editor/LoopEditLibrary.h"
#include "engine/WallpaperEngine.h"
#include "modals/TavroAlert.h"
#include "platform/core/AppNotifications.h"
#include "platform/window/DockPanel.h"
#include "playlists/PlaylistLibrary.h"
#include "shell/AppDelegate.h"
#include "shell/EditorWindowModel.h"
#include "shell/LookSwatchRowModel.h"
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
#include <QScreen>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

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

class tst_EditorOnDisplays : public QObject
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
    QList<TavroAlert> m_alerts;

    DockPanel* panel() const { return m_delegate->editorPanel(); }
    QQuickItem* item(const char* name) const { return QuickItems::find(panel()->rootObject(), name); }

    // The live preview's picture on B, in B's own pixels, inside the black box.
    QRect inPreview() const
    {
        QQuickItem* box = item("editorPreview");
        const qreal ratio = panel()->devicePixelRatio();
        const QRect scene = box->mapRectToScene(QRectF(0, 0, box->width(), box->height())).toAlignedRect();
        const QPoint origin = panel()->mapToGlobal(scene.topLeft()) - QPoint(1920, 0);
        return QRect(origin * ratio, scene.size() * ratio).adjusted(60, 60, -60, -60);
    }

private slots:
    void initTestCase()
    {
        const QString problem = EngineRig::prepareDesktop(EngineRig::Compositor::running);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        m_user = LocalBackendUser::signUp(QStringLiteral("editor"));
        if (m_user.idToken.isEmpty())
            QFAIL("The local backend does not answer: run scripts/peers start");
        m_account = std::make_unique<EmulatorAccount>();
        const QString email = QStringLiteral("editor-%1@example.com").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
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

    }

    void cleanupTestCase()
    {
        m_delegate.reset();
        m_library.reset();
        m_account.reset();
    }

    void editorOnTheMainDisplay()
    {
        const std::optional<Loop> loop = m_catalog->loop(loopId);
        QVERIFY(loop);
        m_delegate->showEditor(*loop);
        QVERIFY(panel());
        QVERIFY(QTest::qWaitForWindowExposed(panel(), EngineRig::deadline));
        QCOMPARE(panel()->geometry(), QRect(1920 + 500, 30, 920, 1020));
        EditorWindowModel* editor = m_delegate->editorModel();
        QVERIFY(editor);

        // The preview plays the clip's colour bars; Ash greys them.
        QTRY_VERIFY_WITH_TIMEOUT(meanSaturation(EngineRig::monitorShot(1920), inPreview()) > 150, EngineRig::deadline);
        const double before = meanSaturation(EngineRig::monitorShot(1920), inPreview());
        qInfo() << "saturation with Original" << before;
        EngineRig::monitorShot(1920, QStringLiteral("editor-B-original"));
        editor->looks()->choose(QStringLiteral("ash"));
        QCOMPARE(editor->lookId(), QStringLiteral("ash"));
        QImage graded;
        const auto greyed = [&] {
            graded = EngineRig::monitorShot(1920);
            return meanValue(graded, inPreview()) > 80 && meanSaturation(graded, inPreview()) < before * 0.6;
        };
        QTRY_VERIFY_WITH_TIMEOUT(greyed(), EngineRig::deadline);
        qInfo() << "saturation with Ash" << meanSaturation(graded, inPreview());
        EngineRig::monitorShot(1920, QStringLiteral("editor-B-ash"));

        // Escape with changes asks first; the window stays.
        ScreenTools::run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
        QTRY_COMPARE_WITH_TIMEOUT(m_alerts.size(), 1, EngineRig::deadline);
        QCOMPARE(m_alerts.at(0).title, QStringLiteral("Discard this version?"));
        QVERIFY(panel());

        // Save renders the version; once it is ready the window closes.
        QSignalSpy completed(&AppNotifications::shared(), &AppNotifications::editRenderCompleted);
        QQuickItem* save = item("saveButton");
        QVERIFY(save && save->isEnabled());
        const QPoint native = (panel()->mapToGlobal(save->mapToScene(QPointF(save->width() / 2, save->height() / 2)))
                               * panel()->devicePixelRatio()).toPoint();
        ScreenTools::run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(native.x()),
                                                     QString::number(native.y()), QStringLiteral("click"), QStringLiteral("1")});
        QTRY_VERIFY_WITH_TIMEOUT(editor->isRendering(), EngineRig::deadline);
        EngineRig::monitorShot(1920, QStringLiteral("editor-B-rendering"));
        QTRY_VERIFY_WITH_TIMEOUT(!m_library->edits().isEmpty(), EngineRig::deadline);
        const LoopEdit made = m_library->edits().first();
        QCOMPARE(made.sourceLoopId, loopId);
        QCOMPARE(made.name, loop->title + QStringLiteral(" \u00b7 Ash"));
        QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 1, 8 * EngineRig::deadline);
        QCOMPARE(completed.at(0).at(0).toString(), made.id);
        QCOMPARE(m_library->state().value(made.id).state, EditState::ready);
        QTRY_VERIFY_WITH_TIMEOUT(!panel(), EngineRig::deadline);
        QCOMPARE(m_alerts.size(), 1);
    }
};

QTEST_MAIN(tst_EditorOnDisplays)
#include "tst_EditorOnDisplays.moc"
