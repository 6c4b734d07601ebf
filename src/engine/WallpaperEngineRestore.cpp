#include "engine/WallpaperEngine.h"

#include "engine/CachedLoopSource.h"
#include "engine/FrozenDisplayStore.h"
#include "platform/core/Error.h"
#include "platform/core/Log.h"

#include <QFileInfo>
#include <QTimer>

// Restoring displays: a display that comes up gets back its own choice or the inherited default,
// from disk only, or a still of it while it is frozen by hand or the battery policy is engaged.

void WallpaperEngine::restoreAllDisplays()
{
    for (quint32 displayID : connectedDisplayIDs()) {
        if (!m_players.contains(displayID))
            startRestore(displayID);
    }
}

void WallpaperEngine::startRestore(quint32 displayID)
{
    // A task of its own, after the caller (a window being made, the engine being built) is done.
    QTimer::singleShot(0, this, [this, displayID] { restorePlaybackForNewWindow(displayID); });
}

QCoro::Task<> WallpaperEngine::restorePlaybackForNewWindow(quint32 displayID)
{
    QPointer<WallpaperEngine> self(this);
    const QString uuid = displayUuid(displayID);
    const bool frozenByUser = m_deps.frozenStore->contains(uuid);

    if (m_batteryPolicy.state == BatteryFreezePolicy::State::engaged || frozenByUser) {
        std::optional<DisplayAssignments::Assignment> assignment =
            uuid.isEmpty() ? std::nullopt : m_deps.assignments->assignment(uuid);
        if (!assignment)
            assignment = m_deps.assignments->inheritedDefault();
        if (assignment) {
            const bool shown =
                co_await restoreFrozen(*assignment, displayID, frozenByUser ? FreezeSource::manual : FreezeSource::battery);
            if (!self || shown)
                co_return;
        }
    }

    if (const auto own = uuid.isEmpty() ? std::nullopt : m_deps.assignments->assignment(uuid)) {
        const std::optional<ResolvedAssignment> resolved = co_await resolve(*own);
        if (!self)
            co_return;
        if (resolved) {
            if (canStartRestoredPlayback(displayID)) {
                startPlaybackInternal(resolved->fileURL, resolved->loopId, displayID, false);
                postAutoRestoreNotification(displayID, resolved->loopId);
            }
            co_return;
        }
    }

    const std::optional<DisplayAssignments::Assignment> inherited = m_deps.assignments->inheritedDefault();
    if (!inherited)
        co_return;
    const std::optional<ResolvedAssignment> resolved = co_await resolve(*inherited);
    if (!self || !resolved || !canStartRestoredPlayback(displayID))
        co_return;
    // The display adopts the default as its own, in place of an own choice that is gone.
    m_deps.assignments->set(*inherited, displayID);
    startPlaybackInternal(resolved->fileURL, resolved->loopId, displayID, false);
    postAutoRestoreNotification(displayID, resolved->loopId);
}

bool WallpaperEngine::canStartRestoredPlayback(quint32 displayID) const
{
    // A choice made while the restore waited wins.
    return m_windows.contains(displayID) && !m_players.contains(displayID);
}

QCoro::Task<std::optional<WallpaperEngine::ResolvedAssignment>> WallpaperEngine::resolve(DisplayAssignments::Assignment assignment)
{
    if (assignment.isCustom()) {
        if (!QFileInfo(assignment.value).isFile())
            co_return std::nullopt;
        co_return ResolvedAssignment{QUrl::fromLocalFile(assignment.value), std::nullopt};
    }
    CachedLoopSource* loops = m_deps.loops;
    if (!loops || !loops->isCached(assignment.value))
        co_return std::nullopt;
    QUrl file;
    try {
        file = co_await loops->playbackURL(assignment.value);
    } catch (const Error& error) {
        Log::info(lcEngine, logType, QStringLiteral("resolve loop %1 failed: %2").arg(assignment.value, error.message()));
        co_return std::nullopt;
    }
    co_return ResolvedAssignment{file, assignment.value};
}

void WallpaperEngine::postAutoRestoreNotification(quint32 displayID, const std::optional<QString>& loopId)
{
    // A restored user file is not a play of a catalog loop.
    if (loopId)
        emit wallpaperPlaybackAutoRestored(displayID, *loopId);
}
