/*
 * Stores the cap setting and brings it to each player through a task of its own. Turning the cap
 * on first needs the video's frame rate, taken from the cache or from a probe of the file, while
 * lifting it needs no probe. Because a probe can outlast the player or the setting it began with,
 * the task checks both again before it touches the player.
 */
#include "engine/WallpaperEngine.h"

#include "platform/core/Log.h"
#include "platform/core/UserDefaults.h"
#include "platform/media/LoopPlayer.h"
#include "platform/media/MediaInspector.h"

#include <QTimer>

// The 30 fps cap: players of videos above 31 fps render at most 30 frames a second while it is on.

void WallpaperEngine::setFrameRateCap(bool on)
{
    m_deps.defaults->setValue(QLatin1String(frameRateCapKey), on);
    // Raised before the players are visited, so the tasks scheduled below carry the new number. If
    // on gives 1 and a quick off gives 2, a probe begun under 1 finds 2 at its end and changes
    // nothing.
    ++m_capGeneration;
    if (!on)
        m_capCache.clear();
    for (auto it = m_players.cbegin(); it != m_players.cend(); ++it)
        applyFrameRateCap(it.value(), it.key());
    emit wallpaperFrameRateCapChanged();
}

void WallpaperEngine::applyFrameRateCap(const PooledPlayer& pooled, quint32 displayID)
{
    const bool capOn = m_deps.defaults->boolValue(QLatin1String(frameRateCapKey));
    // A URL that is not a local file gives an empty path here; the player's own path is then
    // tried, and without either there is nothing to probe.
    QString filePath = m_urlPerDisplay.value(displayID).toLocalFile();
    if (filePath.isEmpty())
        filePath = pooled.player->filePath();
    if (filePath.isEmpty())
        return;
    // The work runs as a task of its own, after the caller has returned.
    QTimer::singleShot(0, this, [this, capOn, generation = m_capGeneration, filePath, player = pooled.player, displayID] {
        applyFrameRateCapTask(capOn, generation, filePath, player, displayID);
    });
}

QCoro::Task<> WallpaperEngine::applyFrameRateCapTask(bool capOn, quint64 generation, QString filePath,
                                                     std::shared_ptr<LoopPlayer> player, quint32 displayID)
{
    QPointer<WallpaperEngine> self(this);
    if (capOn) {
        const std::optional<bool> needsCap = co_await needsFrameRateCap(filePath, generation);
        if (!self)
            co_return;
        // An unknown frame rate counts as no need for the cap, so the player is left as it is.
        if (!needsCap.value_or(false)) {
            Log::info(lcEngine, logType,
                      QStringLiteral("frame-rate cap: display %1 source is <= 30fps or unreadable, no-op").arg(displayID));
            co_return;
        }
    }
    // The task shares ownership of its player, so the address cannot be reused during the probe
    // and comparing pointers is enough to spot a replacement.
    const auto current = m_players.constFind(displayID);
    if (current == m_players.cend() || current->player != player) {
        Log::info(lcEngine, logType, QStringLiteral("frame-rate cap: display %1 player changed mid-apply, skipped").arg(displayID));
        co_return;
    }
    // A later change of the setting has its own application under way; it decides.
    if (generation != m_capGeneration) {
        Log::info(lcEngine, logType, QStringLiteral("frame-rate cap: display %1 setting changed meanwhile, skipped").arg(displayID));
        co_return;
    }
    player->setFrameRateCap(capOn);
    Log::info(lcEngine, logType,
              QStringLiteral("frame-rate cap %1 on display %2 (%3 items)")
                  .arg(capOn ? QStringLiteral("ON (30fps)") : QStringLiteral("OFF"))
                  .arg(displayID)
                  .arg(1));
}

QCoro::Task<std::optional<bool>> WallpaperEngine::needsFrameRateCap(QString filePath, quint64 generation)
{
    QPointer<WallpaperEngine> self(this);
    if (const std::optional<bool> cached = m_capCache.lookup(filePath))
        co_return cached;
    // Taken before the probe, so the result is stored with the identity the file had when reading
    // began.
    const auto identity = FrameRateCapCache::fileIdentity(filePath);
    const MediaInspector::MediaInfo info = co_await MediaInspector::inspectAsync(filePath);
    // An unreadable rate is not stored, so the next application probes the file again.
    if (!self || !info.nominalFrameRate)
        co_return std::nullopt;
    const bool needsCap = FrameRateCapCache::needsCap(info.nominalFrameRate);
    // Switching the cap off empties the cache; a probe that finishes afterwards must not refill it.
    if (identity && generation == m_capGeneration)
        m_capCache.store(filePath, *identity, needsCap);
    co_return needsCap;
}
