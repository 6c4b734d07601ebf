#pragma once

#include "dock/DockTileInputs.h"

#include <QPointer>

#include <functional>

class CacheManager;
class DockTileList;
class EditPlaybackState;
class EditStillStore;
class LoopCatalog;
class LoopEditLibrary;
class PlaylistLibrary;
class UserVideoLibrary;
class WallpaperEngine;

// The services the dock's tiles are made of. Missing ones add nothing. Not owned.
struct DockTileSources
{
    LoopCatalog* catalog = nullptr;
    CacheManager* cache = nullptr;
    UserVideoLibrary* videos = nullptr;
    LoopEditLibrary* edits = nullptr;
    EditStillStore* stills = nullptr;
    PlaylistLibrary* playlists = nullptr;
    WallpaperEngine* engine = nullptr;
    EditPlaybackState* editPlayback = nullptr;
    // What the play paths stored for a display under its own UUID.
    std::function<std::optional<DisplayAssignments::Assignment>(quint32 displayID)> storedAssignment;

    // The services' current values.
    DockTileInputs gather() const;
    // Tells `list` of every change of the services; the connections end with the list.
    void watch(DockTileList& list) const;
};
