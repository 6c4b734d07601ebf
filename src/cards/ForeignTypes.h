#pragma once

#include "catalog/CacheManager.h"
#include "editor/EditStillStore.h"
#include "engine/WallpaperEngine.h"
#include "platform/media/PreviewLayerView.h"
#include "playlists/PlaylistLibrary.h"

#include <QtQml/qqmlregistration.h>

// Types of the areas below that this module's types derive from or take, described to QML and its
// tooling without names of their own: the preview players are items, the card's models take the
// engine, the cache, the playlists and the versions' stills.
struct ForeignPreviewLayerView
{
    Q_GADGET
    QML_FOREIGN(PreviewLayerView)
    QML_ANONYMOUS
};

struct ForeignWallpaperEngine
{
    Q_GADGET
    QML_FOREIGN(WallpaperEngine)
    QML_ANONYMOUS
};

struct ForeignCacheManager
{
    Q_GADGET
    QML_FOREIGN(CacheManager)
    QML_ANONYMOUS
};

struct ForeignPlaylistLibrary
{
    Q_GADGET
    QML_FOREIGN(PlaylistLibrary)
    QML_ANONYMOUS
};

struct ForeignEditStillStore
{
    Q_GADGET
    QML_FOREIGN(EditStillStore)
    QML_ANONYMOUS
};
