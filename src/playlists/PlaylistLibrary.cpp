/*
 * Keeps the stored playlists and rotates the active one. activate, timer ticks and news from the
 * engine or the catalog all lead to advance, which lets one attempt loop run at a time;
 * runAttempts tries items until one plays and only then records the position. Edits go through
 * setPlaylists, which announces and then saves, and upsert also fetches missing loops ahead of
 * their turn. The active playlist's id is stored apart from the list, so start can resume it. Both
 * coroutines hold a guarded pointer to the library and test it after each wait.
 */
#include "playlists/PlaylistLibrary.h"

#include "catalog/CacheManager.h"
#include "catalog/LoopCatalog.h"
#include "engine/DisplayVariant.h"
#include "engine/WallpaperEngine.h"
#include "platform/core/Log.h"
#include "platform/core/UserDefaults.h"
#include "platform/display/X11ScreenSource.h"
#include "playlists/LoopDownloadSource.h"
#include "playlists/PlaylistItemPlayer.h"
#include "playlists/PlaylistRotator.h"

#include <QRandomGenerator>
#include <QTimer>

namespace {

// The QTimer is a member, so destroying this object ends the ticks; stop and restartTimer rely on
// that.
class QtRotationTimer : public PlaylistLibrary::RotationTimer
{
public:
    QtRotationTimer(std::chrono::milliseconds period, std::function<void()> tick)
    {
        // A coarse timer may drift by some percent, which does not matter for periods of minutes
        // and lets the system group wake-ups.
        m_timer.setTimerType(Qt::CoarseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, std::move(tick));
        m_timer.start(period);
    }

private:
    QTimer m_timer;
};

QString key(const char* name)
{
    return QString::fromLatin1(name);
}

} // namespace

PlaylistLibrary::Dependencies PlaylistLibrary::production()
{
    Dependencies deps;
    deps.defaults = &UserDefaults::standard();
    // The function is stored, not its result, so the player is looked up at each use and may
    // appear after the library.
    deps.player = &PlaylistItemPlayer::current;
    deps.makeTimer = [](std::chrono::milliseconds period, std::function<void()> tick) -> std::unique_ptr<RotationTimer> {
        return std::make_unique<QtRotationTimer>(period, std::move(tick));
    };
    // The upper bound is excluded: a count of 5 draws 0 to 4. The count has to be positive, and
    // chooseIndex draws only from 2 upwards.
    deps.draw = [](qint64 count) { return static_cast<qint64>(QRandomGenerator::system()->bounded(quint64(count))); };
    deps.loopById = [](const QString& loopId) { return LoopCatalog::shared().loop(loopId); };
    deps.catalogHasListed = [] { return LoopCatalog::shared().hasDeliveredSnapshot(); };
    deps.variantFor = [](const QMap<QString, QString>& videoUrls, bool capTo30) {
        return DisplayVariant::bestForConnectedDisplays(videoUrls, capTo30, X11ScreenSource::shared());
    };
    deps.needsDownload = [](const QString& loopId, const std::optional<QString>& variant) {
        return CacheManager::shared().needsDownload(loopId, variant);
    };
    deps.download = [](QString loopId, QString originalFilename, qint64 version, std::optional<QUrl> directURL,
                       std::optional<QString> variant) {
        return CacheManager::shared().download(loopId, originalFilename, version, directURL, variant);
    };
    return deps;
}

PlaylistLibrary& PlaylistLibrary::shared()
{
    // Never deleted, so its destructor does not run during static teardown at exit.
    static PlaylistLibrary* library = new PlaylistLibrary(production());
    return *library;
}

PlaylistLibrary::PlaylistLibrary(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
{
    // Only the list is read here; the rotation does not resume until start is called.
    load();
}

PlaylistLibrary::~PlaylistLibrary() = default;

// Stored list.

void PlaylistLibrary::load()
{
    // A missing key means nothing was ever saved. That is no damage, so nothing is set aside.
    if (!m_deps.defaults || !m_deps.defaults->contains(key(playlistsKey)))
        return;
    const QByteArray bytes = m_deps.defaults->value(key(playlistsKey)).toByteArray();
    if (const auto stored = Playlist::decodeAll(bytes)) {
        m_playlists = *stored;
        return;
    }
    // Kept aside rather than overwritten by the next, shorter list; never over an earlier copy.
    m_unreadableAsideKey = freeAsideKey();
    Log::warning(lcShell, logType,
                 QStringLiteral("stored playlists unreadable (%1 bytes): starting without them; the original goes to %2 at the next save")
                     .arg(bytes.size())
                     .arg(m_unreadableAsideKey));
}

// "…unreadable", then "…unreadable.2", "…unreadable.3" … for lists found unreadable later.
QString PlaylistLibrary::freeAsideKey() const
{
    // The defaults are used unchecked here; load has tested them before it calls this.
    const QString first = key(unreadablePlaylistsKey);
    QString candidate = first;
    for (int n = 2; m_deps.defaults->contains(candidate); ++n)
        candidate = first + QLatin1Char('.') + QString::number(n);
    return candidate;
}

void PlaylistLibrary::save()
{
    if (!m_deps.defaults)
        return;
    // The unreadable bytes are copied just before they would be overwritten. Clearing the key
    // makes this happen once; otherwise the second save would put the new list over the original.
    if (!m_unreadableAsideKey.isEmpty()) {
        m_deps.defaults->setValue(m_unreadableAsideKey, m_deps.defaults->value(key(playlistsKey)).toByteArray());
        m_unreadableAsideKey.clear();
    }
    m_deps.defaults->setValue(key(playlistsKey), m_encoder.encode(m_playlists));
}

void PlaylistLibrary::setPlaylists(QList<Playlist> playlists)
{
    // The signal goes out before the save, so a directly connected slot sees the new list while
    // the store still holds the old one.
    m_playlists = std::move(playlists);
    emit playlistsChanged();
    save();
}

void PlaylistLibrary::setActivePlaylistId(const std::optional<QString>& id)
{
    // Changes memory only; activate and stop write or remove the stored id.
    m_activePlaylistId = id;
    emit activePlaylistIdChanged();
}

void PlaylistLibrary::setCurrentItemId(const std::optional<QString>& id)
{
    m_currentItemId = id;
    emit currentItemIdChanged();
}

void PlaylistLibrary::setPrefetching(const std::optional<PrefetchProgress>& progress)
{
    m_prefetching = progress;
    emit prefetchingChanged();
}

// Returns a copy, which stays usable when the list is replaced during a wait or an edit.
std::optional<Playlist> PlaylistLibrary::playlist(const QString& id) const
{
    for (const Playlist& candidate : m_playlists) {
        if (candidate.id == id)
            return candidate;
    }
    return std::nullopt;
}

std::optional<Playlist> PlaylistLibrary::activePlaylist() const
{
    // Looked up by id each time, so an edit to the active playlist takes effect at the next
    // advance.
    return m_activePlaylistId ? playlist(*m_activePlaylistId) : std::nullopt;
}

std::optional<PlaylistItem> PlaylistLibrary::currentItem() const
{
    const auto active = activePlaylist();
    if (!active || !m_currentItemId)
        return std::nullopt;
    // An item removed from the playlist is no longer found, even though its id may still be
    // recorded as current.
    for (const PlaylistItem& item : active->items) {
        if (item.id() == *m_currentItemId)
            return item;
    }
    return std::nullopt;
}

// Rotation.

void PlaylistLibrary::observe(WallpaperEngine& engine)
{
    // Dropping the earlier connection first means that observing again, even the same engine,
    // leaves just one.
    disconnect(m_renderingObserver);
    m_engine = &engine;
    // Queued: the engine announces a new set from inside its reconcile, which may run in the
    // middle of a play or an unfreeze; a made-up tick plays only once that has returned.
    m_renderingObserver = connect(&engine, &WallpaperEngine::renderingDisplaysChanged, this,
                                  &PlaylistLibrary::renderingDisplaysChanged, Qt::QueuedConnection);
    // A subscriber hears the current set first.
    renderingDisplaysChanged();
}

void PlaylistLibrary::renderingDisplaysChanged()
{
    // Acts only when a tick was missed. The flag is a single bool, so three ticks missed during a
    // pause lead to one advance, not three.
    if (!m_missedTick || !m_engine || m_engine->renderingDisplays().isEmpty() || !m_activePlaylistId)
        return;
    advance(false);
    // The item just started gets a full period instead of what was left of the old one.
    restartTimer();
}

void PlaylistLibrary::catalogListed()
{
    // Without a catalogHasListed function the catalog counts as listed. The waiting flag is set by
    // runAttempts when every attempt failed before the first listing.
    if (!m_waitingForCatalog || (m_deps.catalogHasListed && !m_deps.catalogHasListed()))
        return;
    m_waitingForCatalog = false;
    if (!m_activePlaylistId)
        return;
    advance(false);
    restartTimer();
}

void PlaylistLibrary::start()
{
    if (!m_deps.defaults || !m_deps.defaults->contains(key(activePlaylistIdKey)))
        return;
    const QString stored = m_deps.defaults->stringValue(key(activePlaylistIdKey));
    const auto resumed = playlist(stored);
    // Resuming is not a user action, so freezes are kept and the engine's state is respected. In
    // the other case stop also removes the stored id, so the next start does not try it again.
    if (resumed && !resumed->items.isEmpty())
        activate(stored, false);
    else
        stop(QStringLiteral("the stored playlist %1 is gone or has no items").arg(stored));
}

void PlaylistLibrary::stop(const QString& reason)
{
    // At startup nothing is active in memory yet, so the stored id is read to name the playlist in
    // the log.
    std::optional<QString> stopped = m_activePlaylistId;
    if (!stopped && m_deps.defaults && m_deps.defaults->contains(key(activePlaylistIdKey)))
        stopped = m_deps.defaults->stringValue(key(activePlaylistIdKey));
    if (stopped)
        Log::info(lcShell, logType, QStringLiteral("rotation stopped: %1 (playlist %2)").arg(reason, *stopped));
    // An attempt loop still waiting for its file is not cancelled here: it finds the active id
    // gone when it wakes and ends by itself.
    m_timer.reset();
    m_missedTick = false;
    m_waitingForCatalog = false;
    setActivePlaylistId(std::nullopt);
    setCurrentItemId(std::nullopt);
    m_currentIndex.reset();
    m_lastPlayed.reset();
    if (m_deps.defaults)
        m_deps.defaults->remove(key(activePlaylistIdKey));
}

void PlaylistLibrary::activate(const QString& id, bool userInitiated)
{
    const auto chosen = playlist(id);
    // An unknown or empty playlist changes nothing, so the current rotation goes on.
    if (!chosen || chosen->items.isEmpty())
        return;
    if (userInitiated) {
        // Both calls precede the advance, so waiting requests have lost their displays and the
        // freezes are dropped before the first item is played.
        if (PlaylistItemPlayer* player = m_deps.player ? m_deps.player() : nullptr) {
            player->playlistActivatedByUser();
            player->clearFreezeForExplicitPlayback();
        }
    }
    setActivePlaylistId(id);
    // Without a position an ordered playlist begins at item 0, and a shuffled one has no last item
    // to avoid.
    m_currentIndex.reset();
    m_lastPlayed.reset();
    if (m_deps.defaults)
        m_deps.defaults->setValue(key(activePlaylistIdKey), id);
    // A user's choice skips the engine check and plays even when nothing renders; a resumed
    // playlist has to pass it.
    advance(userInitiated);
    restartTimer();
}

bool PlaylistLibrary::engineAllowsAdvance()
{
    // Without players the tick is dropped if a display is frozen and goes ahead if none is. With
    // players of which none renders, it is remembered for renderingDisplaysChanged. Needs a
    // non-null engine, which advance tests.
    if (!m_engine->hasPlayers()) {
        // Every display frozen: the tick is dropped, not made up.
        if (!m_engine->frozenDisplays().isEmpty())
            return false;
        m_missedTick = false;
        return true;
    }
    if (m_engine->renderingDisplays().isEmpty()) {
        m_missedTick = true;
        return false;
    }
    m_missedTick = false;
    return true;
}

void PlaylistLibrary::advance(bool force)
{
    // An attempt can wait for a download over several ticks; those ticks are dropped, not queued
    // up.
    if (m_advancing)
        return;
    if (!force && m_engine && !engineAllowsAdvance())
        return;
    const auto active = activePlaylist();
    if (!active || active->items.isEmpty()) {
        stop(QStringLiteral("the playlist is gone or has no items"));
        return;
    }
    // Set before the call, because the coroutine starts running at once and may clear the flag
    // before it returns here.
    m_advancing = true;
    runAttempts(*active);
}

bool PlaylistLibrary::hasCatalogLoops(const Playlist& playlist)
{
    return std::any_of(playlist.items.cbegin(), playlist.items.cend(),
                       [](const PlaylistItem& item) { return item.kind == PlaylistItemKind::loop; });
}

qint64 PlaylistLibrary::chooseIndex(qint64 count, bool shuffle, std::optional<qint64> previousAttempt) const
{
    // Covers a single item, which simply plays again, and keeps the draw from being called with a
    // count below 2.
    if (count < 2)
        return 0;
    if (shuffle) {
        qint64 drawn = m_deps.draw(count);
        // Draws again while the result is the item played last, but at most shuffleRedraws times;
        // after that a repeat is accepted, so the loop ends even if the draw keeps giving one
        // number.
        for (int redraw = 0; m_lastPlayed && drawn == *m_lastPlayed && redraw < shuffleRedraws; ++redraw)
            drawn = m_deps.draw(count);
        return drawn;
    }
    // Within one advance each attempt moves on from the failed one. With 4 items and item 2
    // current, the tries are 3, 0, 1 and 2.
    if (previousAttempt)
        return (*previousAttempt + 1) % count;
    // The remainder also covers a playlist shortened since: position 4 with 3 items left gives (4
    // + 1) % 3 = 2.
    return m_currentIndex ? (*m_currentIndex + 1) % count : 0;
}

// The playlist is a snapshot, so edits made during a wait cannot shift the indexes or the count
// this loop works with.
QCoro::Task<> PlaylistLibrary::runAttempts(Playlist playlist)
{
    QPointer<PlaylistLibrary> self(this);
    const QString advanceId = playlist.id;
    const qint64 count = playlist.items.size();
    // Handed to the player, which may call it after the library is gone; the guarded pointer is
    // therefore tested before the member is read.
    std::function<bool()> stillValid = [self, advanceId] { return self && self->m_activePlaylistId == advanceId; };
    std::optional<qint64> previous;
    bool superseded = false;
    for (qint64 failed = 0;;) {
        const qint64 index = chooseIndex(count, playlist.shuffle, previous);
        previous = index;
        const PlaylistItem item = playlist.items.at(index);
        bool played = false;
        if (PlaylistItemPlayer* player = m_deps.player ? m_deps.player() : nullptr) {
            QCoro::Task<bool> attempt = player->playPlaylistItem(item, playlist.crossfade, stillValid);
            played = co_await std::move(attempt);
            if (!self)
                co_return;
        }
        // Tested before the result is used, so an item of a playlist no longer active is not
        // recorded as current.
        if (m_activePlaylistId != advanceId) {
            superseded = true;
            break;
        }
        if (played) {
            // The position moves only on success; after a round of failures the next advance
            // starts again from the last item that played.
            m_currentIndex = index;
            m_lastPlayed = index;
            setCurrentItemId(item.id());
            break;
        }
        // With 3 items the third failure ends the loop. In the waiting case the playlist stays
        // active and catalogListed tries it again; otherwise the rotation stops and its stored id
        // is removed.
        if (++failed >= count) {
            // Before the catalog's first listing its loops cannot be found: not missing, not yet.
            if (hasCatalogLoops(playlist) && m_deps.catalogHasListed && !m_deps.catalogHasListed())
                m_waitingForCatalog = true;
            else
                stop(QStringLiteral("none of its %1 items could be played").arg(count));
            break;
        }
    }
    // Has to be cleared before the queued advance runs, which would otherwise be dropped.
    m_advancing = false;
    // A playlist activated meanwhile had its own first advance dropped: this is it.
    if (superseded && m_activePlaylistId)
        QMetaObject::invokeMethod(this, [this] { advance(false); }, Qt::QueuedConnection);
}

void PlaylistLibrary::restartTimer()
{
    // The old timer goes first, so none is left running when there is no active playlist.
    m_timer.reset();
    const auto active = activePlaylist();
    if (!active || !m_deps.makeTimer)
        return;
    QPointer<PlaylistLibrary> self(this);
    // The advance is queued instead of called from the tick, because it can reach stop, which
    // destroys the timer whose callback would still be running. The library is tested again when
    // the queued call runs.
    m_timer = m_deps.makeTimer(PlaylistRotator::period(active->frequencyMinutes), [self] {
        if (self)
            QMetaObject::invokeMethod(self, [self] { if (self) self->advance(false); }, Qt::QueuedConnection);
    });
}

// Editing.

void PlaylistLibrary::upsert(const Playlist& playlist)
{
    QList<Playlist> updated = m_playlists;
    const auto existing = std::find_if(updated.begin(), updated.end(), [&](const Playlist& p) { return p.id == playlist.id; });
    // An existing playlist is replaced in place and keeps its position; a new one goes to the end.
    if (existing != updated.end())
        *existing = playlist;
    else
        updated.append(playlist);
    setPlaylists(std::move(updated));
    // Takes up a changed frequency at once and begins a new period; the item on screen is left as
    // it is.
    if (m_activePlaylistId == playlist.id)
        restartTimer();
    prefetch(playlist);
}

void PlaylistLibrary::deletePlaylist(const QString& id)
{
    // Stopping comes first, so listeners told of the shorter list do not find an active id that is
    // missing from it.
    if (m_activePlaylistId == id)
        stop(QStringLiteral("the playlist was deleted"));
    QList<Playlist> remaining = m_playlists;
    remaining.removeIf([&](const Playlist& p) { return p.id == id; });
    setPlaylists(std::move(remaining));
}

void PlaylistLibrary::addItem(const PlaylistItem& item, const QString& playlistId)
{
    QList<Playlist> updated = m_playlists;
    const auto target = std::find_if(updated.begin(), updated.end(), [&](const Playlist& p) { return p.id == playlistId; });
    if (target == updated.end())
        return;
    // Items are equal by kind and refId, so the same loop under another title is not added twice.
    if (!target->items.contains(item))
        target->items.append(item);
    setPlaylists(std::move(updated));
}

void PlaylistLibrary::removeItem(const PlaylistItem& item, const QString& playlistId)
{
    QList<Playlist> updated = m_playlists;
    const auto target = std::find_if(updated.begin(), updated.end(), [&](const Playlist& p) { return p.id == playlistId; });
    if (target == updated.end())
        return;
    // Uses the same equality, so the title passed in need not match the stored one.
    target->items.removeAll(item);
    setPlaylists(std::move(updated));
}

// Prefetch.

void PlaylistLibrary::prefetch(const Playlist& playlist)
{
    if (!m_deps.loopById || !m_deps.needsDownload || !m_deps.download)
        return;
    const bool capTo30 = m_deps.defaults && m_deps.defaults->boolValue(key(frameRateCapKey));
    QList<PrefetchEntry> entries;
    for (const PlaylistItem& item : playlist.items) {
        if (item.kind != PlaylistItemKind::loop)
            continue;
        const auto loop = m_deps.loopById(item.refId);
        if (!loop)
            continue;
        // A free loop has no variant, since it is fetched from its permanent address where that is
        // usable.
        const auto variant = loop->free || !m_deps.variantFor ? std::nullopt : m_deps.variantFor(loop->videoUrls, capTo30);
        // Loops already in the cache are left out, so the progress total counts only real
        // downloads.
        if (m_deps.needsDownload(loop->id, variant))
            entries.append({*loop, variant});
    }
    // Leaves before the generation is raised, so a save with nothing to fetch does not take the
    // progress from a prefetch still running.
    if (entries.isEmpty())
        return;
    const quint64 generation = ++m_prefetchGeneration;
    // Shown before the coroutine starts, since that begins at once and would otherwise have its
    // own progress overwritten by 0.
    setPrefetching(PrefetchProgress{playlist.name, 0, entries.size()});
    runPrefetch(generation, playlist.name, entries);
}

QCoro::Task<> PlaylistLibrary::runPrefetch(quint64 generation, QString name, QList<PrefetchEntry> entries)
{
    QPointer<PlaylistLibrary> self(this);
    const auto download = m_deps.download;
    const qint64 total = entries.size();
    qint64 done = 0;
    // One download at a time: each is awaited before the next begins.
    for (const PrefetchEntry& entry : entries) {
        try {
            QCoro::Task<> fetch = download(entry.loop.id, entry.loop.filename, entry.loop.version,
                                           LoopDownloadSource::directURL(entry.loop), entry.variant);
            co_await std::move(fetch);
        } catch (...) {
            // Counted as done; the item is fetched again when it plays.
        }
        // Placed after the try block so that it covers a finished download and a failed one alike.
        if (!self)
            co_return;
        ++done;
        // A later save's prefetch owns the progress; this one finishes its downloads silently.
        if (generation == m_prefetchGeneration)
            setPrefetching(PrefetchProgress{name, done, total});
    }
    // Only the latest prefetch clears the progress; an older one ending late leaves the newer
    // display alone.
    if (generation == m_prefetchGeneration)
        setPrefetching(std::nullopt);
}

// Views.

QVariantList PlaylistLibrary::playlistsForViews() const
{
    QVariantList list;
    for (const Playlist& playlist : m_playlists)
        list.append(QVariant::fromValue(playlist));
    return list;
}

QVariant PlaylistLibrary::prefetchingForViews() const
{
    // An invalid QVariant reaches QML as undefined, which lets a view test for no prefetch.
    return m_prefetching ? QVariant::fromValue(*m_prefetching) : QVariant();
}

#include "moc_PlaylistLibrary.cpp"
