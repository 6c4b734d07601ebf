// Stored content put back on displays without the user asking: the restore at the run's first
// sign-in, the replay of a display whose player a freeze released, and the swap to the download
// variant that fits the connected displays now.
#include "shell/AppDelegate.h"

#include "catalog/CacheManager.h"
#include "catalog/LoopCatalog.h"
#include "editor/EditPlaybackState.h"
#include "editor/EditStore.h"
#include "editor/LoopEditLibrary.h"
#include "engine/DisplayAssignments.h"
#include "engine/WallpaperEngine.h"
#include "platform/core/Log.h"
#include "playlists/PlaylistLibrary.h"

#include <QFileInfo>
#include <QPointer>

#include <cstdio>

namespace {

// The stop reason of a display whose content could not be put back.
const QString replayReleaseReason = QStringLiteral("replay_unavailable");

} // namespace

void AppDelegate::restoreLastLoop()
{
    if (m_engine)
        m_engine->restoreAllDisplays();
    const std::optional<DisplayAssignments::Assignment> stored = storedAssignment(mainDisplayId());
    if (stored && stored->isLoop() && cache().isCached(stored->value)) {
        std::fprintf(stdout, "[AppDelegate] restored loop on primary: %s\n", qPrintable(stored->value));
        std::fflush(stdout);
    }
}

// Every await below is followed by the same test: the delegate still exists and no later request
// has claimed the display. A replay never moves the display's request generation itself.
QCoro::Task<> AppDelegate::replayAfterUnfreeze(quint32 displayID)
{
    if (!m_engine)
        co_return;
    QPointer<AppDelegate> self(this);
    const PlayRequestGenerations::Generation noted = m_playRequests.generation(displayID);

    PlaylistLibrary& library = playlists();
    if (library.activePlaylistId()) {
        if (const std::optional<PlaylistItem> item = library.currentItem()) {
            QCoro::Task<std::optional<PlaylistItemPlayback::Resolved>> resolving = resolvePlaylistItemURL(*item);
            const std::optional<PlaylistItemPlayback::Resolved> resolved = co_await std::move(resolving);
            if (!self || !m_engine || m_playRequests.hasMoved(displayID, noted))
                co_return;
            if (resolved) {
                if (isConnected(displayID)) {
                    m_engine->playTransient(resolved->url, resolved->loopId, displayID, true);
                    EditPlaybackState::EditIdsPerDisplay editIds = editPlayback().editIdsPerDisplay();
                    if (resolved->editId)
                        editIds.insert(displayID, *resolved->editId);
                    else
                        editIds.remove(displayID);
                    editPlayback().setEditIdsPerDisplay(editIds);
                }
                co_return;
            }
        }
    }

    const EditPlaybackState::EditIdsPerDisplay& editIds = editPlayback().editIdsPerDisplay();
    if (const auto shown = editIds.constFind(displayID); shown != editIds.cend()) {
        const QString editId = *shown;
        const std::optional<QString> account =
            m_deps.editsAccount ? m_deps.editsAccount() : LoopEditLibrary::shared().uid();
        if (!account) {
            releaseDisplay(displayID);
            co_return;
        }
        QUrl file;
        try {
            file = m_deps.editFile ? m_deps.editFile(editId) : EditStore::shared().playbackURL(editId);
        } catch (...) {
            releaseDisplay(displayID);
            co_return;
        }
        if (isConnected(displayID))
            m_engine->playTransient(file, std::nullopt, displayID, true);
        else
            releaseDisplay(displayID);
        co_return;
    }

    const std::optional<DisplayAssignments::Assignment> stored = storedAssignment(displayID);
    if (!stored) {
        clearStill(displayID);
        co_return;
    }
    if (stored->isCustom()) {
        if (QFileInfo(stored->value).isFile())
            m_engine->playTransient(QUrl::fromLocalFile(stored->value), std::nullopt, displayID, true);
        else
            clearStill(displayID);
        co_return;
    }
    QCoro::Task<> replaying = replayStoredLoop(displayID, stored->value, noted);
    co_await std::move(replaying);
}

QCoro::Task<> AppDelegate::replayStoredLoop(quint32 displayID, QString loopId, PlayRequestGenerations::Generation noted)
{
    QPointer<AppDelegate> self(this);
    const std::optional<Loop> loop = catalogLoop(loopId);
    // Only a catalog that has delivered its loops can say that one left it; before that an empty
    // list must not cost the user the display's stored choice.
    if (!loop && m_catalog && m_catalog->hasDeliveredSnapshot()) {
        releaseDisplay(displayID);
        co_return;
    }
    if (!loop && !cache().isCached(loopId)) {
        clearStill(displayID);
        co_return;
    }
    QUrl file;
    try {
        if (loop) {
            QCoro::Task<QUrl> fetching = LoopFetch::cachedFile(cache(), *loop, fetchSource(*loop));
            file = co_await std::move(fetching);
        } else {
            QCoro::Task<QUrl> stored = cache().playbackURL(loopId);
            file = co_await std::move(stored);
        }
    } catch (...) {
        file = QUrl();
    }
    // A later request for the display wins; the file stays cached for it.
    if (!self || !m_engine || m_playRequests.hasMoved(displayID, noted))
        co_return;
    if (file.isEmpty())
        clearStill(displayID);
    else if (isConnected(displayID))
        m_engine->playTransient(file, loopId, displayID, true);
}

void AppDelegate::releaseDisplay(quint32 displayID)
{
    clearStill(displayID);
    stopDisplay(displayID, replayReleaseReason);
}

void AppDelegate::clearStill(quint32 displayID)
{
    if (m_engine)
        m_engine->clearStill(displayID);
}

void AppDelegate::refetchVariantsIfNeeded()
{
    if (!m_engine || !m_catalog)
        return;
    const QList<quint32> displays = m_engine->connectedDisplayIDs();
    for (quint32 displayID : displays) {
        if (m_engine->frozenDisplays().contains(displayID))
            continue;
        const std::optional<DisplayAssignments::Assignment> stored = storedAssignment(displayID);
        if (!stored || !stored->isLoop())
            continue;
        const auto playing = m_engine->loopIdsPerDisplay().constFind(displayID);
        if (playing == m_engine->loopIdsPerDisplay().cend() || *playing != stored->value)
            continue;
        if (editPlayback().editIdsPerDisplay().contains(displayID))
            continue;
        const std::optional<Loop> loop = catalogLoop(stored->value);
        if (!loop || playlists().activePlaylistId())
            continue;
        const LoopFetch::Source source = fetchSource(*loop);
        if (cache().needsDownload(loop->id, source.variant))
            refreshVariant(displayID, *loop, source);
    }
}

QCoro::Task<> AppDelegate::refreshVariant(quint32 displayID, Loop loop, LoopFetch::Source source)
{
    QPointer<AppDelegate> self(this);
    QCoro::Task<LoopFetch::Outcome> fetching = LoopFetch::fetch(cache(), loop, source);
    const LoopFetch::Outcome fetched = co_await std::move(fetching);
    if (!self)
        co_return;
    if (fetched.failure) {
        Log::warning(lcShell(), logType,
                     QStringLiteral("cap change: refetch failed for %1: %2").arg(loop.id, *fetched.failure));
        co_return;
    }
    // Swapped only where the display still shows that loop; otherwise the file just stays cached.
    if (!m_engine || !isConnected(displayID) || m_engine->frozenDisplays().contains(displayID)
        || m_engine->loopIdsPerDisplay().value(displayID) != loop.id)
        co_return;
    m_engine->playTransient(fetched.file, loop.id, displayID, true);
    Log::info(lcShell(), logType,
              QStringLiteral("cap change: swapped %1 on display %2 to %3")
                  .arg(loop.id)
                  .arg(displayID)
                  .arg(source.variant.value_or(QStringLiteral("master"))));
}
