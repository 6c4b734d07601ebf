#include "engine/WallpaperEngine.h"

#include "engine/DisplayAssignments.h"
#include "engine/FrozenDisplayStore.h"
#include "engine/WallpaperWindow.h"
#include "platform/core/Log.h"
#include "platform/core/UserDefaults.h"
#include "platform/media/LoopPlayer.h"
#include "platform/media/PlayerLayer.h"

// Putting a file on a display and taking it off again.

void WallpaperEngine::playOnAll(const QUrl& fileURL, const std::optional<QString>& loopId)
{
    const QList<quint32> displays = connectedDisplayIDs();
    for (quint32 displayID : displays) {
        startPlaybackInternal(fileURL, loopId, displayID, false);
        noteStoredChoice(displayID, true);
    }
    m_deps.assignments->setForAll(DisplayAssignments::Assignment::forPlayback(fileURL, loopId), displays);
}

void WallpaperEngine::play(const QUrl& fileURL, const std::optional<QString>& loopId, quint32 displayID)
{
    startPlaybackInternal(fileURL, loopId, displayID, false);
    noteStoredChoice(displayID, false);
    m_deps.assignments->set(DisplayAssignments::Assignment::forPlayback(fileURL, loopId), displayID);
}

void WallpaperEngine::playOnAllTransient(const QUrl& fileURL, const std::optional<QString>& loopId, bool crossfade)
{
    for (quint32 displayID : connectedDisplayIDs()) {
        if (!m_frozenDisplays.contains(displayID))
            startPlaybackInternal(fileURL, loopId, displayID, crossfade);
    }
}

void WallpaperEngine::playTransient(const QUrl& fileURL, const std::optional<QString>& loopId, quint32 displayID,
                                    bool crossfade)
{
    startPlaybackInternal(fileURL, loopId, displayID, crossfade);
}

void WallpaperEngine::stop(quint32 displayID)
{
    teardownPlayback(displayID);
    reconcilePlayback();
}

void WallpaperEngine::stop()
{
    const QList<quint32> displays = m_windows.keys();
    for (quint32 displayID : displays)
        teardownPlayback(displayID);
    m_playbackActivity = false;
    reconcilePlayback();
}

QHash<quint32, std::optional<QString>> WallpaperEngine::liveContentPerDisplay() const
{
    QHash<quint32, std::optional<QString>> live;
    if (!m_systemPauseReasons.isEmpty())
        return live;
    for (auto it = m_players.cbegin(); it != m_players.cend(); ++it) {
        const quint32 displayID = it.key();
        if (m_frozenDisplays.contains(displayID) || m_occludedDisplays.contains(displayID))
            continue;
        const auto loopId = m_loopIdsPerDisplay.constFind(displayID);
        live.insert(displayID, loopId == m_loopIdsPerDisplay.cend() ? std::nullopt : std::optional<QString>(*loopId));
    }
    return live;
}

bool WallpaperEngine::hasContent(quint32 displayID) const
{
    return m_players.contains(displayID) || m_frozenDisplays.contains(displayID);
}

void WallpaperEngine::startPlaybackInternal(const QUrl& url, const std::optional<QString>& loopId, quint32 displayID,
                                            bool crossfade)
{
    WallpaperWindow* window = m_windows.value(displayID);
    if (!window) {
        Log::info(lcEngine, logType, QStringLiteral("startPlaybackInternal: no window for display %1").arg(displayID));
        return;
    }
    clearFreezeForNewPlayback(displayID);

    const bool fading = crossfade && (m_players.contains(displayID) || window->hasStill());
    // The window keeps the replaced player's picture until the new one fades in over it, or until the
    // new one's first frame is there; the replaced player plays on until then.
    const std::shared_ptr<LoopPlayer> oldPlayer = m_players.value(displayID).player;

    const PooledPlayer pooled = makePooledPlayer(url, displayID);
    m_players.insert(displayID, pooled);

    // The picture shown before stays what a failing player goes back to until it is gone; a play
    // that replaces one still waiting for its first frame goes back to the same picture.
    PendingPlay pending;
    pending.player = pooled.player;
    const PendingPlay earlier = m_pendingPlays.value(displayID);
    if (!fading && !earlier.shownPlayer.expired()) {
        pending.shownPlayer = earlier.shownPlayer;
        pending.shownUrl = earlier.shownUrl;
        pending.shownLoopId = earlier.shownLoopId;
    } else if (oldPlayer && !fading) {
        pending.shownPlayer = oldPlayer;
        pending.shownUrl = m_urlPerDisplay.value(displayID);
        pending.shownLoopId = m_loopIdsPerDisplay.contains(displayID)
                                  ? std::optional<QString>(m_loopIdsPerDisplay.value(displayID))
                                  : std::nullopt;
    }
    m_pendingPlays.insert(displayID, pending);
    m_urlPerDisplay.insert(displayID, url);

    std::function<void()> onFaded;
    if (oldPlayer) {
        onFaded = [self = QPointer<WallpaperEngine>(this), displayID, oldPlayer] {
            oldPlayer->disableLooping();
            oldPlayer->pause();
            if (!self)
                return;
            const auto pendingPlay = self->m_pendingPlays.find(displayID);
            if (pendingPlay != self->m_pendingPlays.end() && pendingPlay->shownPlayer.lock() == oldPlayer)
                pendingPlay->shownPlayer.reset();
        };
    }
    window->setPlayer(pooled.player, fading, onFaded);
    watchForFailure(pooled.player, displayID);
    forgetUnplayable(loopId);

    if (m_deps.defaults->boolValue(QLatin1String(frameRateCapKey)))
        applyFrameRateCap(pooled, displayID);
    setLoopId(displayID, loopId);
    reconcilePlayback();
}

WallpaperEngine::PooledPlayer WallpaperEngine::makePooledPlayer(const QUrl& url, quint32 displayID)
{
    // Displays that show the same file share one decode where the player can; each still gets a
    // player of its own, with its own pause.
    for (auto it = m_players.cbegin(); it != m_players.cend(); ++it) {
        if (it.key() == displayID || m_urlPerDisplay.value(it.key()) != url)
            continue;
        if (std::shared_ptr<LoopPlayer> shared = it->player->shareDecode())
            return PooledPlayer{std::move(shared)};
    }
    return PooledPlayer{m_deps.makePlayer(url)};
}

void WallpaperEngine::releasePlayer(quint32 displayID)
{
    if (WallpaperWindow* window = m_windows.value(displayID)) {
        // Fades under way end now, so the players they replace pause with this one.
        window->finishSwaps();
        window->playerLayer()->setPlayer(nullptr);
    }
    const auto it = m_players.find(displayID);
    if (it == m_players.end())
        return;
    const PooledPlayer pooled = it.value();
    m_players.erase(it);
    pooled.player->disableLooping();
    pooled.player->pause();
}

void WallpaperEngine::teardownPlayback(quint32 displayID)
{
    m_frozenInfo.remove(displayID);
    if (m_frozenDisplays.remove(displayID))
        emit frozenDisplaysChanged();
    if (WallpaperWindow* window = m_windows.value(displayID))
        window->clearStill();
    releasePlayer(displayID);
    m_pendingPlays.remove(displayID);
    m_urlPerDisplay.remove(displayID);
    setLoopId(displayID, std::nullopt);
}

void WallpaperEngine::clearFreezeForNewPlayback(quint32 displayID)
{
    // Only a freeze the engine shows is dropped: a stored freeze that a restore could not show as
    // a still (it plays instead) stays for the next launch.
    if (!m_frozenDisplays.remove(displayID))
        return;
    m_frozenInfo.remove(displayID);
    m_deps.frozenStore->setFrozen(false, displayID);
    emit frozenDisplaysChanged();
}

void WallpaperEngine::setLoopId(quint32 displayID, const std::optional<QString>& loopId)
{
    if (loopId)
        m_loopIdsPerDisplay.insert(displayID, *loopId);
    else
        m_loopIdsPerDisplay.remove(displayID);
    emit loopIdsPerDisplayChanged();
}
