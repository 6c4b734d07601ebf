/*
 * Copies what the dock's services hold into one plain inputs value, and ties their change signals
 * to the tile list. In both methods a null service is skipped, so its part of the inputs keeps its
 * default and nothing is connected for it. watch() uses one callback that carries no word of what
 * changed, so the list learns only that its inputs are out of date.
 */
#include "dock/DockTileSources.h"

#include "catalog/CacheManager.h"
#include "catalog/LoopCatalog.h"
#include "catalog/UserVideoLibrary.h"
#include "dock/DockTileList.h"
#include "editor/EditPlaybackState.h"
#include "editor/EditStillStore.h"
#include "editor/LoopEditLibrary.h"
#include "engine/WallpaperEngine.h"
#include "playlists/PlaylistLibrary.h"

DockTileInputs DockTileSources::gather() const
{
    DockTileInputs inputs;
    if (catalog) {
        inputs.loops = catalog->loops();
        inputs.freeLoops = catalog->freeLoops();
        inputs.loopsBySeason = catalog->loopsBySeason();
    }
    if (cache) {
        // Only the manifest's keys are taken: having an entry is what counts a loop as cached
        // here, whatever the entry says.
        const auto& entries = cache->manifest().entries;
        for (auto entry = entries.cbegin(); entry != entries.cend(); ++entry)
            inputs.cachedLoopIds.insert(entry.key());
    }
    if (videos)
        inputs.videos = videos->videos();
    if (edits)
        inputs.edits = edits->edits();
    if (playlists) {
        inputs.playlists = playlists->playlists();
        inputs.activePlaylistId = playlists->activePlaylistId();
    }
    if (engine) {
        for (const DisplayInfo& display : engine->connectedDisplays())
            inputs.connectedDisplays.append(display.id);
        inputs.loopIdsPerDisplay = engine->loopIdsPerDisplay();
    }
    inputs.storedAssignment = storedAssignment;
    if (editPlayback)
        inputs.editIdsPerDisplay = editPlayback->editIdsPerDisplay();
    if (stills) {
        // The lookup may be called after the store is gone, so it holds the store weakly and then
        // answers none; a raw pointer would dangle.
        QPointer<EditStillStore> store(stills);
        inputs.stillOf = [store](const QString& editId) { return store ? store->url(editId) : std::nullopt; };
    }
    return inputs;
}

// Call it once per list: connections to a lambda are not merged, so a second call would notify the
// list twice for each change.
void DockTileSources::watch(DockTileList& list) const
{
    // The list is captured by reference, which holds because it is also the context object of each
    // connection: Qt drops them when the list is destroyed.
    const auto changed = [&list] { list.inputsChanged(); };
    if (catalog) {
        QObject::connect(catalog, &LoopCatalog::loopsChanged, &list, changed);
        QObject::connect(catalog, &LoopCatalog::freeLoopsChanged, &list, changed);
        QObject::connect(catalog, &LoopCatalog::loopsBySeasonChanged, &list, changed);
    }
    if (cache)
        QObject::connect(cache, &CacheManager::cacheChanged, &list, changed);
    if (videos)
        QObject::connect(videos, &UserVideoLibrary::videosChanged, &list, changed);
    if (edits)
        QObject::connect(edits, &LoopEditLibrary::editsChanged, &list, changed);
    if (stills)
        QObject::connect(stills, &EditStillStore::availableChanged, &list, changed);
    if (playlists) {
        QObject::connect(playlists, &PlaylistLibrary::playlistsChanged, &list, changed);
        QObject::connect(playlists, &PlaylistLibrary::activePlaylistIdChanged, &list, changed);
    }
    if (engine) {
        QObject::connect(engine, &WallpaperEngine::connectedDisplaysChanged, &list, changed);
        QObject::connect(engine, &WallpaperEngine::loopIdsPerDisplayChanged, &list, changed);
    }
    if (editPlayback)
        QObject::connect(editPlayback, &EditPlaybackState::editIdsPerDisplayChanged, &list, changed);
    // The signals report later changes only, so this call announces the values the services
    // already hold.
    list.inputsChanged();
}
