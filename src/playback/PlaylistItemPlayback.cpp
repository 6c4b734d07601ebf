/*
 * Resolves a playlist item to a file and plays it: resolve picks the way by kind, and of the three
 * only the catalog loop has to wait for a fetch. play then asks whether the request still holds,
 * clears the map of shown versions, starts the engine and fills the map again for a saved version.
 * The dependencies are passed by value so that they last through the waits, and the engine pointer
 * is tested again afterwards.
 */
#include "playback/PlaylistItemPlayback.h"

#include "catalog/CacheManager.h"
#include "catalog/UserVideoLibrary.h"
#include "editor/EditPlaybackState.h"
#include "engine/WallpaperEngine.h"
#include "platform/core/UserDefaults.h"
#include "playback/LoopFetch.h"

#include <QFileInfo>

namespace PlaylistItemPlayback {

namespace {

constexpr const char* frameRateCapKey = "frameRateCap30";

QCoro::Task<std::optional<Resolved>> resolveLoop(Dependencies deps, QString loopId)
{
    const auto loop = deps.loopById ? deps.loopById(loopId) : std::nullopt;
    if (!loop || !deps.cache)
        co_return std::nullopt;
    // Without settings the cap counts as off.
    const bool capTo30 = deps.defaults && deps.defaults->boolValue(QString::fromLatin1(frameRateCapKey));
    const LoopFetch::Source source = LoopFetch::sourceFor(*loop, capTo30, deps.variantFor);
    try {
        QCoro::Task<QUrl> fetching = LoopFetch::cachedFile(*deps.cache, *loop, source);
        const QUrl url = co_await std::move(fetching);
        co_return Resolved{url, loop->id, std::nullopt};
    } catch (...) {
        // Whatever the fetch throws ends here, so the caller sees a plain empty result and can go
        // on to another item.
        co_return std::nullopt;
    }
}

std::optional<Resolved> resolveUserVideo(const Dependencies& deps, const QString& refId)
{
    if (!deps.userVideos)
        return std::nullopt;
    for (const UserVideo& video : deps.userVideos->videos()) {
        // Exactly the stored upper-case form: a lower-case id names nothing.
        if (video.idText() != refId)
            continue;
        // The id has matched, so a missing file ends the search instead of moving on to the next
        // video.
        if (!QFileInfo::exists(video.fileURL.toLocalFile()))
            return std::nullopt;
        return Resolved{video.fileURL, std::nullopt, std::nullopt};
    }
    return std::nullopt;
}

std::optional<Resolved> resolveEdit(const Dependencies& deps, const QString& refId)
{
    if (!deps.edits || !deps.editsAccount || !deps.editFile)
        return std::nullopt;
    const QList<LoopEdit> edits = deps.edits();
    const auto edit = std::find_if(edits.cbegin(), edits.cend(), [&](const LoopEdit& e) { return e.id == refId; });
    // Only the presence of an account matters here; its value is not compared with anything.
    if (edit == edits.cend() || !deps.editsAccount())
        return std::nullopt;
    try {
        // The loop id stays empty, so the engine is not told of a catalog loop. editFile throws
        // when there is no file, and that becomes an empty result.
        return Resolved{deps.editFile(edit->id), std::nullopt, edit->id};
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

QCoro::Task<std::optional<Resolved>> resolve(Dependencies deps, PlaylistItem item)
{
    switch (item.kind) {
    case PlaylistItemKind::loop: {
        QCoro::Task<std::optional<Resolved>> loop = resolveLoop(deps, item.refId);
        co_return co_await std::move(loop);
    }
    case PlaylistItemKind::userVideo:
        co_return resolveUserVideo(deps, item.refId);
    case PlaylistItemKind::edit:
        co_return resolveEdit(deps, item.refId);
    }
    // Reached only by a value outside the three kinds.
    co_return std::nullopt;
}

QCoro::Task<bool> play(Dependencies deps, PlaylistItem item, bool crossfade, std::function<bool()> stillValid)
{
    if (!deps.engine)
        co_return false;
    QCoro::Task<std::optional<Resolved>> resolving = resolve(deps, item);
    const std::optional<Resolved> resolved = co_await std::move(resolving);
    // stillValid is asked only once there is a file, so a failed item never reaches it. It must
    // hold a function, since calling an empty std::function throws.
    if (!resolved || !stillValid())
        co_return false;
    WallpaperEngine* engine = deps.engine;
    // The guarded pointer turns null if the engine was destroyed during the wait, so the test at
    // the top is not enough.
    if (!engine)
        co_return false;
    // Cleared for every kind of item before the engine starts, so no display stays marked with the
    // version shown before; a loop or user video leaves the map empty.
    if (deps.editPlayback)
        deps.editPlayback->setEditIdsPerDisplay({});
    engine->playOnAllTransient(resolved->url, resolved->loopId, crossfade);
    if (resolved->editId && deps.editPlayback) {
        EditPlaybackState::EditIdsPerDisplay shown;
        for (const DisplayInfo& display : engine->connectedDisplays())
            shown.insert(display.id, *resolved->editId);
        deps.editPlayback->setEditIdsPerDisplay(shown);
    }
    co_return true;
}

} // namespace PlaylistItemPlayback
