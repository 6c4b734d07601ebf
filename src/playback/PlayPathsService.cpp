// The play and stop paths: the user's explicit choices of a catalog loop, an own video or a saved
// version on one display or on all, and stopping them again; the play sessions they end; stored
// content put back without the user asking (the restore at the run's first sign-in, the replay of a
// display whose player a freeze released, the swap to the download variant that fits the connected
// displays now); and the debounced push of the main display's wallpaper to the user's cloud document.
#include "playback/PlayPathsService.h"

#include "catalog/CacheManager.h"
#include "catalog/LoopCatalog.h"
#include "editor/EditPlaybackState.h"
#include "editor/EditStore.h"
#include "editor/LoopEdit.h"
#include "editor/LoopEditLibrary.h"
#include "engine/DisplayAssignments.h"
#include "engine/DisplayVariant.h"
#include "engine/FrozenDisplayStore.h"
#include "engine/WallpaperEngine.h"
#include "platform/backend/TavroAnalytics.h"
#include "platform/core/AppPaths.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/Error.h"
#include "platform/core/Log.h"
#include "platform/core/UserDefaults.h"
#include "platform/display/ScreenSource.h"
#include "platform/display/X11ScreenSource.h"
#include "playback/WallpaperSyncPair.h"
#include "playlists/PlaylistLibrary.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

// Nothing in the application reads these any more; they are kept tidy.
const QString customWallpaperNameKey = QStringLiteral("customWallpaperName");
const QString lastLoopIdKey = QStringLiteral("lastLoopId");
const QString lastWallpaperPathKey = QStringLiteral("lastWallpaperPath");
const QString replacedReason = QStringLiteral("replaced");
// The stop reason of a display whose content could not be put back.
const QString replayReleaseReason = QStringLiteral("replay_unavailable");

// For a file at /videos/a.mp4 this gives "custom:/videos/a.mp4". The check and the setting that
// follows it name their request with the same text.
QString customRequest(const QUrl& fileURL)
{
    return QStringLiteral("custom:") + fileURL.toLocalFile();
}

} // namespace

PlayPathsService::PlayPathsService(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
{
    // Only the two clocks get defaults, so sessions can call them untested. The other dependencies
    // may be missing and are tested where they are used.
    if (!m_deps.now)
        m_deps.now = [] { return QDateTime::currentDateTimeUtc(); };
    if (!m_deps.monotonicNow)
        m_deps.monotonicNow = [] { return BootClock::now(); };
}

PlayPathsService::~PlayPathsService() = default;

WallpaperEngine* PlayPathsService::engine() const
{
    // Asked anew on every call, so an engine made after this object is picked up. Callers must be
    // ready for null.
    return m_deps.engine ? m_deps.engine() : nullptr;
}

LoopCatalog* PlayPathsService::catalogNow() const
{
    return m_deps.catalog ? m_deps.catalog() : nullptr;
}

void PlayPathsService::playLoop(const QUrl& fileURL, const QString& loopId, PlaySource source)
{
    // Moves before anything else, even for a loop the catalog does not list, so that replays and
    // downloads still waiting see a newer request and leave the displays alone.
    m_playRequests.move(engine() ? engine()->connectedDisplayIDs() : QList<quint32>(), PlayRequestGenerations::loopRequest(loopId));
    const std::optional<Loop> loop = catalogLoop(loopId);
    if (!loop) {
        // Not (yet) in the catalog: it only plays and is remembered.
        if (engine())
            engine()->playOnAll(fileURL, loopId);
        return;
    }
    const QList<DisplayInfo> displays = engine() ? engine()->connectedDisplays() : QList<DisplayInfo>();
    // The old sessions end before openSession runs below: its insert replaces the entry, and the
    // stop record of the old loop would be lost.
    for (const DisplayInfo& display : displays) {
        if (m_loopSessions.contains(display.id))
            recordPlayStop(display.id, replacedReason);
    }
    editPlayback().setEditIdsPerDisplay({});
    playlists().stop(QStringLiteral("loop %1 chosen for every display").arg(loopId));
    if (engine())
        engine()->playOnAll(fileURL, loopId);
    if (m_deps.defaults)
        m_deps.defaults->remove(customWallpaperNameKey);
    // Every display counts as a play of its own: on three displays this logs three events, each
    // with a display count of 3, adds three plays and opens three sessions.
    for (const DisplayInfo& display : displays) {
        logLoopPlayed(*loop, QStringLiteral("all"), source, static_cast<int>(displays.size()), display.name);
        if (m_deps.recordLoopPlay)
            m_deps.recordLoopPlay(loop->id);
        openSession(display.id, *loop, display.name);
    }
    writeCurrentLoopPath(fileURL);
    updateBreadcrumbAndSync();
}

void PlayPathsService::playLoop(const QUrl& fileURL, const QString& loopId, quint32 displayID, PlaySource source)
{
    // Only this display's generation moves, so work waiting for other displays goes on.
    m_playRequests.move({displayID}, PlayRequestGenerations::loopRequest(loopId));
    const std::optional<Loop> loop = catalogLoop(loopId);
    if (!loop) {
        if (engine())
            engine()->play(fileURL, loopId, displayID);
        return;
    }
    if (m_loopSessions.contains(displayID))
        recordPlayStop(displayID, replacedReason);
    // Works on a copy and writes it back only when this display had a saved version; the entries
    // of the other displays stay.
    EditPlaybackState::EditIdsPerDisplay editIds = editPlayback().editIdsPerDisplay();
    if (editIds.remove(displayID) > 0)
        editPlayback().setEditIdsPerDisplay(editIds);
    playlists().stop(QStringLiteral("loop %1 chosen for display %2").arg(loopId).arg(displayID));
    if (engine())
        engine()->play(fileURL, loopId, displayID);
    // The file follows the main display only. mainDisplayId() gives 0 when there are no screens,
    // so an id of 0 would match it without the second test.
    if (displayID == mainDisplayId() && displayID != 0)
        writeCurrentLoopPath(fileURL);
    const QString name = displayName(displayID);
    logLoopPlayed(*loop, QStringLiteral("single_display"), source, 1, name);
    if (m_deps.recordLoopPlay)
        m_deps.recordLoopPlay(loop->id);
    openSession(displayID, *loop, name);
    updateBreadcrumbAndSync();
}

void PlayPathsService::playCustomWallpaper(const QUrl& fileURL)
{
    // The check runs as a detached coroutine: a QCoro task starts at once and runs on after its
    // returned object is dropped.
    if (m_deps.userVideoRefusal)
        checkThenSetCustomWallpaper(fileURL);
    else
        setCustomWallpaper(fileURL);
}

// A stored file that cannot play (damaged, emptied, replaced) is refused where the user asked,
// and the displays keep what they show; a later choice made during the check wins.
QCoro::Task<> PlayPathsService::checkThenSetCustomWallpaper(QUrl fileURL)
{
    const QList<quint32> displays = engine() ? engine()->connectedDisplayIDs() : QList<quint32>();
    // Claims the displays before the check starts, so older waiting work gives way, and then notes
    // the generations to find out afterwards whether a later choice came in.
    m_playRequests.move(displays, customRequest(fileURL));
    const PlayRequestGenerations::Noted noted = m_playRequests.note(displays);
    // This object may be destroyed while the check is awaited; no member may be touched after the
    // await until this pointer has been tested.
    QPointer<PlayPathsService> self(this);
    QCoro::Task<std::optional<QString>> checking = m_deps.userVideoRefusal(fileURL);
    const std::optional<QString> refusal = co_await std::move(checking);
    if (!self)
        co_return;
    if (refusal) {
        Log::warning(lcShell(), logType, QStringLiteral("not set as wallpaper: %1: %2").arg(fileURL.toLocalFile(), *refusal));
        if (m_deps.refuseUserVideo)
            m_deps.refuseUserVideo(*refusal);
        co_return;
    }
    // Every display must be unmoved. With two displays noted and a new choice on one of them, 1 is
    // not 2 and the video is set on neither.
    if (m_playRequests.unmoved(noted).size() == noted.size())
        setCustomWallpaper(fileURL);
}

void PlayPathsService::setCustomWallpaper(const QUrl& fileURL)
{
    m_playRequests.move(engine() ? engine()->connectedDisplayIDs() : QList<quint32>(), customRequest(fileURL));
    // Connected or not: no session outlives the user's own video.
    const QList<quint32> withSession = m_loopSessions.keys();
    // Walks a copy of the keys, because recordPlayStop removes each session from the hash.
    for (quint32 displayID : withSession)
        recordPlayStop(displayID, replacedReason);
    editPlayback().setEditIdsPerDisplay({});
    playlists().stop(QStringLiteral("user video %1 chosen").arg(fileURL.fileName()));
    // An own video has no loop id, so the engine is given none, and no session is opened for it
    // either.
    if (engine())
        engine()->playOnAll(fileURL, std::nullopt);
    if (m_deps.defaults) {
        m_deps.defaults->remove(lastLoopIdKey);
        m_deps.defaults->setValue(customWallpaperNameKey, fileURL.fileName());
    }
    writeCurrentLoopPath(fileURL);
    updateBreadcrumbAndSync();
}

void PlayPathsService::playEdit(const LoopEdit& edit, const QUrl& fileURL, std::optional<quint32> displayID)
{
    playlists().stop(QStringLiteral("saved version %1 chosen").arg(edit.id));
    // One named display, or all connected ones. The same list drives the request move, the ended
    // sessions and the saved-version ids, so the three cannot disagree.
    const QList<quint32> targets =
        displayID ? QList<quint32>{*displayID} : (engine() ? engine()->connectedDisplayIDs() : QList<quint32>());
    m_playRequests.move(targets, QStringLiteral("edit:") + edit.id);
    for (quint32 target : targets) {
        if (m_loopSessions.contains(target))
            recordPlayStop(target, replacedReason);
    }
    EditPlaybackState::EditIdsPerDisplay editIds = editPlayback().editIdsPerDisplay();
    // insert replaces an older id, so a display has at most one saved version.
    for (quint32 target : targets)
        editIds.insert(target, edit.id);
    editPlayback().setEditIdsPerDisplay(editIds);
    if (engine()) {
        // Saved versions play without a loop id; the id map written above is what tells them from
        // an own video.
        if (displayID)
            engine()->play(fileURL, std::nullopt, *displayID);
        else
            engine()->playOnAll(fileURL, std::nullopt);
    }
    if (m_deps.defaults)
        m_deps.defaults->remove(lastLoopIdKey);
    updateBreadcrumbAndSync();
}

void PlayPathsService::stopLoop(const QString& reason)
{
    // Moved without a request text, since stopping asks for nothing new; replays and downloads
    // still under way then find their noted generation out of date.
    m_playRequests.moveEvery(engine() ? engine()->connectedDisplayIDs() : QList<quint32>(), std::nullopt);
    const QList<quint32> withSession = m_loopSessions.keys();
    // Sessions of displays that are no longer connected end here too, since the keys come from the
    // session hash and not from the engine.
    for (quint32 displayID : withSession)
        recordPlayStop(displayID, reason);
    if (engine())
        engine()->stop();
    editPlayback().setEditIdsPerDisplay({});
    if (m_deps.defaults) {
        m_deps.defaults->remove(lastLoopIdKey);
        m_deps.defaults->remove(lastWallpaperPathKey);
        m_deps.defaults->remove(customWallpaperNameKey);
    }
    updateBreadcrumbAndSync();
}

void PlayPathsService::stopLoop(quint32 displayID, const QString& reason)
{
    // The move sits here and not in stopDisplay, because releaseDisplay also calls stopDisplay and
    // must leave the generation as it is.
    m_playRequests.move({displayID}, std::nullopt);
    stopDisplay(displayID, reason);
}

void PlayPathsService::stopDisplay(quint32 displayID, const QString& reason)
{
    // Does nothing for a display without a session, so an own video or a saved version can be
    // stopped through the same path.
    recordPlayStop(displayID, reason);
    if (engine())
        engine()->stop(displayID);
    EditPlaybackState::EditIdsPerDisplay editIds = editPlayback().editIdsPerDisplay();
    if (editIds.remove(displayID) > 0)
        editPlayback().setEditIdsPerDisplay(editIds);
    // Unlike the stop of all displays, this forgets the stored choice and the freeze, so there is
    // nothing left to put back on this display.
    if (m_deps.assignments)
        m_deps.assignments->clear(displayID);
    if (m_deps.frozenStore)
        m_deps.frozenStore->clear(displayID);
    updateBreadcrumbAndSync();
}

void PlayPathsService::playlistActivatedByUser()
{
    // The playlist is now the user's latest choice; replays and downloads that noted an earlier
    // generation give up when they resume.
    m_playRequests.moveEvery(engine() ? engine()->connectedDisplayIDs() : QList<quint32>(), std::nullopt);
}

// Pieces shared by the paths.

CacheManager& PlayPathsService::cache() const
{
    return m_deps.cache ? m_deps.cache() : CacheManager::shared();
}

EditPlaybackState& PlayPathsService::editPlayback() const
{
    return m_deps.editPlayback ? *m_deps.editPlayback : EditPlaybackState::shared();
}

PlaylistLibrary& PlayPathsService::playlists() const
{
    return m_deps.playlists ? *m_deps.playlists : PlaylistLibrary::shared();
}

QString PlayPathsService::displayUuid(quint32 displayID) const
{
    // The result is an empty string for id 0, for an id that no screen has, and when there is no
    // screen source.
    if (!m_deps.screens || displayID == 0)
        return QString();
    for (const ScreenDescriptor& screen : m_deps.screens->screens()) {
        if (screen.displayId == displayID)
            return screen.uuid;
    }
    return QString();
}

std::optional<DisplayAssignments::Assignment> PlayPathsService::storedAssignment(quint32 displayID) const
{
    const QString uuid = displayUuid(displayID);
    // Choices are stored under the display's UUID and not its id, so a display without a UUID has
    // none to look up.
    if (uuid.isEmpty() || !m_deps.assignments)
        return std::nullopt;
    return m_deps.assignments->assignment(uuid);
}

quint32 PlayPathsService::mainDisplayId() const
{
    // Callers take 0 to mean that there is no main display.
    return m_deps.screens ? m_deps.screens->mainDisplayId() : 0;
}

bool PlayPathsService::isConnected(quint32 displayID) const
{
    return engine() && engine()->connectedDisplayIDs().contains(displayID);
}

bool PlayPathsService::frameRateCapOn() const
{
    // Without stored settings the cap counts as off.
    return m_deps.defaults && m_deps.defaults->boolValue(QString::fromLatin1(WallpaperEngine::frameRateCapKey));
}

LoopFetch::Source PlayPathsService::fetchSource(const Loop& loop) const
{
    // Falls back on the shared X11 screens, so a variant can be chosen even without an injected
    // source; displayUuid and mainDisplayId report nothing in that case.
    ScreenSource* screens = m_deps.screens ? m_deps.screens : &X11ScreenSource::shared();
    return LoopFetch::sourceFor(loop, frameRateCapOn(), [screens](const QMap<QString, QString>& videoUrls, bool capTo30) {
        return DisplayVariant::bestForConnectedDisplays(videoUrls, capTo30, *screens);
    });
}

std::optional<Loop> PlayPathsService::catalogLoop(const QString& loopId) const
{
    if (!catalogNow())
        return std::nullopt;
    // Returns a copy of the loop, so callers can hold it across an await while the catalog's list
    // changes.
    for (const Loop& loop : catalogNow()->loops()) {
        if (loop.id == loopId)
            return loop;
    }
    return std::nullopt;
}

void PlayPathsService::openSession(quint32 displayID, const Loop& loop, const QString& displayName)
{
    // Replaces any session of this display without a record, so callers end the old one first.
    // Both clocks are stored: the second one measures the duration in recordPlayStop.
    m_loopSessions.insert(displayID,
                          LoopPlaySession{loop.id, loop.title, loop.free, displayName, m_deps.now(), m_deps.monotonicNow()});
}

void PlayPathsService::logLoopPlayed(const Loop& loop, const QString& scope, PlaySource source, int displayCount,
                                const QString& displayName)
{
    TavroAnalytics::log(QStringLiteral("tavro_loop_played"),
                        {
                            {QStringLiteral("loop_id"), loop.id},
                            {QStringLiteral("loop_title"), loop.title},
                            {QStringLiteral("is_free"), loop.free ? QStringLiteral("true") : QStringLiteral("false")},
                            {QStringLiteral("scope"), scope},
                            {QStringLiteral("source"), playSourceValue(source)},
                            {QStringLiteral("display_count"), displayCount},
                            {QStringLiteral("display_name"), displayName},
                        });
}

void PlayPathsService::updateBreadcrumbAndSync()
{
    // Without an engine nothing is shown, so there is neither a breadcrumb to update nor a
    // wallpaper to sync.
    if (!engine())
        return;
    if (m_deps.updateCrashBreadcrumb)
        m_deps.updateCrashBreadcrumb();
    scheduleWallpaperSync();
}

// Play sessions of catalog loops and their stop records.

void PlayPathsService::openSession(quint32 displayID, const LoopPlaySession& session)
{
    m_loopSessions.insert(displayID, session);
}

void PlayPathsService::recordPlayStop(quint32 displayID, const QString& reason)
{
    // The session is the guard against double records: the first stop removes it, and a second
    // stop of the same display finds nothing and logs nothing.
    const auto found = m_loopSessions.constFind(displayID);
    if (found == m_loopSessions.cend())
        return;
    // Copied first, because erasing invalidates the iterator while the fields are still needed for
    // the record.
    const LoopPlaySession session = *found;
    m_loopSessions.erase(found);

    // On the boot clock: truncated toward zero, never negative when the wall clock is set back,
    // and counting the time the machine slept.
    const auto elapsed = m_deps.monotonicNow() - session.startedMonotonic;
    // A start at 10 s and a stop at 12.3456 s give 2345 ms.
    const qint64 durationMs = std::max<qint64>(0, std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
    // The play seconds come from a separate account kept per loop and display and not from the
    // duration above; without that account they are 0.
    const qint64 playSeconds =
        m_deps.secondsSinceLastAccounted ? m_deps.secondsSinceLastAccounted(session.loopId, displayID) : 0;

    TavroAnalytics::log(QStringLiteral("tavro_loop_stopped"),
                        {
                            {QStringLiteral("loop_id"), session.loopId},
                            {QStringLiteral("loop_title"), session.loopTitle},
                            {QStringLiteral("is_free"), session.isFree ? QStringLiteral("true") : QStringLiteral("false")},
                            {QStringLiteral("duration_ms"), durationMs},
                            {QStringLiteral("play_seconds"), playSeconds},
                            {QStringLiteral("display_name"), session.displayName},
                            {QStringLiteral("reason"), reason},
                        });
    // A zero is logged but not added to the total, which spares a call without effect.
    if (playSeconds > 0 && m_deps.incrementPlaySeconds)
        m_deps.incrementPlaySeconds(playSeconds);
}

// Stored content put back on displays without the user asking.

void PlayPathsService::restoreLastLoop()
{
    if (engine())
        engine()->restoreAllDisplays();
    // The engine has already done the restoring; from here on the stored choice only decides
    // whether the line for the main display is printed.
    const std::optional<DisplayAssignments::Assignment> stored = storedAssignment(mainDisplayId());
    if (stored && stored->isLoop() && cache().isCached(stored->value)) {
        std::fprintf(stdout, "[AppDelegate] restored loop on primary: %s\n", qPrintable(stored->value));
        // Standard output is buffered in blocks when it goes to a pipe or file, so the line is
        // pushed out at once.
        std::fflush(stdout);
    }
}

// Every await below is followed by the same test: the delegate still exists and no later request
// has claimed the display. A replay never moves the display's request generation itself.
QCoro::Task<> PlayPathsService::replayAfterUnfreeze(quint32 displayID)
{
    // Three sources are tried in turn: the active playlist's current item, the saved version noted
    // for the display, and the stored choice. The first that applies settles the matter; a
    // playlist item that cannot be resolved falls through to the next source.
    if (!engine())
        co_return;
    QPointer<PlayPathsService> self(this);
    // Noted before the first await and passed on to replayStoredLoop, so a request made at any
    // moment of the replay is noticed.
    const PlayRequestGenerations::Generation noted = m_playRequests.generation(displayID);

    PlaylistLibrary& library = playlists();
    if (library.activePlaylistId() && m_deps.resolvePlaylistItem) {
        if (const std::optional<PlaylistItem> item = library.currentItem()) {
            QCoro::Task<std::optional<PlaylistItemPlayback::Resolved>> resolving = m_deps.resolvePlaylistItem(*item);
            const std::optional<PlaylistItemPlayback::Resolved> resolved = co_await std::move(resolving);
            // The engine is asked for again as well, since the answer from before the await may no
            // longer hold.
            if (!self || !engine() || m_playRequests.hasMoved(displayID, noted))
                co_return;
            if (resolved) {
                if (isConnected(displayID)) {
                    engine()->playTransient(resolved->url, resolved->loopId, displayID, true);
                    EditPlaybackState::EditIdsPerDisplay editIds = editPlayback().editIdsPerDisplay();
                    // The id map must follow what plays: a saved version left over from before
                    // would make the next replay and the variant check take this display for one
                    // that shows it.
                    if (resolved->editId)
                        editIds.insert(displayID, *resolved->editId);
                    else
                        editIds.remove(displayID);
                    editPlayback().setEditIdsPerDisplay(editIds);
                }
                // Also reached when the display was unplugged meanwhile. Nothing plays then, and
                // its stored choice is not touched.
                co_return;
            }
        }
    }

    const EditPlaybackState::EditIdsPerDisplay& editIds = editPlayback().editIdsPerDisplay();
    if (const auto shown = editIds.constFind(displayID); shown != editIds.cend()) {
        const QString editId = *shown;
        const std::optional<QString> account =
            m_deps.editsAccount ? m_deps.editsAccount() : LoopEditLibrary::shared().uid();
        // Without an account the saved version cannot be looked up, so the display is released and
        // its stored choice forgotten.
        if (!account) {
            releaseDisplay(displayID);
            co_return;
        }
        QUrl file;
        try {
            // Any exception from the lookup counts as a missing file and releases the display.
            file = m_deps.editFile ? m_deps.editFile(editId) : EditStore::shared().playbackURL(editId);
        } catch (...) {
            releaseDisplay(displayID);
            co_return;
        }
        if (isConnected(displayID))
            engine()->playTransient(file, std::nullopt, displayID, true);
        else
            releaseDisplay(displayID);
        co_return;
    }

    const std::optional<DisplayAssignments::Assignment> stored = storedAssignment(displayID);
    // Nothing is stored that could be forgotten, so clearing the still is enough.
    if (!stored) {
        clearStill(displayID);
        co_return;
    }
    if (stored->isCustom()) {
        // A missing file clears the still but keeps the stored path, so the video can play again
        // once the file is back.
        if (QFileInfo(stored->value).isFile())
            engine()->playTransient(QUrl::fromLocalFile(stored->value), std::nullopt, displayID, true);
        else
            clearStill(displayID);
        co_return;
    }
    QCoro::Task<> replaying = replayStoredLoop(displayID, stored->value, noted);
    co_await std::move(replaying);
}

QCoro::Task<> PlayPathsService::replayStoredLoop(quint32 displayID, QString loopId, PlayRequestGenerations::Generation noted)
{
    QPointer<PlayPathsService> self(this);
    const std::optional<Loop> loop = catalogLoop(loopId);
    // Only a catalog that has delivered its loops can say that one left it; before that an empty
    // list must not cost the user the display's stored choice.
    if (!loop && catalogNow() && catalogNow()->hasDeliveredSnapshot()) {
        releaseDisplay(displayID);
        co_return;
    }
    // Before the catalog has delivered, a cached copy is the only source. Without one the still
    // goes, but the stored choice is kept.
    if (!loop && !cache().isCached(loopId)) {
        clearStill(displayID);
        co_return;
    }
    QUrl file;
    try {
        // A listed loop may be downloaded again in the variant that fits the displays; an unlisted
        // one plays from whatever copy the cache holds.
        if (loop) {
            QCoro::Task<QUrl> fetching = LoopFetch::cachedFile(cache(), *loop, fetchSource(*loop));
            file = co_await std::move(fetching);
        } else {
            QCoro::Task<QUrl> stored = cache().playbackURL(loopId);
            file = co_await std::move(stored);
        }
    } catch (...) {
        // The failure is only noted as an empty address. Acting on it must wait for the test
        // below, since this object may be gone by now.
        file = QUrl();
    }
    // A later request for the display wins; the file stays cached for it.
    if (!self || !engine() || m_playRequests.hasMoved(displayID, noted))
        co_return;
    // A failed fetch may be temporary, so the display is not released and keeps its stored choice.
    if (file.isEmpty())
        clearStill(displayID);
    else if (isConnected(displayID))
        engine()->playTransient(file, loopId, displayID, true);
}

QCoro::Task<> PlayPathsService::downloadUnplayableStoredLoop(quint32 displayID, QString loopId)
{
    // Ties the display to its present generation, so a choice made from now on cancels its part in
    // the download.
    return downloadStoredLoop({displayID, m_playRequests.generation(displayID)}, std::move(loopId));
}

QCoro::Task<> PlayPathsService::downloadStoredLoop(WaitingDisplay display, QString loopId)
{
    // A display that kept its old picture, or was given something since, waits for the user's next play.
    if (!engine() || engine()->hasContent(display.id) || m_playRequests.hasMoved(display.id, display.noted))
        co_return;
    const std::optional<DisplayAssignments::Assignment> stored = storedAssignment(display.id);
    // The stored choice must still be this very loop; a parked entry may be tried again long after
    // it was made.
    if (!stored || !stored->isLoop() || stored->value != loopId)
        co_return;
    const std::optional<Loop> loop = catalogLoop(loopId);
    if (!loop) {
        // The catalog has not listed it (yet): its next listing may.
        parkForRetry(loopId, {display});
        co_return;
    }
    // One download serves all displays that wait for the same loop. If display 1 starts it and
    // display 2 asks during the wait, 2 is appended and both get the file.
    const auto waiting = m_waitingForDownload.find(loopId);
    if (waiting != m_waitingForDownload.end())
        waiting->append(display);
    // The set keeps a loop whose download succeeded from being fetched again when that new file
    // cannot play either.
    if (waiting != m_waitingForDownload.end() || m_downloadedAfterFailure.contains(loopId))
        co_return;
    // Both entries are made before the await, so a call that comes in during the download joins it
    // and does not start a second one.
    m_downloadedAfterFailure.insert(loopId);
    m_waitingForDownload.insert(loopId, {display});
    QPointer<PlayPathsService> self(this);
    QUrl file;
    try {
        QCoro::Task<QUrl> fetching = LoopFetch::cachedFile(cache(), *loop, fetchSource(*loop));
        file = co_await std::move(fetching);
    } catch (const Error& error) {
        Log::info(lcShell(), logType,
                  QStringLiteral("download of %1 after its cached file failed: %2; tried again once the catalog lists "
                                 "anew or the network is back")
                      .arg(loopId, error.message()));
    } catch (...) {
    }
    if (!self)
        co_return;
    // Taken only after the await, so displays that joined in the meantime are included.
    const QList<WaitingDisplay> displays = m_waitingForDownload.take(loopId);
    const bool listedMeanwhile = m_retryWhenFailed.remove(loopId);
    if (file.isEmpty()) {
        // The still stays until then; a download that was made but cannot play is not tried again.
        m_downloadedAfterFailure.remove(loopId);
        // Parking comes before the retry below, which takes its displays from the parked list.
        parkForRetry(loopId, displays);
        // The network may have come back while this try was failing.
        if (listedMeanwhile)
            retryStoredLoopDownloads();
        co_return;
    }
    if (!engine())
        co_return;
    for (const WaitingDisplay& waitingDisplay : displays) {
        // Each display is tested on its own, since one may have been given something new or been
        // unplugged while another still waits.
        if (!m_playRequests.hasMoved(waitingDisplay.id, waitingDisplay.noted) && !engine()->hasContent(waitingDisplay.id)
            && isConnected(waitingDisplay.id))
            engine()->playTransient(file, loopId, waitingDisplay.id, true);
    }
}

void PlayPathsService::parkForRetry(const QString& loopId, const QList<WaitingDisplay>& displays)
{
    // The index operator creates the list for a loop parked for the first time.
    QList<WaitingDisplay>& parked = m_downloadsToRetry[loopId];
    for (const WaitingDisplay& display : displays) {
        // A display is parked once per loop. Parking it again replaces the entry, so the latest
        // noted generation counts.
        const auto same = std::find_if(parked.begin(), parked.end(), [&](const WaitingDisplay& other) { return other.id == display.id; });
        if (same == parked.end())
            parked.append(display);
        else
            *same = display;
    }
}

void PlayPathsService::retryStoredLoopDownloads()
{
    // Downloads already under way are not restarted; the mark makes them try again at once if they
    // fail.
    for (auto loop = m_waitingForDownload.keyBegin(); loop != m_waitingForDownload.keyEnd(); ++loop)
        m_retryWhenFailed.insert(*loop);
    // The list is emptied before the loop, because downloadStoredLoop can park a display again
    // right away when the catalog still does not list the loop. Adding to the map being walked
    // would break the iteration.
    const QHash<QString, QList<WaitingDisplay>> parked = std::exchange(m_downloadsToRetry, {});
    for (auto loop = parked.cbegin(); loop != parked.cend(); ++loop) {
        for (const WaitingDisplay& display : loop.value())
            downloadStoredLoop(display, loop.key());
    }
}

void PlayPathsService::releaseDisplay(quint32 displayID)
{
    // For content that cannot be put back: the still goes, and stopDisplay then forgets the stored
    // choice and the freeze.
    clearStill(displayID);
    stopDisplay(displayID, replayReleaseReason);
}

void PlayPathsService::clearStill(quint32 displayID)
{
    if (engine())
        engine()->clearStill(displayID);
}

void PlayPathsService::refetchVariantsIfNeeded()
{
    if (!engine() || !catalogNow())
        return;
    const QList<quint32> displays = engine()->connectedDisplayIDs();
    // Only a display that plainly plays its own stored loop qualifies. Frozen displays, those
    // showing a saved version or something other than the stored loop, and all displays during a
    // playlist are passed over.
    for (quint32 displayID : displays) {
        if (engine()->frozenDisplays().contains(displayID))
            continue;
        const std::optional<DisplayAssignments::Assignment> stored = storedAssignment(displayID);
        if (!stored || !stored->isLoop())
            continue;
        const auto playing = engine()->loopIdsPerDisplay().constFind(displayID);
        if (playing == engine()->loopIdsPerDisplay().cend() || *playing != stored->value)
            continue;
        if (editPlayback().editIdsPerDisplay().contains(displayID))
            continue;
        const std::optional<Loop> loop = catalogLoop(stored->value);
        if (!loop || playlists().activePlaylistId())
            continue;
        const LoopFetch::Source source = fetchSource(*loop);
        // Runs detached, one per display. Two displays with the same loop may both get here before
        // the file has arrived, and each then swaps for itself.
        if (cache().needsDownload(loop->id, source.variant))
            refreshVariant(displayID, *loop, source);
    }
}

QCoro::Task<> PlayPathsService::refreshVariant(quint32 displayID, Loop loop, LoopFetch::Source source)
{
    QPointer<PlayPathsService> self(this);
    QCoro::Task<LoopFetch::Outcome> fetching = LoopFetch::fetch(cache(), loop, source);
    const LoopFetch::Outcome fetched = co_await std::move(fetching);
    if (!self)
        co_return;
    // fetch reports failures in its result, so no exception handling is needed here. The display
    // goes on playing the file it has.
    if (fetched.failure) {
        Log::warning(lcShell(), logType,
                     QStringLiteral("cap change: refetch failed for %1: %2").arg(loop.id, *fetched.failure));
        co_return;
    }
    // Swapped only where the display still shows that loop; otherwise the file just stays cached.
    if (!engine() || !isConnected(displayID) || engine()->frozenDisplays().contains(displayID)
        || engine()->loopIdsPerDisplay().value(displayID) != loop.id)
        co_return;
    engine()->playTransient(fetched.file, loop.id, displayID, true);
    Log::info(lcShell(), logType,
              QStringLiteral("cap change: swapped %1 on display %2 to %3")
                  .arg(loop.id)
                  .arg(displayID)
                  .arg(source.variant.value_or(QStringLiteral("master"))));
}

// The debounced wallpaper sync and the current-loop file.

void PlayPathsService::scheduleWallpaperSync()
{
    // Made on first use and then restarted by each request. With a delay of 2 s, requests at 0 s
    // and 1.5 s lead to one push at 3.5 s.
    if (!m_wallpaperSyncTimer) {
        m_wallpaperSyncTimer = std::make_unique<QTimer>();
        m_wallpaperSyncTimer->setSingleShot(true);
        m_wallpaperSyncTimer->setTimerType(Qt::PreciseTimer); // never before the 2 s are up
        // The push runs on a later turn, never inside whatever made the request.
        connect(m_wallpaperSyncTimer.get(), &QTimer::timeout, this, &PlayPathsService::pushWallpaperSync, Qt::QueuedConnection);
    }
    // Every request pushes the deadline back.
    m_wallpaperSyncTimer->start(m_deps.wallpaperSyncDelay);
}

void PlayPathsService::pushWallpaperSync()
{
    // Without an account service nobody is signed in.
    if (!engine() || !m_deps.screens || !m_deps.isSignedIn || !m_deps.isSignedIn())
        return;
    // Read when the timer fires and not when the push was requested, so the state after the last
    // change is what gets sent.
    const quint32 mainDisplayId = m_deps.screens->mainDisplayId();
    if (mainDisplayId == 0)
        return;

    WallpaperSyncPair::MainDisplay display;
    // A main display that plays no catalog loop has no entry, and the playing id then stays unset.
    const auto playing = engine()->loopIdsPerDisplay().constFind(mainDisplayId);
    if (playing != engine()->loopIdsPerDisplay().cend())
        display.playingLoopId = *playing;
    display.playsSavedVersion = m_deps.editIdOnDisplay && m_deps.editIdOnDisplay(mainDisplayId).has_value();
    display.storedAssignment = storedAssignment(mainDisplayId);
    // The title comes from the catalog, so a loop it does not list yields none.
    const WallpaperSyncPair pair = WallpaperSyncPair::describe(display, [this](const QString& loopId) -> std::optional<QString> {
        const std::optional<Loop> loop = catalogLoop(loopId);
        return loop ? std::optional<QString>(loop->title) : std::nullopt;
    });
    if (m_deps.syncCurrentWallpaper)
        m_deps.syncCurrentWallpaper(pair.loopId, pair.loopTitle);
}

QString PlayPathsService::currentLoopPathFile()
{
    // The one place that builds the path, in the application's support directory.
    return QDir(AppPaths::appSupportDirectory()).filePath(QStringLiteral("current-loop-path.txt"));
}

void PlayPathsService::writeCurrentLoopPath(const QUrl& fileURL)
{
    // Errors leave the old file in place; nothing else depends on it.
    const QString failure = AtomicFile::tryWrite(currentLoopPathFile(), fileURL.toLocalFile().toUtf8());
    // tryWrite returns the reason as text and does not throw, so a failed write ends as a warning
    // and the play path goes on.
    if (!failure.isEmpty())
        Log::warning(lcShell(), "PlayPathsService", QStringLiteral("current loop path not written: %1").arg(failure));
}

QString PlayPathsService::displayName(quint32 displayID) const
{
    // The name goes into the analytics records; a display that is not connected, or a missing
    // engine, gives "Unknown".
    if (WallpaperEngine* wallpaperEngine = engine()) {
        for (const DisplayInfo& display : wallpaperEngine->connectedDisplays()) {
            if (display.id == displayID)
                return display.name;
        }
    }
    return QStringLiteral("Unknown");
}
