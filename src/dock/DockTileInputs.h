#pragma once

#include "catalog/Loop.h"
#include "catalog/LoopCatalog.h"
#include "catalog/UserVideo.h"
#include "editor/LoopEdit.h"
#include "engine/DisplayAssignments.h"
#include "playlists/Playlist.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// What the tile list reads from the services besides the dock's own selection and state, taken
// afresh for every computation.
struct DockTileInputs
{
    QList<Loop> loops;
    QList<Loop> freeLoops;
    QList<LoopCatalog::SeasonGroup> loopsBySeason;
    // Loops the download cache's manifest lists.
    QSet<QString> cachedLoopIds;
    QList<UserVideo> videos;
    QList<LoopEdit> edits;
    QList<Playlist> playlists;
    std::optional<QString> activePlaylistId;
    QList<quint32> connectedDisplays;
    QHash<quint32, QString> loopIdsPerDisplay;
    // What is stored for a display under its own UUID; none without a UUID or an entry.
    std::function<std::optional<DisplayAssignments::Assignment>(quint32 displayID)> storedAssignment;
    QHash<quint32, QString> editIdsPerDisplay;
    // The still of a saved version, when there is one.
    std::function<std::optional<QUrl>(const QString& editId)> stillOf;
};
