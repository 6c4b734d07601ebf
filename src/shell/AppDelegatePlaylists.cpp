// Playlist items on the displays: the rotation's play path.
#include "shell/AppDelegate.h"

#include "catalog/CacheManager.h"
#include "catalog/LoopCatalog.h"
#include "catalog/UserVideoLibrary.h"
#include "editor/EditPlaybackState.h"
#include "editor/EditStore.h"
#include "editor/LoopEditLibrary.h"
#include "engine/DisplayVariant.h"
#include "engine/WallpaperEngine.h"
#include "platform/display/X11ScreenSource.h"

// Gathers what PlaylistItemPlayback needs, afresh for each item. The pointers are borrowed, and
// injected dependencies go before the shared instances.
PlaylistItemPlayback::Dependencies AppDelegate::playlistItemPlayback() const
{
    PlaylistItemPlayback::Dependencies deps;
    deps.engine = m_engine.get();
    // Held weakly, since an item may still be waiting when the catalog goes; the lookup then finds
    // no loop.
    if (LoopCatalog* catalog = m_catalog)
        deps.loopById = [catalog = QPointer<LoopCatalog>(catalog)](const QString& loopId) {
            return catalog ? catalog->loop(loopId) : std::nullopt;
        };
    deps.cache = &cache();
    ScreenSource* screens = m_deps.screens ? m_deps.screens : &X11ScreenSource::shared();
    // The screen source is captured as a plain pointer, so it has to outlive any use of this
    // function.
    deps.variantFor = [screens](const QMap<QString, QString>& videoUrls, bool capTo30) {
        return DisplayVariant::bestForConnectedDisplays(videoUrls, capTo30, *screens);
    };
    deps.defaults = m_deps.defaults;
    deps.userVideos = m_userVideoLibrary.get();
    deps.edits = [] { return LoopEditLibrary::shared().edits(); };
    deps.editsAccount = m_deps.editsAccount ? m_deps.editsAccount : [] { return LoopEditLibrary::shared().uid(); };
    deps.editFile = m_deps.editFile ? m_deps.editFile
                                    : [](const QString& editId) { return EditStore::shared().playbackURL(editId); };
    deps.editPlayback = &editPlayback();
    return deps;
}

// The item and the check are taken by value: the coroutine keeps its own copies across the await,
// after the caller's arguments are gone.
QCoro::Task<bool> AppDelegate::playPlaylistItem(PlaylistItem item, bool crossfade, std::function<bool()> stillValid)
{
    QCoro::Task<bool> playing = PlaylistItemPlayback::play(playlistItemPlayback(), item, crossfade, std::move(stillValid));
    co_return co_await std::move(playing);
}

// Finds the item's file without playing it. replayAfterUnfreeze uses this to test the display's
// generation between the wait and the play.
QCoro::Task<std::optional<PlaylistItemPlayback::Resolved>> AppDelegate::resolvePlaylistItemURL(PlaylistItem item)
{
    QCoro::Task<std::optional<PlaylistItemPlayback::Resolved>> resolving =
        PlaylistItemPlayback::resolve(playlistItemPlayback(), item);
    co_return co_await std::move(resolving);
}
