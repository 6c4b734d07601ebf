/*
 * Replaces a display's running player with a still picture, and undoes that again. Freezing pauses
 * the player and queues the display; a single task then works through the queue, grabbing the
 * current frame or falling back to the hero still, and releases the player once the picture is up.
 * Until then an unfreeze can simply resume the player, and afterwards the display has to be played
 * anew. Each wait may outlive the engine or the freeze, so the coroutines check both before they
 * change anything. Restoring takes a shorter path that needs no player.
 */
#include "engine/WallpaperEngine.h"

#include "engine/CachedLoopSource.h"
#include "engine/FrozenDisplayStore.h"
#include "engine/HeroStills.h"
#include "engine/WallpaperWindow.h"
#include "platform/core/AppPaths.h"
#include "platform/core/Error.h"
#include "platform/core/Log.h"
#include "platform/media/FrameGrabber.h"
#include "platform/media/LoopPlayer.h"
#include "platform/net/HttpClient.h"

#include <QFileInfo>
#include <QTimer>

// Freezing displays to stills: a frozen display shows a picture of itself and, once the picture is
// there, has no player at all.

void WallpaperEngine::setupFreezing()
{
    // Later methods use the frozen store and the hero stills without a null check, so this has to
    // run before the first freeze or restore.
    if (!m_deps.frozenStore) {
        m_ownFrozenStore = std::make_unique<FrozenDisplayStore>(*m_deps.defaults, DisplayAssignments::resolverFor(*m_deps.screens));
        m_deps.frozenStore = m_ownFrozenStore.get();
    }
    const QString stillsDirectory = m_deps.heroStillsDirectory.isEmpty() ? AppPaths::cacheSubdirectory(QStringLiteral("heroStills"))
                                                                          : m_deps.heroStillsDirectory;
    m_heroStills = std::make_unique<HeroStills>(stillsDirectory, m_deps.loops, m_deps.http ? *m_deps.http : HttpClient::shared());
}

std::chrono::system_clock::time_point WallpaperEngine::now() const
{
    return m_deps.now ? m_deps.now() : std::chrono::system_clock::now();
}

QString WallpaperEngine::displayUuid(quint32 displayID) const
{
    return DisplayAssignments::resolverFor(*m_deps.screens)(displayID);
}

void WallpaperEngine::markFrozen(quint32 displayID, FreezeSource source)
{
    // A repeated mark replaces the source and the start time, but only a display that was not yet
    // frozen causes a signal.
    m_frozenInfo.insert(displayID, FrozenInfo{source, now()});
    if (!m_frozenDisplays.contains(displayID)) {
        m_frozenDisplays.insert(displayID);
        emit frozenDisplaysChanged();
    }
}

void WallpaperEngine::freezeDisplay(quint32 displayID, FreezeSource source)
{
    const auto pooled = m_players.constFind(displayID);
    // The first freeze's source stands: when the battery freezes everything, a manually frozen
    // display stays manual, and the end of the battery freeze leaves it alone.
    if (pooled == m_players.cend() || m_frozenDisplays.contains(displayID))
        return;
    pooled->player->pause();
    markFrozen(displayID, source);
    // Only manual freezes are written to the store; a battery freeze is kept in memory alone.
    if (source == FreezeSource::manual)
        m_deps.frozenStore->setFrozen(true, displayID);
    reconcilePlayback();

    const auto noted = m_loopIdsPerDisplay.constFind(displayID);
    const std::optional<QString> loopId = noted == m_loopIdsPerDisplay.cend() ? std::nullopt : std::optional<QString>(*noted);
    // Stills are made after this call has returned, one display after the other: grabs at once would
    // hold a decoder and its frames each, on top of the players they replace.
    m_pendingStills.removeIf([displayID](const PendingStill& pending) { return pending.displayID == displayID; });
    // Each display waits at most once: freeze, unfreeze and freeze again before its turn leaves
    // one entry, with the newest source and loop id.
    m_pendingStills.append({displayID, source, loopId});
    // The flag stays set from scheduling until the queue is empty, so displays frozen in between
    // join the running task instead of starting a second one.
    if (!m_makingStills) {
        m_makingStills = true;
        QTimer::singleShot(0, this, [this] { makeFreezeStills(); });
    }
}

void WallpaperEngine::freezeAll(FreezeSource source)
{
    // A copy of the keys, because freezing emits signals and m_players may change while the loop
    // runs.
    const QList<quint32> playing = m_players.keys();
    for (quint32 displayID : playing)
        freezeDisplay(displayID, source);
}

QCoro::Task<> WallpaperEngine::makeFreezeStills()
{
    QPointer<WallpaperEngine> self(this);
    while (!m_pendingStills.isEmpty()) {
        const PendingStill next = m_pendingStills.takeFirst();
        if (!m_frozenDisplays.contains(next.displayID))
            continue; // unfrozen while it waited
        co_await makeFreezeStill(next.displayID, next.source, next.loopId);
        if (!self)
            co_return;
    }
    m_lastGrab.reset();
    m_makingStills = false;
}

QCoro::Task<> WallpaperEngine::makeFreezeStill(quint32 displayID, FreezeSource source, std::optional<QString> loopId)
{
    QPointer<WallpaperEngine> self(this);
    QImage image = co_await grabCurrentFrame(displayID);
    if (!self)
        co_return;
    // The hero still is the second choice, open only to catalog loops; a user's own file without a
    // grabbed frame ends in abandonFreeze.
    if (image.isNull() && loopId) {
        image = co_await fetchHeroStill(*loopId);
        if (!self)
            co_return;
    }
    // Unfrozen, or replaced by new playback, while the still was being made.
    if (!m_frozenDisplays.contains(displayID))
        co_return;
    if (image.isNull()) {
        abandonFreeze(displayID, source);
        co_return;
    }
    // The still goes up before the player is released; the other order would leave the window
    // without a picture in between.
    if (WallpaperWindow* window = m_windows.value(displayID))
        window->setStill(image);
    releasePlayer(displayID);
    reconcilePlayback();
    emit wallpaperDisplayFrozen(displayID, rawValue(source), loopId ? QVariant(*loopId) : QVariant());
}

// Without a still the display keeps its wallpaper playing, as a restore does, and is not frozen.
void WallpaperEngine::abandonFreeze(quint32 displayID, FreezeSource source)
{
    Log::info(lcEngine, logType, QStringLiteral("no still for display %1: it keeps playing").arg(displayID));
    m_frozenDisplays.remove(displayID);
    m_frozenInfo.remove(displayID);
    // Takes back what freezeDisplay stored; otherwise the display would stay recorded as frozen
    // while it plays.
    if (source == FreezeSource::manual)
        m_deps.frozenStore->setFrozen(false, displayID);
    emit frozenDisplaysChanged();
    reconcilePlayback();
}

QCoro::Task<QImage> WallpaperEngine::grabCurrentFrame(quint32 displayID)
{
    const auto pooled = m_players.constFind(displayID);
    if (pooled == m_players.cend() || pooled->player->filePath().isEmpty())
        co_return QImage();
    // The player was paused by freezeDisplay, so its current time is that of the frame on screen.
    FrameGrabber::Request request{pooled->player->filePath(), pooled->player->currentTime(), windowPixelSize(displayID),
                                  FrameGrabber::Tolerance::exact};
    // Times must be equal to the last digit: two displays of one file at 12.5 s and the same size
    // share an image, while 12.5 s and 12.48 s take two grabs.
    if (m_lastGrab && m_lastGrab->request.filePath == request.filePath && m_lastGrab->request.seconds == request.seconds
        && m_lastGrab->request.maximumSize == request.maximumSize)
        co_return m_lastGrab->image;
    QPointer<WallpaperEngine> self(this);
    const FrameGrabber::Request asked = request;
    // A local copy keeps the callable alive while its task is suspended, even if the engine and
    // m_deps go away meanwhile.
    const FrameGrab grab = m_deps.grabFrame ? m_deps.grabFrame : FrameGrab(&FrameGrabber::grabAsync);
    QImage image = co_await grab(request);
    // Some positions give no frame under the exact tolerance, so the nearest one is tried before
    // giving up.
    if (image.isNull()) {
        request.tolerance = FrameGrabber::Tolerance::nearest;
        image = co_await grab(request);
    }
    // A failed grab is not remembered, so the next display with the same request tries for itself.
    if (self && !image.isNull())
        m_lastGrab = LastGrab{asked, image};
    co_return image;
}

QCoro::Task<QImage> WallpaperEngine::fetchHeroStill(const QString& loopId)
{
    return m_heroStills->fetch(loopId);
}

QSize WallpaperEngine::windowPixelSize(quint32 displayID) const
{
    const WallpaperWindow* window = m_windows.value(displayID);
    if (!window)
        return QSize(0, 0);
    // A window of 1280 x 800 at a scale of 1.5 gives 1920 x 1200.
    const qreal scale = window->devicePixelRatio();
    return QSize(qRound(window->width() * scale), qRound(window->height() * scale));
}

void WallpaperEngine::unfreezeDisplay(quint32 displayID)
{
    if (!m_frozenDisplays.contains(displayID))
        return;
    // Taken out before the signal below, so the source and start time survive whatever its
    // handlers do.
    const std::optional<FrozenInfo> info =
        m_frozenInfo.contains(displayID) ? std::optional<FrozenInfo>(m_frozenInfo.take(displayID)) : std::nullopt;
    m_frozenDisplays.remove(displayID);
    emit frozenDisplaysChanged();
    m_deps.frozenStore->setFrozen(false, displayID);

    const qint64 frozenDurationMs =
        info ? std::chrono::duration_cast<std::chrono::milliseconds>(now() - info->frozenAt).count() : 0;
    // A kept player resumes; a still stays until the application plays the display again.
    const bool needsReplay = !m_players.contains(displayID);
    // The player is still there when the unfreeze comes before the still is finished;
    // makeFreezeStill then finds the mark gone and stops.
    if (!needsReplay)
        reconcilePlayback();
    emit wallpaperDisplayUnfrozen(displayID, rawValue(info ? info->source : FreezeSource::manual), frozenDurationMs,
                                  needsReplay);
}

void WallpaperEngine::unfreezeAll(FreezeSource source)
{
    // unfreezeDisplay removes from the set, so the loop runs over a copy.
    const QList<quint32> frozen(m_frozenDisplays.cbegin(), m_frozenDisplays.cend());
    for (quint32 displayID : frozen) {
        const auto info = m_frozenInfo.constFind(displayID);
        if (source == FreezeSource::manual || (info != m_frozenInfo.cend() && info->source == FreezeSource::battery))
            unfreezeDisplay(displayID);
    }
}

void WallpaperEngine::clearFreezeForExplicitPlayback()
{
    const QList<quint32> frozen(m_frozenDisplays.cbegin(), m_frozenDisplays.cend());
    for (quint32 displayID : frozen) {
        // Queued stills need no cleanup: makeFreezeStills skips a display that is no longer
        // marked.
        m_frozenDisplays.remove(displayID);
        m_frozenInfo.remove(displayID);
        m_deps.frozenStore->setFrozen(false, displayID);
    }
    if (!frozen.isEmpty())
        emit frozenDisplaysChanged();
}

void WallpaperEngine::clearStill(quint32 displayID)
{
    if (WallpaperWindow* window = m_windows.value(displayID))
        window->clearStill();
}

QCoro::Task<bool> WallpaperEngine::restoreFrozen(DisplayAssignments::Assignment assignment, quint32 displayID,
                                                 FreezeSource source)
{
    QPointer<WallpaperEngine> self(this);
    // Checked again after the wait, because a window can go or a player can arrive while the still
    // is loaded. False means that nothing was changed.
    if (!m_windows.contains(displayID) || m_players.contains(displayID))
        co_return false;
    const QImage image = co_await restoredStill(assignment, windowPixelSize(displayID));
    if (!self || image.isNull())
        co_return false;
    WallpaperWindow* window = m_windows.value(displayID);
    if (!window || m_players.contains(displayID))
        co_return false;

    markFrozen(displayID, source);
    if (assignment.isLoop())
        setLoopId(displayID, assignment.value);
    window->setStill(image);
    co_return true;
}

QCoro::Task<QImage> WallpaperEngine::restoredStill(DisplayAssignments::Assignment assignment, QSize pixelSize)
{
    QPointer<WallpaperEngine> self(this);
    QString filePath;
    if (assignment.isLoop()) {
        QImage hero = co_await fetchHeroStill(assignment.value);
        if (!hero.isNull() || !self)
            co_return hero;
        CachedLoopSource* loops = m_deps.loops;
        // A loop outside the cache ends here with a null image, before playbackURL is asked for
        // its file.
        if (!loops || !loops->isCached(assignment.value))
            co_return QImage();
        // An error leaves filePath empty, which ends as a null image and makes restoreFrozen
        // return false.
        try {
            // From this wait on only parameters and locals are used, so the engine need not be
            // checked again.
            const QUrl file = co_await loops->playbackURL(assignment.value);
            filePath = file.toLocalFile();
        } catch (const Error&) {
        }
    } else if (QFileInfo(assignment.value).isFile()) {
        filePath = assignment.value;
    }
    if (filePath.isEmpty())
        co_return QImage();
    // A named request: GCC 12 destroys some temporaries of a co_await expression twice.
    const FrameGrabber::Request request{filePath, restoredStillSeconds, pixelSize, FrameGrabber::Tolerance::nearest};
    QImage image = co_await FrameGrabber::grabAsync(request);
    co_return image;
}
