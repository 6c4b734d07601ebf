/*
 * Carries a play request from the choice of a loop to the screen: setOnAll and set wrap their last
 * step in a closure, run marks the loop as working and claims the displays, and fetchAndPlay waits
 * for the file and then hands the closure the displays still unclaimed. The claim comes before the
 * wait, so the order of requests decides who gets a display, not the order in which downloads
 * finish. A failed fetch leaves its message here, while loops the engine could not play are looked
 * up in the engine when asked for. The two remove methods stop displays at once, without a fetch.
 */
#include "playback/PlaybackCoordinator.h"

#include "catalog/CacheManager.h"
#include "catalog/CatalogText.h"
#include "catalog/UserVideo.h"
#include "engine/DisplayAssignments.h"
#include "engine/DisplayVariant.h"
#include "engine/WallpaperEngine.h"
#include "platform/core/Log.h"
#include "platform/core/UserDefaults.h"
#include "platform/display/X11ScreenSource.h"
#include "playback/LoopFetch.h"

#include <QPointer>

#include <algorithm>

namespace {

const QString removedReason = QStringLiteral("removed");

} // namespace

PlaybackCoordinator::PlaybackCoordinator(QObject* parent)
    : PlaybackCoordinator(Dependencies{}, parent)
{
}

PlaybackCoordinator::PlaybackCoordinator(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
{
    // The play paths may have no engine yet at this point; run calls this again for each request.
    followEngine();
}

PlaybackCoordinator::~PlaybackCoordinator() = default;

void PlaybackCoordinator::setOnAll(const Loop& loop, PlaySource source)
{
    PlayPaths* app = paths();
    const QList<quint32> targets = app && app->engine() ? app->engine()->connectedDisplayIDs() : QList<quint32>();
    // The closure runs after the download, when the caller's loop may be gone, so it holds copies.
    // The captured count tells whether any display was lost: with 3 targets, 3 unclaimed gives one
    // call for all, 2 unclaimed gives two calls for single displays.
    const auto play = [loopId = loop.id, source, count = targets.size()](PlayPaths& paths, const QUrl& file,
                                                                         const QList<quint32>& unclaimed) {
        if (unclaimed.size() == count) {
            paths.playLoop(file, loopId, source);
            return;
        }
        // Later requests took some displays: the loop goes on the others only.
        for (quint32 displayID : unclaimed)
            paths.playLoop(file, loopId, displayID, source);
    };
    run(loop, targets, play);
}

void PlaybackCoordinator::set(const Loop& loop, quint32 displayID, PlaySource source)
{
    const auto play = [loopId = loop.id, displayID, source](PlayPaths& paths, const QUrl& file,
                                                            const QList<quint32>& unclaimed) {
        // The request has one target, so an empty list means a later request took it.
        if (!unclaimed.isEmpty())
            paths.playLoop(file, loopId, displayID, source);
    };
    run(loop, {displayID}, play);
}

void PlaybackCoordinator::run(const Loop& loop, const QList<quint32>& targets, PlayStep play)
{
    followEngine();
    // Kept so that a playback failure the engine reports later can be shown under the loop's
    // title.
    m_titles.insert(loop.id, loop.title);
    setWorking(loop.id, true);
    // Only one error is held, so a new request clears it even when it belongs to another loop.
    setErrorMessage({}, std::nullopt);
    // The request claims its displays now, before it waits for the file.
    PlayRequestGenerations::Noted noted;
    if (PlayPaths* app = paths()) {
        // The move has to come before the note: the noted generations then include this request's
        // own claim, and only later requests can make them differ.
        app->playRequests().move(targets, PlayRequestGenerations::loopRequest(loop.id));
        noted = app->playRequests().note(targets);
    }
    fetchAndPlay(loop, targets, std::move(noted), std::move(play));
}

// The parameters are values because the coroutine outlives the caller's references. After the wait
// no member may be touched before self has been tested, as the coordinator can be destroyed during
// a download.
QCoro::Task<> PlaybackCoordinator::fetchAndPlay(Loop loop, QList<quint32> targets, PlayRequestGenerations::Noted noted,
                                                PlayStep play)
{
    QPointer<PlaybackCoordinator> self(this);
    ScreenSource* screens = m_deps.screens ? m_deps.screens : &X11ScreenSource::shared();
    const UserDefaults& defaults = m_deps.defaults ? *m_deps.defaults : UserDefaults::standard();
    // Read once per request, so a changed switch applies from the next request on.
    const bool capTo30 = defaults.boolValue(QString::fromLatin1(WallpaperEngine::frameRateCapKey));
    const LoopFetch::Source source = LoopFetch::sourceFor(loop, capTo30, [screens](const QMap<QString, QString>& videoUrls, bool cap) {
        return DisplayVariant::bestForConnectedDisplays(videoUrls, cap, *screens);
    });

    QCoro::Task<LoopFetch::Outcome> fetching = LoopFetch::fetch(cache(), loop, source);
    const LoopFetch::Outcome fetched = co_await std::move(fetching);
    if (!self)
        co_return;
    // Tested before the claims, so a failed download is reported even when later requests have
    // taken all its displays.
    if (fetched.failure) {
        Log::warning(lcShell(), logType, QStringLiteral("ERROR for %1: %2").arg(loop.id, fetched.detail));
        // What failed and why, in the user's words; the loop id stays in the log.
        setErrorMessage(loop.id, QStringLiteral("Couldn't download %1: %2.")
                                     .arg(CatalogText::isolated(loop.title.isEmpty() ? loop.id : loop.title), *fetched.failure));
        setWorking(loop.id, false);
        co_return;
    }
    // Asked for again rather than kept from run, because the play paths can come or go during the
    // wait.
    if (PlayPaths* app = paths()) {
        // Nothing at all when every display went to a later request; the file stays cached.
        const QList<quint32> unclaimed = app->playRequests().unmoved(noted);
        // An empty note leaves nothing to compare, so the original targets stand. Otherwise, with
        // targets 1 and 2 and a later request for 2, only 1 is played.
        if (noted.isEmpty() || !unclaimed.isEmpty())
            play(*app, fetched.file, noted.isEmpty() ? targets : unclaimed);
    }
    setWorking(loop.id, false);
}

void PlaybackCoordinator::removeFromAll(const QString& loopId, WallpaperEngine& engine)
{
    PlayPaths* app = paths();
    if (!app)
        return;
    const QList<DisplayInfo> displays = engine.connectedDisplays();
    // The map is searched afresh for each display, since stopLoop runs between the lookups and an
    // iterator kept across it could be stale.
    for (const DisplayInfo& display : displays) {
        // What the display shows, not what is stored for it.
        const auto playing = engine.loopIdsPerDisplay().constFind(display.id);
        if (playing != engine.loopIdsPerDisplay().cend() && *playing == loopId)
            app->stopLoop(display.id, removedReason);
    }
}

void PlaybackCoordinator::removeCustomFromAll(const UserVideo& video, WallpaperEngine& engine)
{
    PlayPaths* app = paths();
    if (!app)
        return;
    const QList<DisplayInfo> displays = engine.connectedDisplays();
    for (const DisplayInfo& display : displays) {
        if (engine.loopIdsPerDisplay().contains(display.id))
            continue;
        const std::optional<DisplayAssignments::Assignment> stored = app->storedAssignment(display.id);
        // The stored value of a custom assignment is a local path, not a URL, so the video's URL
        // is converted before the comparison.
        if (stored && stored->isCustom() && stored->value == video.fileURL.toLocalFile())
            app->stopLoop(display.id, removedReason);
    }
}

PlayPaths* PlaybackCoordinator::paths() const
{
    return m_deps.paths ? m_deps.paths() : nullptr;
}

CacheManager& PlaybackCoordinator::cache() const
{
    return m_deps.cache ? *m_deps.cache : CacheManager::shared();
}

// A failed download of this loop comes first, then the engine's list. While the loop is working,
// the engine's entry is held back, because it speaks of an earlier attempt.
std::optional<QString> PlaybackCoordinator::errorMessage(const QString& loopId) const
{
    if (loopId == m_errorLoopId && m_errorMessage)
        return m_errorMessage;
    if (m_followedEngine && m_followedEngine->unplayableLoopIds().contains(loopId) && !m_workingLoopIds.contains(loopId))
        return QStringLiteral("Couldn't play %1").arg(CatalogText::isolated(titleOf(loopId)));
    return std::nullopt;
}

void PlaybackCoordinator::followEngine()
{
    PlayPaths* app = paths();
    WallpaperEngine* engine = app ? app->engine() : nullptr;
    // Following the same engine twice would connect the signal twice, so this returns early. A
    // replaced engine is disconnected first; one already destroyed has left the guarded pointer
    // null.
    if (!engine || engine == m_followedEngine)
        return;
    if (m_followedEngine)
        disconnect(m_followedEngine, nullptr, this, nullptr);
    m_followedEngine = engine;
    connect(engine, &WallpaperEngine::unplayableLoopIdsChanged, this, &PlaybackCoordinator::errorMessageChanged);
}

QString PlaybackCoordinator::titleOf(const QString& loopId) const
{
    // An empty title counts as missing at each step: first the title from a request, then the
    // catalog's, then the bare id.
    QString title = m_titles.value(loopId);
    if (title.isEmpty() && m_deps.loopTitle)
        title = m_deps.loopTitle(loopId);
    return title.isEmpty() ? loopId : title;
}

void PlaybackCoordinator::setErrorMessage(const QString& loopId, const std::optional<QString>& message)
{
    // Both fields are set before the signal, so a slot that asks for a loop's error finds message
    // and owner matching.
    m_errorLoopId = loopId;
    m_errorMessage = message;
    emit errorMessageChanged();
}

void PlaybackCoordinator::setWorking(const QString& loopId, bool working)
{
    if (working)
        m_workingLoopIds.insert(loopId);
    else
        m_workingLoopIds.remove(loopId);
    emit workingLoopIdsChanged();
}

QStringList PlaybackCoordinator::workingLoopIdList() const
{
    QStringList ids(m_workingLoopIds.cbegin(), m_workingLoopIds.cend());
    // A QSet has no dependable order; sorting keeps the list views see stable between changes.
    std::sort(ids.begin(), ids.end());
    return ids;
}

#include "moc_PlaybackCoordinator.cpp"
