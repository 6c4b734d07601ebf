#pragma once

#include "catalog/LoopCatalog.h"
#include "editor/EditPlaybackState.h"
#include "engine/WallpaperEngine.h"
#include "playlists/PlaylistLibrary.h"
#include "shell/AppDelegate.h"
#include "support/AppDelegateTestAccess.h"
#include "support/CacheFixture.h"
#include "support/EngineRig.h"
#include "support/FakeRotationTimers.h"
#include "support/LocalBackendUser.h"

#include <QtTest>
#include <functional>
#include <memory>

// The application's services over the local backend (scripts/peers start) on the Xvfb monitors of
// an engine rig: a signed-up user, a download cache that fetches through that user's links, the
// catalog listening to the backend, and an AppDelegate with a real engine.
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

    using EngineSetUp = std::function<void(WallpaperEngine::Dependencies&)>;

    // Prepares the desktop, signs `userName` up and starts every service; `setUp` may change the
    // engine's dependencies. What went wrong, or empty.
    QString start(const QString& userName, const EngineSetUp& setUp = {})
    {
        const QString problem = EngineRig::prepareDesktop();
        if (!problem.isEmpty())
            return problem;
        user = LocalBackendUser::signUp(userName);
        if (user.idToken.isEmpty())
            return QStringLiteral("The local backend does not answer: run scripts/peers start");

        rig = std::make_unique<EngineRig>();
        rig->storeFrozenDisplays();
        cacheFixture.asyncLinks = [this](QString loopId, std::optional<QString> variant) {
            return user.downloadLink(cacheFixture.http, loopId, variant);
        };
        cache = cacheFixture.make();
        store = std::make_unique<DocumentStore>(LocalBackendUser::documentStoreConfiguration(), cacheFixture.http);
        catalog = std::make_unique<LoopCatalog>(*store, *cache);
        catalog->startListening();
        if (!QTest::qWaitFor([this] { return catalog->hasDeliveredSnapshot(); }, EngineRig::deadline))
            return QStringLiteral("the catalog delivered no loops");

        PlaylistLibrary::Dependencies playlistDeps;
        playlistDeps.defaults = rig->defaults.get();
        playlistDeps.makeTimer = timers.factory();
        playlists = std::make_unique<PlaylistLibrary>(playlistDeps);

        AppDelegate::Dependencies deps;
        deps.screens = rig->screens.get();
        deps.defaults = rig->defaults.get();
        deps.assignments = rig->assignments.get();
        deps.cache = [this]() -> CacheManager& { return *cache; };
        deps.editPlayback = &editPlayback;
        deps.frozenStore = rig->frozen.get();
        deps.playlists = playlists.get();
        delegate = std::make_unique<AppDelegate>(deps);
        WallpaperEngine::Dependencies engineDeps = rig->dependencies();
        if (setUp)
            setUp(engineDeps);
        AppDelegateTestAccess::adopt(*delegate, EngineRig::newEngine(engineDeps), catalog.get());
        AppDelegateTestAccess::observeWallpaperNotifications(*delegate);
        return {};
    }

    WallpaperEngine& engine() const { return *delegate->engine(); }
};
