// The play and stop paths of the delegate: the user's explicit choices of a catalog loop, an own
// video or a saved version on one display or on all, and stopping them again.
#include "shell/AppDelegate.h"

#include "catalog/CacheManager.h"
#include "catalog/LoopCatalog.h"
#include "editor/EditPlaybackState.h"
#include "editor/LoopEdit.h"
#include "engine/DisplayAssignments.h"
#include "engine/DisplayVariant.h"
#include "engine/FrozenDisplayStore.h"
#include "engine/WallpaperEngine.h"
#include "platform/core/UserDefaults.h"
#include "platform/display/ScreenSource.h"
#include "platform/display/X11ScreenSource.h"
#include "playlists/PlaylistLibrary.h"
#include "platform/backend/TavroAnalytics.h"

namespace {

// Nothing in the application reads these any more; they are kept tidy.
const QString customWallpaperNameKey = QStringLiteral("customWallpaperName");
const QString lastLoopIdKey = QStringLiteral("lastLoopId");
const QString lastWallpaperPathKey = QStringLiteral("lastWallpaperPath");
// The stop reason for a session that ends because new content takes over its display.
const QString replacedReason = QStringLiteral("replaced");

} // namespace

// Plays a catalog loop on every connected display. The old state is taken down first (sessions,
// saved versions, playlist), then the engine plays, and only then are the new plays logged and
// their sessions opened.
void AppDelegate::playLoop(const QUrl& fileURL, const QString& loopId, PlaySource source)
{
    // Claimed before anything else: a replay still waiting for its file compares the generation it
    // noted earlier and gives up once the display has moved on.
    m_playRequests.move(m_engine ? m_engine->connectedDisplayIDs() : QList<quint32>(), PlayRequestGenerations::loopRequest(loopId));
    const std::optional<Loop> loop = catalogLoop(loopId);
    if (!loop) {
        // Not (yet) in the catalog: it only plays and is remembered.
        if (m_engine)
            m_engine->playOnAll(fileURL, loopId);
        return;
    }
    const QList<DisplayInfo> displays = m_engine ? m_engine->connectedDisplays() : QList<DisplayInfo>();
    for (const DisplayInfo& display : displays) {
        if (m_loopSessions.contains(display.id))
            recordPlayStop(display.id, replacedReason);
    }
    // replayAfterUnfreeze looks at these ids before the stored assignment, so one left behind
    // would bring a saved version back in place of the loop.
    editPlayback().setEditIdsPerDisplay({});
    // An active playlist comes even earlier in a replay and also keeps refetchVariantsIfNeeded
    // from swapping variants, so it has to end here.
    playlists().stop();
    if (m_engine)
        m_engine->playOnAll(fileURL, loopId);
    if (m_deps.defaults)
        m_deps.defaults->removeObject(customWallpaperNameKey);
    for (const DisplayInfo& display : displays) {
        // One event for each display, each carrying the total: a loop played on three displays
        // gives three events with a display_count of 3.
        logLoopPlayed(*loop, QStringLiteral("all"), source, static_cast<int>(displays.size()), display.name);
        if (m_deps.recordLoopPlay)
            m_deps.recordLoopPlay(loop->id);
        openSession(display.id, *loop, display.name);
    }
    writeCurrentLoopPath(fileURL);
    updateBreadcrumbAndSync();
}

// The same path for one display. Sessions and saved versions of the other displays stay as they
// are, but the playlist stops as a whole.
void AppDelegate::playLoop(const QUrl& fileURL, const QString& loopId, quint32 displayID, PlaySource source)
{
    m_playRequests.move({displayID}, PlayRequestGenerations::loopRequest(loopId));
    const std::optional<Loop> loop = catalogLoop(loopId);
    if (!loop) {
        if (m_engine)
            m_engine->play(fileURL, loopId, displayID);
        return;
    }
    if (m_loopSessions.contains(displayID))
        recordPlayStop(displayID, replacedReason);
    // Worked on as a copy and written back only if this display had an entry, so a display without
    // a saved version causes no write.
    EditPlaybackState::EditIdsPerDisplay editIds = editPlayback().editIdsPerDisplay();
    if (editIds.remove(displayID) > 0)
        editPlayback().setEditIdsPerDisplay(editIds);
    playlists().stop();
    if (m_engine)
        m_engine->play(fileURL, loopId, displayID);
    // mainDisplayId() is 0 when there is no screen source, so the second test keeps a display id
    // of 0 from passing as the main display.
    if (displayID == mainDisplayId() && displayID != 0)
        writeCurrentLoopPath(fileURL);
    const QString name = displayName(displayID);
    logLoopPlayed(*loop, QStringLiteral("single_display"), source, 1, name);
    if (m_deps.recordLoopPlay)
        m_deps.recordLoopPlay(loop->id);
    openSession(displayID, *loop, name);
    updateBreadcrumbAndSync();
}

void AppDelegate::playCustomWallpaper(const QUrl& fileURL)
{
    // The prefix keeps a file's request apart from that of a saved version, which starts with
    // "edit:".
    m_playRequests.move(m_engine ? m_engine->connectedDisplayIDs() : QList<quint32>(),
                        QStringLiteral("custom:") + fileURL.toLocalFile());
    // Connected or not: no session outlives the user's own video.
    const QList<quint32> withSession = m_loopSessions.keys();
    for (quint32 displayID : withSession)
        recordPlayStop(displayID, replacedReason);
    editPlayback().setEditIdsPerDisplay({});
    playlists().stop();
    // No loop id goes with the user's own video, and no session is opened or play logged for it.
    if (m_engine)
        m_engine->playOnAll(fileURL, std::nullopt);
    if (m_deps.defaults) {
        m_deps.defaults->removeObject(lastLoopIdKey);
        m_deps.defaults->setString(customWallpaperNameKey, fileURL.fileName());
    }
    writeCurrentLoopPath(fileURL);
    updateBreadcrumbAndSync();
}

// Plays a saved version on the given display, or on every connected one when none is given. Like
// an own video it plays without a loop id; what is showing is remembered through the edit ids
// instead.
void AppDelegate::playEdit(const LoopEdit& edit, const QUrl& fileURL, std::optional<quint32> displayID)
{
    playlists().stop();
    const QList<quint32> targets =
        displayID ? QList<quint32>{*displayID} : (m_engine ? m_engine->connectedDisplayIDs() : QList<quint32>());
    m_playRequests.move(targets, QStringLiteral("edit:") + edit.id);
    for (quint32 target : targets) {
        if (m_loopSessions.contains(target))
            recordPlayStop(target, replacedReason);
    }
    EditPlaybackState::EditIdsPerDisplay editIds = editPlayback().editIdsPerDisplay();
    // Merged into the present ids. With display 1 on A and display 2 on B, playing C on display 2
    // alone leaves 1 on A and 2 on C.
    for (quint32 target : targets)
        editIds.insert(target, edit.id);
    editPlayback().setEditIdsPerDisplay(editIds);
    if (m_engine) {
        if (displayID)
            m_engine->play(fileURL, std::nullopt, *displayID);
        else
            m_engine->playOnAll(fileURL, std::nullopt);
    }
    if (m_deps.defaults)
        m_deps.defaults->removeObject(lastLoopIdKey);
    updateBreadcrumbAndSync();
}

// Stops every display. Sessions are ended for all displays that have one, connected or not, each
// with the caller's reason.
void AppDelegate::stopLoop(const QString& reason)
{
    // No request takes the place of the old one, so a replay under way finds its display moved and
    // plays nothing.
    m_playRequests.moveEvery(m_engine ? m_engine->connectedDisplayIDs() : QList<quint32>(), std::nullopt);
    const QList<quint32> withSession = m_loopSessions.keys();
    for (quint32 displayID : withSession)
        recordPlayStop(displayID, reason);
    if (m_engine)
        m_engine->stop();
    editPlayback().setEditIdsPerDisplay({});
    if (m_deps.defaults) {
        m_deps.defaults->removeObject(lastLoopIdKey);
        m_deps.defaults->removeObject(lastWallpaperPathKey);
        m_deps.defaults->removeObject(customWallpaperNameKey);
    }
    updateBreadcrumbAndSync();
}

void AppDelegate::stopLoop(quint32 displayID, const QString& reason)
{
    m_playRequests.move({displayID}, std::nullopt);
    stopDisplay(displayID, reason);
}

// The stop without the generation move, kept apart from stopLoop because releaseDisplay also ends
// here, from within a replay that must not claim the display for itself.
void AppDelegate::stopDisplay(quint32 displayID, const QString& reason)
{
    recordPlayStop(displayID, reason);
    if (m_engine)
        m_engine->stop(displayID);
    EditPlaybackState::EditIdsPerDisplay editIds = editPlayback().editIdsPerDisplay();
    if (editIds.remove(displayID) > 0)
        editPlayback().setEditIdsPerDisplay(editIds);
    // A choice left in the store would be found by the next replay and put back on the stopped
    // display.
    if (m_deps.assignments)
        m_deps.assignments->clear(displayID);
    if (m_deps.frozenStore)
        m_deps.frozenStore->clear(displayID);
    updateBreadcrumbAndSync();
}

// Claims the displays for the playlist, so that a replay begun before the activation cannot play
// over its items.
void AppDelegate::playlistActivatedByUser()
{
    m_playRequests.moveEvery(m_engine ? m_engine->connectedDisplayIDs() : QList<quint32>(), std::nullopt);
}

// Pieces shared by the paths.

CacheManager& AppDelegate::cache() const
{
    return m_deps.cache ? m_deps.cache() : CacheManager::shared();
}

EditPlaybackState& AppDelegate::editPlayback() const
{
    return m_deps.editPlayback ? *m_deps.editPlayback : EditPlaybackState::shared();
}

PlaylistLibrary& AppDelegate::playlists() const
{
    return m_deps.playlists ? *m_deps.playlists : PlaylistLibrary::shared();
}

// Gives an empty string for id 0, without a screen source and for a display that is not listed;
// storedAssignment takes that as nothing stored.
QString AppDelegate::displayUuid(quint32 displayID) const
{
    if (!m_deps.screens || displayID == 0)
        return QString();
    for (const ScreenDescriptor& screen : m_deps.screens->screens()) {
        if (screen.displayId == displayID)
            return screen.uuid;
    }
    return QString();
}

std::optional<DisplayAssignments::Assignment> AppDelegate::storedAssignment(quint32 displayID) const
{
    const QString uuid = displayUuid(displayID);
    if (uuid.isEmpty() || !m_deps.assignments)
        return std::nullopt;
    // Assignments are looked up by the display's uuid, not by its numeric id.
    return m_deps.assignments->assignment(uuid);
}

quint32 AppDelegate::mainDisplayId() const
{
    return m_deps.screens ? m_deps.screens->mainDisplayId() : 0;
}

bool AppDelegate::isConnected(quint32 displayID) const
{
    return m_engine && m_engine->connectedDisplayIDs().contains(displayID);
}

bool AppDelegate::frameRateCapOn() const
{
    return m_deps.defaults && m_deps.defaults->boolForKey(QString::fromLatin1(WallpaperEngine::frameRateCapKey));
}

// Worked out anew on each call from the present cap setting, which is how refetchVariantsIfNeeded
// notices that another variant is now wanted.
LoopFetch::Source AppDelegate::fetchSource(const Loop& loop) const
{
    ScreenSource* screens = m_deps.screens ? m_deps.screens : &X11ScreenSource::shared();
    return LoopFetch::sourceFor(loop, frameRateCapOn(), [screens](const QMap<QString, QString>& videoUrls, bool capTo30) {
        return DisplayVariant::bestForConnectedDisplays(videoUrls, capTo30, *screens);
    });
}

// Returns a copy, so a caller may keep the loop across an await. An empty result means either no
// catalog or no such loop; replayStoredLoop asks hasDeliveredSnapshot before it takes the loop as
// gone.
std::optional<Loop> AppDelegate::catalogLoop(const QString& loopId) const
{
    if (!m_catalog)
        return std::nullopt;
    for (const Loop& loop : m_catalog->loops()) {
        if (loop.id == loopId)
            return loop;
    }
    return std::nullopt;
}

void AppDelegate::openSession(quint32 displayID, const Loop& loop, const QString& displayName)
{
    // Overwrites the display's earlier session without recording its stop, so both playLoop paths
    // call recordPlayStop first.
    m_loopSessions.insert(displayID,
                          LoopPlaySession{loop.id, loop.title, loop.free, displayName, m_deps.now(), m_deps.monotonicNow()});
}

// handleAutoRestoredPlayback builds the same event with the same keys by itself; a key changed
// here has to change there too.
void AppDelegate::logLoopPlayed(const Loop& loop, const QString& scope, PlaySource source, int displayCount,
                                const QString& displayName)
{
    TavroAnalytics::log(QStringLiteral("tavro_loop_played"),
                        {
                            {QStringLiteral("loop_id"), loop.id},
                            {QStringLiteral("loop_title"), loop.title},
                            {QStringLiteral("is_free"), loop.free ? QStringLiteral("true") : QStringLiteral("false")},
                            {QStringLiteral("scope"), scope},
                            {QStringLiteral("source"), analyticsValue(source)},
                            {QStringLiteral("display_count"), displayCount},
                            {QStringLiteral("display_name"), displayName},
                        });
}

// Called last in each path, once engine, edit ids and defaults hold the new state.
void AppDelegate::updateBreadcrumbAndSync()
{
    if (!m_engine)
        return;
    updateCrashBreadcrumb();
    scheduleWallpaperSync();
}
