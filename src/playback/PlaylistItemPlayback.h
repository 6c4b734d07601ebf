#pragma once

#include "catalog/Loop.h"
#include "editor/LoopEdit.h"
#include "playlists/PlaylistItem.h"
#include "playback/LoopFetch.h"

#include <QMap>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <optional>

class CacheManager;
class EditPlaybackState;
class UserDefaults;
class UserVideoLibrary;
class WallpaperEngine;

// Turns a playlist item into a playable local file (fetching a catalog loop into the download cache
// when needed) and plays it on every display that is not frozen, without writing any display
// assignment or play session: the stored choices stay those of the user's last explicit play.
// Every failure answers false or nothing, silently; what follows is the rotation's decision.
// Main thread.
namespace PlaylistItemPlayback {

struct Resolved
{
    QUrl url;
    std::optional<QString> loopId;
    std::optional<QString> editId;
};

struct Dependencies
{
    QPointer<WallpaperEngine> engine;
    // The catalog loop with that id; absent: no catalog.
    std::function<std::optional<Loop>(const QString& loopId)> loopById;
    CacheManager* cache = nullptr;
    // The variant of a paid loop for the connected displays.
    LoopFetch::VariantChooser variantFor;
    // Holds the 30 fps cap switch.
    UserDefaults* defaults = nullptr;
    QPointer<UserVideoLibrary> userVideos;
    // The saved versions and the account they belong to (none while nobody is signed in).
    std::function<QList<LoopEdit>()> edits;
    std::function<std::optional<QString>()> editsAccount;
    // The stored file of a saved version; throws when there is none.
    std::function<QUrl(const QString& editId)> editFile;
    EditPlaybackState* editPlayback = nullptr;
};

// The file, loop id and version id of the item, or nothing when it cannot play now.
QCoro::Task<std::optional<Resolved>> resolve(Dependencies deps, PlaylistItem item);

// Resolves the item, asks `stillValid` once, then plays it on every display that is not frozen,
// crossfading when asked; a saved version is marked as shown on every connected display.
QCoro::Task<bool> play(Dependencies deps, PlaylistItem item, bool crossfade, std::function<bool()> stillValid);

} // namespace PlaylistItemPlayback
