/*
 * Turns catalog query results into published lists and lookups. Live results and the stored
 * listing both go through one publishing step, which decodes the documents, swaps in the new
 * loops, rebuilds the id index and then derives the free and per-season lists. A live result goes
 * on to update the cache and overwrite the stored listing, while an error leaves the published
 * data as it was. A flag set by the first publish keeps the stored listing from replacing live
 * data.
 */
#include "catalog/LoopCatalog.h"

#include "catalog/CacheManager.h"
#include "platform/core/Log.h"

#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <cstdio>

namespace {

// Names compare by Unicode code point, so upper-case ASCII comes before lower-case.
bool codePointLess(const QString& left, const QString& right)
{
    // QString's own comparison goes by UTF-16 units, which differs above U+FFFF: U+1F600 starts
    // with the unit D83D and would come before U+FF01, while by code point it comes after.
    return left.toUcs4() < right.toUcs4();
}

qint64 smallestSortOrder(const QList<Loop>& loops)
{
    // Needs a non-empty list; groupBySeason creates each group with its first loop already in it.
    qint64 smallest = loops.constFirst().sortOrder;
    for (const Loop& loop : loops)
        smallest = std::min(smallest, loop.sortOrder);
    return smallest;
}

} // namespace

LoopCatalog& LoopCatalog::shared()
{
    static LoopCatalog catalog(DocumentStore::shared(), CacheManager::shared(), StoredListing(StoredListing::defaultPath()));
    return catalog;
}

LoopCatalog::LoopCatalog(DocumentStore& store, CacheManager& cache, QObject* parent)
    : LoopCatalog(store, cache, StoredListing(QString()), parent)
{
}

LoopCatalog::LoopCatalog(DocumentStore& store, CacheManager& cache, StoredListing stored, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_cache(cache)
    , m_stored(std::move(stored))
{
}

void LoopCatalog::startListening()
{
    // Dropped first, so that the old subscription is gone before the new one is made.
    m_listener.remove();
    const DocumentStore::Query query { QLatin1String(collection), QStringLiteral("active"), true,
                                       QStringLiteral("sortOrder") };
    QPointer<LoopCatalog> self(this);
    m_listener = m_store.addSnapshotListener(query, [self](const auto& documents, const auto& error) {
        // Each result is handled in its own turn of the event loop, never inside the store.
        QMetaObject::invokeMethod(
            self.data(),
            [self, documents, error] {
                if (self)
                    self->handleSnapshot(documents, error);
            },
            Qt::QueuedConnection);
    });
    // Queued after the subscription's first turn: never on the launch's own path, and skipped
    // when the live result came first.
    if (!m_hasDeliveredSnapshot)
        QMetaObject::invokeMethod(this, &LoopCatalog::publishStoredListing, Qt::QueuedConnection);
}

void LoopCatalog::publishStoredListing()
{
    // A live result may have been handled between the queueing of this call and its turn. An error
    // does not set the flag, so the stored listing still appears after a failed query.
    if (m_hasDeliveredSnapshot)
        return;
    const std::optional<QList<DocumentStore::Document>> documents = m_stored.read();
    if (!documents || m_hasDeliveredSnapshot)
        return;
    Log::info(lcCatalog, "LoopCatalog",
              QStringLiteral("listing the %1 stored catalog entries until the catalog answers").arg(documents->size()));
    publish(*documents);
    setShowsStoredListing(true);
}

void LoopCatalog::setShowsStoredListing(bool shows)
{
    if (m_showsStoredListing == shows)
        return;
    m_showsStoredListing = shows;
    emit showsStoredListingChanged();
}

void LoopCatalog::stopListening()
{
    m_listener.remove();
}

std::optional<Loop> LoopCatalog::loop(const QString& id) const
{
    // Searches the index built by the last publish, so an unreadable entry is not found here.
    const auto found = m_loopIndex.constFind(id);
    if (found == m_loopIndex.cend())
        return std::nullopt;
    return *found;
}

void LoopCatalog::handleSnapshot(const std::optional<QList<DocumentStore::Document>>& documents,
                                 const std::optional<DocumentStore::QueryError>& error)
{
    if (error) {
        std::fprintf(stdout, "[LoopCatalog] listener error: %s\n", error->what());
        std::fflush(stdout);
        m_liveListingFailed = true;
        setLoading(false);
        return;
    }
    if (!documents) {
        setLoading(false);
        return;
    }
    // The exchange stands first so that it runs every time; after the flag check the short circuit
    // would skip it and leave the failure flag set for a later result.
    if (std::exchange(m_liveListingFailed, false) || m_showsStoredListing)
        Log::info(lcCatalog, "LoopCatalog", QStringLiteral("the live catalog is back: %1 entries").arg(documents->size()));
    // Must precede the reconcile below, which reads the loops and unreadable ids set here.
    publish(*documents);
    setShowsStoredListing(false);
    // Only a live result says what left the catalog; the stored one is no reason to delete.
    m_cache.reconcile(m_loops, m_unreadableLoopIds);
    // Stores the documents as received, unreadable ones included, so they are decoded afresh when
    // read back.
    m_stored.write(*documents);
}

// Replaces the published data as a whole.
void LoopCatalog::publish(const QList<DocumentStore::Document>& documents)
{
    QList<Loop> loops;
    QSet<QString> unreadable;
    loops.reserve(documents.size());
    for (const DocumentStore::Document& document : documents) {
        if (auto loop = Loop::fromDocument(document.id, document.data))
            loops.append(std::move(*loop));
        else
            unreadable.insert(document.id);
    }
    // Has to run before the set is moved from below.
    noteUnreadable(unreadable);
    m_loops = std::move(loops);
    m_unreadableLoopIds = std::move(unreadable);
    m_hasDeliveredSnapshot = true;
    // Before the signal: a listener looks the new loops up by id at once.
    indexLoops();
    // During this signal the free and per-season lists still hold the previous result; each has
    // its own signal once replaced.
    emit loopsChanged();
    recomputeDerivedData();
    setLoading(false);
}

// One line per id for the life of the catalog, however often the entry comes back unchanged.
void LoopCatalog::noteUnreadable(const QSet<QString>& ids)
{
    for (const QString& id : ids) {
        if (m_loggedUnreadableIds.contains(id))
            continue;
        m_loggedUnreadableIds.insert(id);
        Log::warning(lcCatalog, "LoopCatalog",
                     QStringLiteral("catalog entry %1 unreadable: kept as unknown, its cached file stays").arg(id));
    }
}

void LoopCatalog::setLoading(bool loading)
{
    m_isLoading = loading;
    emit isLoadingChanged();
}

void LoopCatalog::indexLoops()
{
    m_loopIndex.clear();
    // If two entries share an id, the later one wins in the index, while the list keeps both.
    for (const Loop& loop : std::as_const(m_loops))
        m_loopIndex.insert(loop.id, loop);
}

void LoopCatalog::recomputeDerivedData()
{
    QList<Loop> freeLoops;
    for (const Loop& loop : std::as_const(m_loops)) {
        if (loop.free)
            freeLoops.append(loop);
    }
    m_freeLoops = std::move(freeLoops);
    emit freeLoopsChanged();
    m_loopsBySeason = groupBySeason(m_loops);
    emit loopsBySeasonChanged();
}

QList<LoopCatalog::SeasonGroup> LoopCatalog::groupBySeason(const QList<Loop>& loops)
{
    const QString other = QLatin1String(otherSeason);
    QList<SeasonGroup> groups;
    QHash<QString, qsizetype> groupIndex;
    for (const Loop& loop : loops) {
        // A loop whose season is literally "Other" lands in the same group as those without one.
        const QString key = loop.season.isEmpty() ? other : loop.season;
        const auto found = groupIndex.constFind(key);
        if (found != groupIndex.cend()) {
            groups[*found].second.append(loop);
        } else {
            // The position stays valid because groups are only appended until the sort, after
            // which the index is no longer used.
            groupIndex.insert(key, groups.size());
            groups.append({ key, { loop } });
        }
    }
    std::stable_sort(groups.begin(), groups.end(), [&other](const SeasonGroup& left, const SeasonGroup& right) {
        // Exactly one side is "Other" here, so left goes first only if right is that one. With
        // smallest orders Winter 5, Autumn 2 and Other 1, the result is Autumn, Winter, Other.
        if ((left.first == other) != (right.first == other))
            return right.first == other;
        const qint64 leftSmallest = smallestSortOrder(left.second);
        const qint64 rightSmallest = smallestSortOrder(right.second);
        if (leftSmallest != rightSmallest)
            return leftSmallest < rightSmallest;
        return codePointLess(left.first, right.first);
    });
    // Free 7, paid 1 and free 3 become free 3, free 7, paid 1.
    for (SeasonGroup& group : groups)
        std::stable_sort(group.second.begin(), group.second.end(), [](const Loop& left, const Loop& right) {
            if (left.free != right.free)
                return left.free;
            return left.sortOrder < right.sortOrder;
        });
    return groups;
}

#include "moc_LoopCatalog.cpp"
