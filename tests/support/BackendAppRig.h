#pragma once

#include "catalog/LoopCatalog.h"
#include "dock/DockController.h"
#include "editor/EditPlaybackState.h"
#include "engine/WallpaperEngine.h"
#include "playback/PlaybackCoordinator.h"
#include "playlists/PlaylistLibrary.h"
#include "shell/AppDelegate.h"
#include "support/AppDelegateTestAccess.h"
#include "support/CacheFixture.h"
#include "support/EngineRig.h"
#include "support/FakeRotationTimers.h"
#include "support/LocalBackendUser.h"

#include <QtTest>
#include <algorithm>
#include <functional>
#include <memory>

// What a test changes in the rig's services. (The hooks in these set-ups are braced so that a
// designated initializer may leave them out without a warning.)
struct BackendServicesSetUp
{
    // Tests of see-through panels need a compositing manager; the others run on any desktop.
    EngineRig::Compositor compositor = EngineRig::Compositor::any;
    // Makes the download cache from the fixture, whose links already go through the user: a test
    // that lays stored files out first watches the cache start over them here. Unset: a plain one.
    std::function<std::unique_ptr<CacheManager>(CacheFixture&)> makeCache{};
};

// What a test changes in the application the rig puts together over its services.
struct BackendApplicationSetUp
{
    // The playlists' dependencies: a player and a draw, for a test that plays a playlist.
    std::function<void(PlaylistLibrary::Dependencies&)> playlists{};
    // The delegate's: the editor window's library and alerts, for a test that opens it.
    std::function<void(AppDelegate::Dependencies&)> delegate{};
    // The engine's: the desktop's surface, for a test that reads it off the screen.
    std::function<void(WallpaperEngine::Dependencies&)> engine{};
    // Whether the delegate follows the engine's notifications as launch wires it; tests that only
    // look at panels run without.
    bool observeNotifications = true;
};

// What a test changes in a dock made over the rig's application.
struct BackendDockSetUp
{
    // The user's imported videos (the "Add Your Own" tile and theirs); none when null.
    UserVideoLibrary* videos = nullptr;
    // Starts from what the delegate gives its own dock (the editor opener, its tiles and play paths)
    // instead of production's defaults, which read the shared cache and playlists.
    bool asTheDelegateWiresIt = false;
    // The tiles read the rig's cache, edit playback and playlists and play through the delegate,
    // as the application's dock does.
    bool tilesOfTheApplication = false;
    // Anything else; applied last.
    std::function<void(DockController::Dependencies&)> change{};
};

// The application's services over the local backend (scripts/peers start) on the Xvfb monitors of
// an engine rig, put together as the end-to-end tests need them, in two steps so that a test can
// check or add what it needs in between (the dock's edge, the catalog's loops, an edit library):
// startServices signs a user up and starts the download cache fetching through that user's links
// and the catalog listening to the backend; startApplication adds the playlists and an AppDelegate
// with a real engine. The dock and coordinators a test makes from it are the test's to own.
struct BackendAppRig
{
    std::unique_ptr<EngineRig> rig;
    LocalBackendUser user;
    CacheFixture cacheFixture;
    std::unique_ptr<CacheManager> cache;
    std::unique_ptr<DocumentStore> store;
    std::unique_ptr<LoopCatalog> catalog;
    EditPlaybackState editPlayback;
    FakeRotationTimers timers;
    std::unique_ptr<PlaylistLibrary> playlists;
    // Declared last, so it goes first: players still fading go with the engine, before the services
    // they were made from.
    std::unique_ptr<AppDelegate> delegate;

    // Prepares the desktop, signs `userName` up, makes the rig, the cache and the catalog, and waits
    // for the catalog's first listing. What went wrong, or empty.
    QString startServices(const QString& userName, const BackendServicesSetUp& setUp = {})
    {
        const QString problem = EngineRig::prepareDesktop(setUp.compositor);
        if (!problem.isEmpty())
            return problem;
        user = LocalBackendUser::signUp(userName);
        if (user.idToken.isEmpty())
            return QStringLiteral("The local backend does not answer: run scripts/peers start");

        rig = std::make_unique<EngineRig>();
        cacheFixture.asyncLinks = [this](QString loopId, std::optional<QString> variant) {
            return user.downloadLink(cacheFixture.http, loopId, variant);
        };
        cache = setUp.makeCache ? setUp.makeCache(cacheFixture) : cacheFixture.make();
        if (!cache)
            return QStringLiteral("no download cache was made");
        store = std::make_unique<DocumentStore>(LocalBackendUser::documentStoreConfiguration(), cacheFixture.http);
        catalog = std::make_unique<LoopCatalog>(*store, *cache);
        catalog->startListening();
        if (!QTest::qWaitFor([this] { return catalog->hasDeliveredSnapshot(); }, EngineRig::deadline))
            return QStringLiteral("the catalog delivered no loops");
        return {};
    }

    // After startServices: the frozen-display store, the playlists, and the delegate with an engine
    // of its own on the rig's displays, as launch would make them.
    void startApplication(const BackendApplicationSetUp& setUp = {})
    {
        rig->storeFrozenDisplays();
        PlaylistLibrary::Dependencies playlistDeps;
        playlistDeps.defaults = rig->defaults.get();
        playlistDeps.makeTimer = timers.factory();
        if (setUp.playlists)
            setUp.playlists(playlistDeps);
        playlists = std::make_unique<PlaylistLibrary>(playlistDeps);

        AppDelegate::Dependencies deps;
        deps.screens = rig->screens.get();
        deps.defaults = rig->defaults.get();
        deps.assignments = rig->assignments.get();
        deps.cache = [this]() -> CacheManager& { return *cache; };
        deps.editPlayback = &editPlayback;
        deps.frozenStore = rig->frozen.get();
        deps.playlists = playlists.get();
        if (setUp.delegate)
            setUp.delegate(deps);
        delegate = std::make_unique<AppDelegate>(deps);
        WallpaperEngine::Dependencies engineDeps = rig->dependencies();
        if (setUp.engine)
            setUp.engine(engineDeps);
        AppDelegateTestAccess::adopt(*delegate, EngineRig::newEngine(engineDeps), catalog.get());
        if (setUp.observeNotifications)
            AppDelegateTestAccess::observeWallpaperNotifications(*delegate);
    }

    WallpaperEngine& engine() const { return *delegate->engine(); }

    // A coordinator on the rig's cache and displays that plays through `paths`, the delegate's by
    // default: what the dock's cards set wallpapers with.
    std::unique_ptr<PlaybackCoordinator> newCoordinator(std::function<PlayPaths*()> paths = {})
    {
        if (!paths)
            paths = [this]() -> PlayPaths* { return delegate.get(); };
        return std::make_unique<PlaybackCoordinator>(
            PlaybackCoordinator::Dependencies{cache.get(), rig->screens.get(), rig->defaults.get(), std::move(paths),
                                              [this](const QString& loopId) {
                                                  const std::optional<Loop> loop = catalog->loop(loopId);
                                                  return loop ? loop->title : QString();
                                              }});
    }

    // The real dock over the delegate's engine and the catalog, on the rig's displays and settings,
    // its cards setting wallpapers through newCoordinator().
    std::unique_ptr<DockController> newDock(const BackendDockSetUp& setUp = {})
    {
        DockController::Dependencies deps = setUp.asTheDelegateWiresIt
                                                ? AppDelegateTestAccess::dockDependencies(*delegate)
                                                : DockController::productionDependencies(engine(), *catalog, setUp.videos);
        deps.screens = rig->screens.get();
        deps.defaults = rig->defaults.get();
        deps.makeCoordinator = [this] { return newCoordinator(); };
        if (setUp.tilesOfTheApplication) {
            deps.tileSources.cache = cache.get();
            deps.tileSources.editPlayback = &editPlayback;
            deps.tileSources.playlists = playlists.get();
            deps.playPaths = [this]() -> PlayPaths* { return delegate.get(); };
        }
        if (setUp.change)
            setUp.change(deps);
        return std::make_unique<DockController>(engine(), *catalog, setUp.videos, std::move(deps));
    }

    // The ids of the RandR monitors with those names, in order of id: what displaysShowing answers.
    QList<quint32> displaysNamed(const QStringList& names) const
    {
        QList<quint32> ids;
        for (const QString& name : names)
            ids.append(rig->displayNamed(name));
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    // The displays whose player plays the loop, in order of id.
    QList<quint32> displaysShowing(const QString& loopId) const
    {
        QList<quint32> shown;
        for (auto entry = engine().loopIdsPerDisplay().cbegin(); entry != engine().loopIdsPerDisplay().cend(); ++entry) {
            if (entry.value() == loopId)
                shown.append(entry.key());
        }
        std::sort(shown.begin(), shown.end());
        return shown;
    }
};
