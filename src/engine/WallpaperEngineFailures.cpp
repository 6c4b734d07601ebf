#include "engine/WallpaperEngine.h"

#include "engine/CachedLoopSource.h"
#include "engine/WallpaperWindow.h"
#include "platform/core/Log.h"
#include "platform/media/LoopPlayer.h"
#include "platform/media/PlayerLayer.h"

#include <QTimer>

// A player that cannot open or decode its file: the display goes back to what it showed, a cached
// catalog file goes from the cache so that the next play downloads it again, and a stored choice
// the play made goes back to the one before.

void WallpaperEngine::noteStoredChoice(quint32 displayID, bool asDefault)
{
    const auto pending = m_pendingPlays.find(displayID);
    if (pending == m_pendingPlays.end())
        return;
    const QString uuid = displayUuid(displayID);
    pending->storedChoice = true;
    pending->choiceBefore = uuid.isEmpty() ? std::nullopt : m_deps.assignments->assignment(uuid);
    pending->storedDefault = asDefault;
    pending->defaultBefore = m_deps.assignments->inheritedDefault();
}

void WallpaperEngine::watchForFailure(const std::shared_ptr<LoopPlayer>& player, quint32 displayID)
{
    const LoopPlayer* watched = player.get();
    // Queued: the window and its layers hear of the failure first, and nothing is released while
    // the player reports it.
    connect(player.get(), &LoopPlayer::failed, this, [this, displayID, watched] { handlePlayerFailure(displayID, watched); },
            Qt::QueuedConnection);
    if (player->hasFailed())
        QTimer::singleShot(0, this, [this, displayID, watched] { handlePlayerFailure(displayID, watched); });
}

void WallpaperEngine::handlePlayerFailure(quint32 displayID, const LoopPlayer* failed)
{
    const auto current = m_players.constFind(displayID);
    // A later play or a stop replaced it meanwhile.
    if (current == m_players.cend() || current->player.get() != failed)
        return;
    const PendingPlay pending = m_pendingPlays.take(displayID);
    const bool pendingIsThisPlay = pending.player.lock().get() == failed;
    const QUrl file = m_urlPerDisplay.value(displayID);
    const std::optional<QString> loopId = m_loopIdsPerDisplay.contains(displayID)
                                              ? std::optional<QString>(m_loopIdsPerDisplay.value(displayID))
                                              : std::nullopt;

    WallpaperWindow* window = m_windows.value(displayID);
    if (window)
        window->keepShownPicture();
    const std::shared_ptr<LoopPlayer> shown = pendingIsThisPlay ? pending.shownPlayer.lock() : nullptr;
    if (shown && window && window->playerLayer()->player() == shown) {
        m_players.insert(displayID, PooledPlayer{shown});
        m_urlPerDisplay.insert(displayID, pending.shownUrl);
        setLoopId(displayID, pending.shownLoopId);
    } else if (!loopId) {
        // A file of the user's with nothing to go back to: its player stays and shows the surface.
        return;
    } else {
        releasePlayer(displayID);
        m_urlPerDisplay.remove(displayID);
        setLoopId(displayID, std::nullopt);
        if (loopId)
            showHeroStillInstead(displayID, *loopId);
    }
    if (pendingIsThisPlay && pending.storedChoice)
        revertStoredChoice(displayID, pending);
    if (loopId && m_deps.loops) {
        m_deps.loops->discardUnplayable(*loopId, file);
        if (!m_unplayableLoopIds.contains(*loopId)) {
            m_unplayableLoopIds.insert(*loopId);
            emit unplayableLoopIdsChanged();
        }
        emit cachedLoopUnplayable(displayID, *loopId);
    }
    reconcilePlayback();
}

void WallpaperEngine::revertStoredChoice(quint32 displayID, const PendingPlay& pending)
{
    if (pending.choiceBefore)
        m_deps.assignments->set(*pending.choiceBefore, displayID);
    else
        m_deps.assignments->clear(displayID);
    if (pending.storedDefault && pending.defaultBefore)
        m_deps.assignments->setForAll(*pending.defaultBefore, {});
}

void WallpaperEngine::forgetUnplayable(const std::optional<QString>& loopId)
{
    if (loopId && m_unplayableLoopIds.remove(*loopId))
        emit unplayableLoopIdsChanged();
}

QCoro::Task<> WallpaperEngine::showHeroStillInstead(quint32 displayID, QString loopId)
{
    QPointer<WallpaperEngine> self(this);
    const QImage image = co_await fetchHeroStill(loopId);
    // Whatever the display got meanwhile wins over the still.
    if (!self || image.isNull() || m_players.contains(displayID))
        co_return;
    if (WallpaperWindow* window = m_windows.value(displayID); window && !window->hasStill())
        window->setStill(image);
}
