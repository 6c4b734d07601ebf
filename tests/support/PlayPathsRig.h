#pragma once

#include "editor/EditPlaybackState.h"
#include "engine/FrozenDisplayStore.h"
#include "engine/WallpaperEngine.h"
#include "playlists/PlaylistLibrary.h"
#include "shell/AppDelegate.h"
#include "support/AppDelegateTestAccess.h"
#include "support/AwaitTask.h"
#include "support/CatalogStub.h"
#include "support/EngineFixture.h"
#include "support/FakeRotationTimers.h"
#include "support/StubHttpServer.h"

#include <QDir>
#include <QImage>
#include <QtTest>

// A delegate over a real engine with fake players on fake displays, a stub catalog whose download
// links point at a loopback file server, and its own playlists, edit-playback state and manual
// freezes; the cloud calls it makes are recorded. Display 1 is the main display.
struct PlayPathsRig
{
    EngineFixture engine;
    CatalogStub catalog;
    StubHttpServer files;
    EditPlaybackState editPlayback;
    FakeRotationTimers timers;
    std::unique_ptr<FrozenDisplayStore> frozen;
    std::unique_ptr<PlaylistLibrary> playlists;
    QStringList recordedPlays;
    // The saved-version library's account and the stored files of saved versions.
    std::optional<QString> editsAccount = QStringLiteral("user-1");
    QHash<QString, QUrl> editFiles;
    std::unique_ptr<AppDelegate> delegate;

    // Three displays 1 (1920x1080), 2 (2560x1440) and 3 (1920x1080) side by side.
    static QList<ScreenDescriptor> threeDisplays()
    {
        return {FakeScreenSource::display(1, QRect(0, 0, 1920, 1080)), FakeScreenSource::display(2, QRect(1920, 0, 2560, 1440)),
                FakeScreenSource::display(3, QRect(4480, 0, 1920, 1080))};
    }

    // The catalog's loops; none: the catalog has not delivered its first result.
    // `adjust` changes the delegate's dependencies before it is made.
    using AdjustDelegate = std::function<void(AppDelegate::Dependencies&)>;

    explicit PlayPathsRig(const std::optional<QList<CatalogStub::Entry>>& loops, QList<ScreenDescriptor> screens = threeDisplays(),
                          const AdjustDelegate& adjust = {})
        : PlayPathsRig(
              [&loops](CatalogStub& stub) {
                  if (loops)
                      stub.load(*loops);
                  else
                      stub.idle();
              },
              std::move(screens), adjust)
    {
    }

    // A catalog that `setUp` makes over the stub's cache (another document database, say).
    PlayPathsRig(const std::function<void(CatalogStub&)>& setUp, QList<ScreenDescriptor> screens, const AdjustDelegate& adjust = {})
    {
        engine.screens->setScreens(screens, 1);
        setUp(catalog);
        catalog.cacheFixture.links = [this](const QString& loopId, const std::optional<QString>& variant) {
            return QUrl(files.baseUrl() + loopId + QLatin1Char('/') + variant.value_or(QStringLiteral("default")) + ".mp4");
        };
        frozen = std::make_unique<FrozenDisplayStore>(*engine.defaults, DisplayAssignments::resolverFor(*engine.screens));

        PlaylistLibrary::Dependencies playlistDeps;
        playlistDeps.defaults = engine.defaults.get();
        playlistDeps.player = [this]() -> PlaylistItemPlayer* { return delegate.get(); };
        playlistDeps.makeTimer = timers.factory();
        playlistDeps.draw = [](qint64) { return 0; };
        playlists = std::make_unique<PlaylistLibrary>(playlistDeps);

        AppDelegate::Dependencies deps;
        deps.screens = engine.screens.get();
        deps.defaults = engine.defaults.get();
        deps.assignments = engine.assignments.get();
        deps.recordLoopPlay = [this](const QString& loopId) { recordedPlays << loopId; };
        deps.cache = [this]() -> CacheManager& { return *catalog.cache; };
        deps.editPlayback = &editPlayback;
        deps.frozenStore = frozen.get();
        deps.playlists = playlists.get();
        deps.editsAccount = [this] { return editsAccount; };
        deps.editFile = [this](const QString& editId) {
            if (!editFiles.contains(editId))
                throw Error(QStringLiteral("no stored file"));
            return editFiles.value(editId);
        };
        if (adjust)
            adjust(deps);
        delegate = std::make_unique<AppDelegate>(deps);
        WallpaperEngine::Dependencies engineDeps = engine.dependencies();
        engineDeps.frozenStore = frozen.get();
        AppDelegateTestAccess::adopt(*delegate, std::make_unique<WallpaperEngine>(engineDeps), catalog.catalog.get());
        AppDelegateTestAccess::observeWallpaperNotifications(*delegate);
    }

    ~PlayPathsRig()
    {
        // The delegate goes before the playlists that point at it.
        delegate.reset();
    }

    // The delegate's play paths, as the coordinator and the dock reach them; null once it is gone.
    PlayPaths* playPaths() { return delegate ? &delegate->playPaths() : nullptr; }
    WallpaperEngine& eng() { return *delegate->engine(); }
    CacheManager& cache() { return *catalog.cache; }

    static QUrl file(const QString& name) { return QUrl::fromLocalFile(QStringLiteral("/videos/") + name); }

    // The loop in the cache in that variant, fetched through the file server.
    // Stores a hero still for the loop, so that freezing a display showing it always has a picture
    // (the fake players have no frames to grab) and the freeze holds.
    void storeHeroStill(const QString& loopId)
    {
        QVERIFY(QDir().mkpath(engine.heroStillsDirectory()));
        QImage still(32, 18, QImage::Format_RGB32);
        still.fill(QColor(40, 90, 160));
        QVERIFY(still.save(QDir(engine.heroStillsDirectory()).filePath(loopId + QStringLiteral(".img")), "PNG"));
    }

    void cacheLoop(const QString& loopId, const std::optional<QString>& variant = std::nullopt)
    {
        files.enqueue(200, "video of " + loopId.toUtf8());
        awaitTask(cache().download(loopId, loopId + ".mp4", 1, std::nullopt, variant));
        QVERIFY(cache().isCached(loopId));
    }

    // The file the display's player plays; empty without a player.
    QString playing(quint32 displayID) const { return delegate->engine()->urlPerDisplay().value(displayID).toLocalFile(); }
    QString loopOn(quint32 displayID) const { return delegate->engine()->loopIdsPerDisplay().value(displayID); }

    std::optional<DisplayAssignments::Assignment> stored(quint32 displayID) const
    {
        return engine.assignments->assignment(FakeScreenSource::display(displayID, {}).uuid);
    }

    // A playlist of the items, made the rotating one by the user.
    void activatePlaylist(const QList<PlaylistItem>& items)
    {
        Playlist playlist;
        playlist.id = QStringLiteral("P1");
        playlist.name = QStringLiteral("Mix");
        playlist.items = items;
        playlists->upsert(playlist);
        playlists->activate(playlist.id, true);
    }
};
