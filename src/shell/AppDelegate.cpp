/*
 * Runs the application from launch to quit. The constructor takes its collaborators as a set of
 * dependencies and builds the play path service from them; the launch then makes the engine,
 * catalog and dock in createServices and connects the crash, capture, tray and update parts to
 * them. Later steps of the launch use what createServices stored, so their order matters.
 * Callbacks look up the engine and catalog when called, because both are still null while the
 * constructor runs. Quitting flushes the measurements around the stopping of the engine and the
 * catalog.
 */
#include "shell/AppDelegate.h"

#include "account/AuthManager.h"
#include "account/CloudFunctions.h"
#include "account/InstallID.h"
#include "catalog/CacheManager.h"
#include "catalog/LoopCatalog.h"
#include "catalog/UserVideoLibrary.h"
#include "dock/DockController.h"
#include "editor/EditPlaybackState.h"
#include "editor/LoopEditLibrary.h"
#include "engine/DisplayAssignments.h"
#include "engine/FrozenDisplayStore.h"
#include "engine/WallpaperEngine.h"
#include "modals/ModalPanel.h"
#include "platform/window/DockPanel.h"
#include "shell/EditorEscapeFilter.h"
#include "modals/CustomWallpaperImporter.h"
#include "modals/ModalPresenter.h"
#include "modals/TavroAlert.h"
#include "modals/NoticeChecker.h"
#include "modals/UpdateChecker.h"
#include "playback/PlaybackCoordinator.h"
#include "platform/backend/AnalyticsClient.h"
#include "platform/backend/BatchingAnalyticsClient.h"
#include "platform/backend/LoggingAnalyticsClient.h"
#include "platform/core/AppNotifications.h"
#include "platform/core/AppPaths.h"
#include "platform/core/Log.h"
#include "platform/core/UserDefaults.h"
#include "platform/diagnostics/CrashDiagnosticsSource.h"
#include "platform/display/X11ScreenSource.h"
#include "platform/net/HttpClient.h"
#include "platform/net/NetworkReturn.h"
#include "playlists/PlaylistLibrary.h"
#include "shell/CaptureContents.h"
#include "shell/EnginePlaytimeSource.h"
#include "shell/ProductionEngine.h"
#include "modals/SettingsNotSavedAlert.h"
#include "modals/SettingsViewModel.h"
#include "shell/SettingsWindow.h"
#include "shell/SignInFollower.h"
#include "shell/StatusItemIcon.h"
#include "telemetry/CrashReporter.h"
#include "telemetry/PerformanceMonitor.h"
#include "telemetry/PlaytimeStore.h"
#include "telemetry/PlaytimeTracker.h"
#include "telemetry/ScreenCaptureObserver.h"
#include "platform/backend/TavroAnalytics.h"
#include "platform/window/TrayHostWatcher.h"

#include "BuildConfig.h"

#include <QApplication>
#include <QDir>
#include <QFutureWatcher>
#include <QMap>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Not owned. The constructor sets it and the destructor clears it, so it is null before the first
// delegate and after the last.
AppDelegate* processDelegate = nullptr;

// The HTTP client's cache, made before the first request.
constexpr qint64 httpCacheMemoryBytes = 33'554'432;
// 256 MiB on disk, against 32 MiB in memory.
constexpr qint64 httpCacheDiskBytes = 268'435'456;

// Events go to the collector of the build's backend and, at debug level, to the log. The
// delivering client lives as long as the application object.
AnalyticsClient* productionAnalytics()
{
    // Built once, on the first call, and parented to qApp, so the application object must exist by
    // then. The logging client wraps this one and is static too, which keeps the returned address
    // valid after the function ends.
    static BatchingAnalyticsClient* delivering = [] {
        BatchingAnalyticsClient::Configuration configuration;
        configuration.collectorURL = QUrl(QString::fromUtf8(BuildConfig::analyticsCollectorURL));
        configuration.queueFilePath = QDir(AppPaths::appSupportDirectory()).filePath(QStringLiteral("analytics-queue.jsonl"));
        configuration.installId = InstallID::current(UserDefaults::standard());
        return new BatchingAnalyticsClient(configuration, HttpClient::shared(), {}, qApp);
    }();
    static LoggingAnalyticsClient logging(delivering);
    return &logging;
}

} // namespace

AppDelegate* AppDelegate::shared()
{
    return processDelegate;
}

AppDelegate::Dependencies AppDelegate::production()
{
    // This function does more than fill a struct: it also gives the shared cache manager its
    // download token source and the display assignments.
    CacheManager::provideShared({&CloudFunctions::downloadToken, &DisplayAssignments::shared()});
    Dependencies deps;
    deps.makeEngine = [] { return ProductionEngine::make(); };
    deps.makeModalPresenter = [] {
        return std::make_unique<ModalPresenter>(ModalPanel::dependencies(X11ScreenSource::shared(), &AuthManager::shared()));
    };
    deps.screens = &X11ScreenSource::shared();
    deps.defaults = &UserDefaults::standard();
    deps.assignments = &DisplayAssignments::shared();
    deps.frozenStore = &FrozenDisplayStore::shared();
    // Accessors instead of pointers, so filling the struct does not itself create the sign-in
    // manager or the catalog; they are reached when the launch calls these.
    deps.auth = []() -> AuthManager& { return AuthManager::shared(); };
    deps.catalog = []() -> LoopCatalog& { return LoopCatalog::shared(); };
    deps.analytics = productionAnalytics();
    deps.readDisplayProfile = &DisplayProfile::read;
    deps.recordLoopPlay = [](const QString& loopId) { CloudFunctions::recordLoopPlay(loopId); };
    deps.syncCurrentWallpaper = [](const QString& loopId, const QString& loopTitle) {
        CloudFunctions::syncCurrentWallpaper(loopId, loopTitle);
    };
    deps.secondsSinceLastAccounted = [](const QString& loopId, quint32 displayID) {
        return PlaytimeTracker::shared().secondsSinceLastAccounted(loopId, displayID);
    };
    deps.incrementPlaySeconds = [](qint64 seconds) { PlaytimeStore::incrementPlaySeconds(seconds); };
    deps.userVideoRefusal = [](QUrl fileURL) { return CustomWallpaperImporter::unsupportedImportReason(std::move(fileURL)); };
    deps.refuseUserVideo = [](const QString& reason) {
        TavroAlert alert;
        alert.icon = QStringLiteral("exclamationmark.triangle");
        alert.title = QStringLiteral("Can’t set that video");
        alert.message = reason;
        alert.primaryLabel = QStringLiteral("OK");
        ModalPresenter::alert(alert);
    };
    deps.editIdOnDisplay = [](quint32 displayID) -> std::optional<QString> {
        // The lookup is made on each call, so the answer follows the current playback state. A
        // display without an entry gives nullopt, not an empty id.
        const EditPlaybackState::EditIdsPerDisplay& editIds = EditPlaybackState::shared().editIdsPerDisplay();
        const auto found = editIds.constFind(displayID);
        return found == editIds.cend() ? std::nullopt : std::optional<QString>(*found);
    };
    return deps;
}

AppDelegate::AppDelegate(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
{
    // The default clocks must be filled in before playPathsDependencies runs below, because it
    // copies both functions; set later, they would stay empty in the play path service.
    if (!m_deps.now)
        m_deps.now = [] { return QDateTime::currentDateTimeUtc(); };
    if (!m_deps.monotonicNow)
        m_deps.monotonicNow = [] { return BootClock::now(); };
    m_playPaths = std::make_unique<PlayPathsService>(playPathsDependencies());
    // The most recently constructed delegate is the one shared() returns.
    processDelegate = this;
}

PlayPathsService::Dependencies AppDelegate::playPathsDependencies()
{
    PlayPathsService::Dependencies paths;
    // The engine and catalog are captured through this and read at each call. Passing their
    // present values would fix them at null, since createServices sets them long after the
    // constructor has called this method.
    paths.engine = [this] { return m_engine.get(); };
    paths.catalog = [this] { return m_catalog; };
    paths.screens = m_deps.screens;
    paths.defaults = m_deps.defaults;
    paths.assignments = m_deps.assignments;
    paths.cache = m_deps.cache;
    paths.editPlayback = m_deps.editPlayback;
    paths.frozenStore = m_deps.frozenStore;
    paths.playlists = m_deps.playlists;
    paths.editsAccount = m_deps.editsAccount;
    paths.editFile = m_deps.editFile;
    paths.recordLoopPlay = m_deps.recordLoopPlay;
    paths.syncCurrentWallpaper = m_deps.syncCurrentWallpaper;
    paths.secondsSinceLastAccounted = m_deps.secondsSinceLastAccounted;
    paths.incrementPlaySeconds = m_deps.incrementPlaySeconds;
    paths.editIdOnDisplay = m_deps.editIdOnDisplay;
    paths.userVideoRefusal = m_deps.userVideoRefusal;
    paths.refuseUserVideo = m_deps.refuseUserVideo;
    // Without a sign-in accessor the callback stays unset. The accessor itself is copied into the
    // callback, and the sign-in state is asked for afresh on each call.
    if (m_deps.auth)
        paths.isSignedIn = [auth = m_deps.auth] { return auth().isSignedIn(); };
    paths.updateCrashBreadcrumb = [this] { updateCrashBreadcrumb(); };
    paths.resolvePlaylistItem = [this](PlaylistItem item) { return resolvePlaylistItemURL(std::move(item)); };
    paths.now = m_deps.now;
    paths.monotonicNow = m_deps.monotonicNow;
    paths.wallpaperSyncDelay = m_deps.wallpaperSyncDelay;
    return paths;
}

AppDelegate::~AppDelegate()
{
    // The filter goes first, then the panel; deleting a null pointer does nothing, so a panel that
    // is already gone needs no check.
    m_editorEscapeFilter.reset();
    delete m_editorPanel.data();
    // A newer delegate may have taken the place since; its registration is left alone.
    if (processDelegate == this)
        processDelegate = nullptr;
}

void AppDelegate::applicationDidFinishLaunching()
{
    // First: a save that fails during the launch is told once, and only then.
    connect(&AppNotifications::shared(), &AppNotifications::settingsNotSaved, this, &SettingsNotSavedAlert::present);
    installHttpCache();
    applyDockIconPreference();
    configureBackend();
    TavroAnalytics::log(QStringLiteral("tavro_app_launched"), {});
    logDisplayProfile();
    // Called for its effect alone, the returned manager being unused here. showDockOrLogin goes
    // through the same accessor later to ask whether the stored sign-in is still being restored.
    m_deps.auth();
    updateAnalyticsUserProperties();
    // Everything below may rely on m_engine and m_catalog from here on; the breadcrumb update, for
    // one, reads the engine directly.
    createServices();
    wireCrashReporting();
    startScreenCaptureObserver();
    updateCrashBreadcrumb();
    scheduleWallpaperSync();
    installStatusItem();
    observeWallpaperNotifications();
    // Comes after createServices has connected loopsChanged to the playlists, so a rotation
    // waiting for the first listing cannot miss it.
    startCatalog();
    startSignInObserver();
    showDockOrLogin();
    Log::info(lcShell(), logType, QStringLiteral("launched"));
    scheduleUpdateChecks();
}

void AppDelegate::startCatalog()
{
    // Local-backend builds only: a test holds the first listing back to see the launch without it.
    const int heldBackMs = BuildConfig::usesLocalBackend ? qEnvironmentVariableIntValue(catalogDelayVariable) : 0;
    // A variable that is unset or not a number reads as 0, so the catalog starts at once; "1500"
    // holds it back for a second and a half.
    if (heldBackMs <= 0) {
        m_catalog->startListening();
        return;
    }
    Log::info(lcShell(), logType, QStringLiteral("catalog listing held back %1 ms").arg(heldBackMs));
    // The catalog is the timer's context object: should it be destroyed before the delay ends, the
    // call is dropped and the captured pointer is not used.
    QTimer::singleShot(heldBackMs, m_catalog, [catalog = m_catalog] { catalog->startListening(); });
}

void AppDelegate::installHttpCache()
{
    HttpClient::shared().installCache(httpCacheMemoryBytes, httpCacheDiskBytes, AppPaths::cacheSubdirectory(QStringLiteral("http")));
}

void AppDelegate::configureBackend()
{
    // No attestation on Linux: requests go without its header.
    TavroAnalytics::setClient(m_deps.analytics);
    // The client may be null. Collection is switched on only after the client is installed, and
    // before the launch event is logged.
    if (m_deps.analytics)
        m_deps.analytics->setCollectionEnabled(true);
}

void AppDelegate::createServices()
{
    // A borrowed pointer: the accessor returns a reference, and this class does not own the
    // catalog. It is set first because the connections and the dock below need it.
    m_catalog = &m_deps.catalog();
    m_userVideoLibrary = std::make_unique<UserVideoLibrary>();
    m_engine = m_deps.makeEngine();
    // The source lives as long as the engine: a later engine can be followed once this one is gone.
    PlaytimeTracker::shared().start(*new EnginePlaytimeSource(*m_engine, LoopCatalog::shared(), m_engine.get()));
    PlaylistLibrary::shared().observe(*m_engine);
    // A stored playlist of catalog loops resumed before the catalog's first listing waits for it.
    connect(m_catalog, &LoopCatalog::loopsChanged, &PlaylistLibrary::shared(), &PlaylistLibrary::catalogListed);
    // With the network back, stored loops whose download could not be made are tried again.
    NetworkReturn::observe(this, [this] { m_playPaths->retryStoredLoopDownloads(); });
    m_modalPresenter = m_deps.makeModalPresenter();
    // Made last, since it takes references to the engine and the catalog and a raw pointer to the
    // video library, all of which must exist by now and outlive it.
    m_dockController = std::make_unique<DockController>(*m_engine, *m_catalog, m_userVideoLibrary.get(), dockDependencies());
}

DockController::Dependencies AppDelegate::dockDependencies()
{
    DockController::Dependencies dock = DockController::productionDependencies(*m_engine, *m_catalog, m_userVideoLibrary.get());
    // Starts from the production set and replaces parts of it. The screens are replaced only when
    // this delegate was given some; the defaults are replaced unconditionally.
    if (m_deps.screens)
        dock.screens = m_deps.screens;
    dock.defaults = m_deps.defaults;
    dock.showSettingsWindow = [this] { showSettingsWindow(); };
    dock.openEditor = [this](const Loop& loop, const EditChoice& choice) { showEditor(loop, choice); };
    dock.tileSources.cache = &cache();
    dock.tileSources.editPlayback = &editPlayback();
    dock.tileSources.playlists = &playlists();
    // The dock's play calls come through the delegate, whereas the coordinator made below talks to
    // the play path service directly.
    dock.playPaths = [this]() -> PlayPaths* { return this; };
    dock.makeCoordinator = [this] {
        PlaybackCoordinator::Dependencies coordinator;
        coordinator.paths = [this]() -> PlayPaths* { return m_playPaths.get(); };
        coordinator.loopTitle = [this](const QString& loopId) {
            // A loop the catalog does not hold yields an empty title, so a caller cannot tell it
            // from a loop whose title is empty.
            const std::optional<Loop> loop = m_catalog ? m_catalog->loop(loopId) : std::nullopt;
            return loop ? loop->title : QString();
        };
        return std::make_unique<PlaybackCoordinator>(std::move(coordinator));
    };
    return dock;
}

void AppDelegate::logDisplayProfile()
{
    if (!m_deps.readDisplayProfile)
        return;
    // No parameters means no event: a profile that yields nullopt is skipped silently.
    if (const std::optional<QVariantMap> parameters = DisplayProfile::parameters(m_deps.readDisplayProfile()))
        TavroAnalytics::log(QString::fromLatin1(DisplayProfile::eventName), *parameters);
}

void AppDelegate::updateAnalyticsUserProperties()
{
    if (!m_deps.analytics)
        return;
    m_deps.analytics->setUserProperty(QStringLiteral("product"), QStringLiteral("tavro"));
    m_deps.analytics->setUserProperty(QStringLiteral("platform"), QStringLiteral("linux"));
    m_deps.analytics->setUserProperty(QStringLiteral("app_version"), TavroAnalytics::appVersion());
}

std::optional<QString> AppDelegate::primaryLoopId() const
{
    if (!m_engine || !m_deps.screens)
        return std::nullopt;
    const quint32 mainDisplayId = m_deps.screens->mainDisplayId();
    const auto found = m_engine->loopIdsPerDisplay().constFind(mainDisplayId);
    // Display id 0 stands for no main display, so it gives nullopt even if the map should hold
    // that key.
    if (mainDisplayId == 0 || found == m_engine->loopIdsPerDisplay().cend())
        return std::nullopt;
    return *found;
}

void AppDelegate::wireCrashReporting()
{
    CrashReporter& reporter = CrashReporter::shared();
    // The reporter is shared by the process and can outlive this delegate; the guarded pointer
    // then makes the provider answer nullopt.
    reporter.primaryLoopIdProvider = [self = QPointer<AppDelegate>(this)]() -> std::optional<QString> {
        return self ? self->primaryLoopId() : std::nullopt;
    };
    CrashDiagnosticsSource::shared().addSubscriber(&reporter);
    // Flushed last, once the loop provider and the diagnostics source are in place.
    reporter.flushPending();
}

void AppDelegate::updateCrashBreadcrumb()
{
    // Needs m_engine, so it may run only after createServices. The display count is passed
    // separately because a connected display need not have an entry in the map: two displays with
    // one loop give one entry and a count of 2.
    QMap<quint32, QString> loopIdPerDisplay;
    for (auto it = m_engine->loopIdsPerDisplay().cbegin(); it != m_engine->loopIdsPerDisplay().cend(); ++it)
        loopIdPerDisplay.insert(it.key(), it.value());
    CrashReporter::shared().updateBreadcrumb(loopIdPerDisplay, m_engine->connectedDisplays().size());
}

void AppDelegate::startScreenCaptureObserver()
{
    // The observer is shared by the process as well; after the delegate is gone it receives an
    // empty list.
    ScreenCaptureObserver::shared().start([self = QPointer<AppDelegate>(this)] {
        return self ? self->captureContents() : QList<ScreenCaptureObserver::CaptureContent>();
    });
}

QList<ScreenCaptureObserver::CaptureContent> AppDelegate::captureContents() const
{
    if (!m_engine)
        return {};
    CaptureContents::Lookups lookups;
    lookups.loopIsFree = [this](const QString& loopId) -> std::optional<bool> {
        const std::optional<Loop> loop = m_catalog ? m_catalog->loop(loopId) : std::nullopt;
        // Three answers: free, not free, or nullopt for a loop the catalog does not hold, which
        // must not be mistaken for a paid one.
        return loop ? std::optional<bool>(loop->free) : std::nullopt;
    };
    lookups.editOnDisplay = [this](quint32 displayID) {
        return m_deps.editIdOnDisplay ? m_deps.editIdOnDisplay(displayID) : std::nullopt;
    };
    lookups.editSourceLoop = [](const QString& editId) -> std::optional<QString> {
        // A linear search by id; an edit that is no longer in the library gives nullopt.
        for (const LoopEdit& edit : LoopEditLibrary::shared().edits()) {
            if (edit.id == editId)
                return edit.sourceLoopId;
        }
        return std::nullopt;
    };
    return CaptureContents::describe(m_engine->liveContentPerDisplay(), lookups);
}

void AppDelegate::installStatusItem()
{
    // Without any tray host yet (a panel that starts after the application), the icon waits for
    // one: made now, it would never reach a StatusNotifier host that comes later.
    if (!TrayHostWatcher::anyHostPresent()) {
        Log::info(lcShell(), logType, QStringLiteral("no tray host yet: the tray icon waits for one"));
        m_trayHostWatcher = std::make_unique<TrayHostWatcher>();
        connect(m_trayHostWatcher.get(), &TrayHostWatcher::appeared, this, [this] {
            // This runs inside the watcher's own signal, so destroying it here would pull the
            // sender from under the call. Releasing it empties the member at once and leaves the
            // deletion to the event loop.
            m_trayHostWatcher.release()->deleteLater();
            makeStatusItem();
        });
        return;
    }
    makeStatusItem();
}

void AppDelegate::makeStatusItem()
{
    m_statusItem = std::make_unique<QSystemTrayIcon>(statusItemIcon());
    m_statusItem->setToolTip(QStringLiteral("TAVRO"));
    connect(m_statusItem.get(), &QSystemTrayIcon::activated, this, &AppDelegate::statusItemActivated);
    exportStatusMenu();
    // Shows the in-memory pictures straight away; nameStatusItem swaps in the named icon later,
    // when its files are written.
    m_statusItem->show();
    nameStatusItem();
}

void AppDelegate::nameStatusItem()
{
    // The pictures go to the user's icon theme folder off the GUI thread; once there, the icon
    // names them for hosts that read only the name, and keeps its pictures for the others.
    auto* stored = new QFutureWatcher<QString>(m_statusItem.get());
    // Connected before the future is set, so a quick finish is not missed. The status item is both
    // the watcher's parent and the context here, so if it is destroyed first, the callback goes
    // with it.
    connect(stored, &QFutureWatcher<QString>::finished, m_statusItem.get(), [this, stored] {
        stored->deleteLater();
        const QString failure = stored->result();
        // An empty string means success. On failure the icon simply keeps the pictures it was
        // shown with.
        if (!failure.isEmpty()) {
            Log::warning(lcShell(), logType, QStringLiteral("tray icon pictures not stored: %1").arg(failure));
            return;
        }
        if (m_statusItem)
            m_statusItem->setIcon(StatusItemIcon::named());
    });
    // Only store runs on the worker thread: its arguments, the folder and the encoded pictures,
    // are evaluated here on the calling thread before the task starts.
    stored->setFuture(QtConcurrent::run(&StatusItemIcon::store, StatusItemIcon::themeFolder(), StatusItemIcon::encoded()));
}

QIcon AppDelegate::statusItemIcon()
{
    return StatusItemIcon::pictures();
}

void AppDelegate::showDockOrLogin()
{
    // The wallpapers are up already; the dock or the sign-in card waits for the stored sign-in.
    AuthManager& auth = m_deps.auth();
    // While the restore is under way, the method connects itself to its end and returns; the
    // second run then decides. The single-shot connection keeps a later restoreFinished from
    // bringing up the dock or the card again.
    if (auth.isRestoring()) {
        connect(&auth, &AuthManager::restoreFinished, this, &AppDelegate::showDockOrLogin, Qt::SingleShotConnection);
        return;
    }
    if (auth.isSignedIn())
        m_dockController->show();
    else
        m_modalPresenter->present(HomeModal::login);
}

void AppDelegate::scheduleUpdateChecks()
{
    // The notice check runs once per launch, here; the repeating timer below covers updates alone.
    QTimer::singleShot(m_deps.firstUpdateCheckDelay, this, [] {
        UpdateChecker::shared().checkForUpdates(true);
        NoticeChecker::shared().check();
    });
    m_updateCheckTimer = std::make_unique<QTimer>();
    m_updateCheckTimer->setInterval(m_deps.updateCheckInterval);
    connect(m_updateCheckTimer.get(), &QTimer::timeout, this, [] { UpdateChecker::shared().checkForUpdates(true); });
    // The interval counts from now, not from the first check: with a first delay of 10 seconds and
    // an interval of one hour, the second check falls one hour after this line.
    m_updateCheckTimer->start();
}

void AppDelegate::applicationWillTerminate()
{
    // Nothing waits for network work still under way: unfinished uploads are abandoned. Only
    // analytics get a short bounded try before what is left is stored for the next launch.
    ScreenCaptureObserver::shared().flushOnTerminate();
    // Flushed before the engine stops, because the tracker is fed by a source that follows the
    // engine and belongs to it.
    PlaytimeTracker::shared().flushOnQuit();
    if (m_engine)
        m_engine->stop();
    if (m_catalog)
        m_catalog->stopListening();
    // Destroying the timer ends the repeated update checks for the rest of the shutdown.
    m_updateCheckTimer.reset();
    // Iterating the const view keeps the Qt container from detaching, which would copy it for
    // nothing.
    for (const QMetaObject::Connection& observer : std::as_const(m_notificationObservers))
        disconnect(observer);
    m_notificationObservers.clear();
    // Last, so the events of the shutdown itself are delivered or stored too.
    if (m_deps.analytics)
        m_deps.analytics->flushOnQuit();
}

void AppDelegate::clearFreezeForExplicitPlayback()
{
    // Does nothing until createServices has made the engine.
    if (m_engine)
        m_engine->clearFreezeForExplicitPlayback();
}

#include "moc_AppDelegate.cpp"
