#pragma once

#include "catalog/Loop.h"
#include "catalog/StoredListing.h"
#include "platform/backend/DocumentStore.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

class CacheManager;

// The live view of the online catalog: the active loops in catalog order, the free ones, and the
// loops grouped by season, replaced as a whole by every result of the catalog query. Each result
// is handed to the download cache, which drops loops that left or changed version, and kept as
// the stored listing. Until the first result of a launch arrives the stored listing stands in for
// it (so what was downloaded lists and plays without the network); it never reaches the cache.
// Main thread only; only the catalog assigns its properties, and every assignment signals.
class LoopCatalog : public QObject
{
    Q_OBJECT
    // Known to QML as a property type of the views that are handed one.
    QML_ANONYMOUS
    // True while the loops come from the stored listing: the catalog has not answered this launch.
    Q_PROPERTY(bool showsStoredListing READ showsStoredListing NOTIFY showsStoredListingChanged FINAL)
public:
    using SeasonGroup = QPair<QString, QList<Loop>>;

    static constexpr const char* collection = "loops";
    // The group of loops without a season.
    static constexpr const char* otherSeason = "Other";

    // The application's catalog on the build's document database and the shared cache; does
    // not subscribe.
    static LoopCatalog& shared();

    // Without a stored listing.
    LoopCatalog(DocumentStore& store, CacheManager& cache, QObject* parent = nullptr);
    LoopCatalog(DocumentStore& store, CacheManager& cache, StoredListing stored, QObject* parent = nullptr);

    const QList<Loop>& loops() const { return m_loops; }
    const QList<Loop>& freeLoops() const { return m_freeLoops; }
    const QList<SeasonGroup>& loopsBySeason() const { return m_loopsBySeason; }
    // True until the first result or error has been handled.
    bool isLoading() const { return m_isLoading; }
    // Whether a complete listing (a query result, or the stored one) has replaced the loops at
    // least once: before that an empty list says nothing about whether a loop is in the catalog
    // (an error ends the loading, not this).
    bool hasDeliveredSnapshot() const { return m_hasDeliveredSnapshot; }
    bool showsStoredListing() const { return m_showsStoredListing; }

    // Replaces any subscription by a new one. Before the first result, the stored listing is
    // published in the next turn of the event loop.
    void startListening();
    // Ends the subscription; the published data stays.
    void stopListening();
    std::optional<Loop> loop(const QString& id) const;
    // Ids of the latest result's entries that could not be decoded: unknown, not gone.
    const QSet<QString>& unreadableLoopIds() const { return m_unreadableLoopIds; }

    // Season groups in display order: "Other" (also the loops without a season) last, the others
    // by their smallest sortOrder, then by name in code-point order; within a group free loops
    // first, then by sortOrder, ties in the given order.
    static QList<SeasonGroup> groupBySeason(const QList<Loop>& loops);

signals:
    void loopsChanged();
    void freeLoopsChanged();
    void loopsBySeasonChanged();
    void isLoadingChanged();
    void showsStoredListingChanged();

private:
    void handleSnapshot(const std::optional<QList<DocumentStore::Document>>& documents,
                        const std::optional<DocumentStore::QueryError>& error);
    void publishStoredListing();
    void publish(const QList<DocumentStore::Document>& documents);
    void setShowsStoredListing(bool shows);
    void indexLoops();
    void recomputeDerivedData();
    void noteUnreadable(const QSet<QString>& ids);
    void setLoading(bool loading);

    DocumentStore& m_store;
    CacheManager& m_cache;
    QList<Loop> m_loops;
    QList<Loop> m_freeLoops;
    QList<SeasonGroup> m_loopsBySeason;
    bool m_isLoading = true;
    bool m_hasDeliveredSnapshot = false;
    bool m_showsStoredListing = false;
    // The last live result was an error: the next one is the catalog coming back.
    bool m_liveListingFailed = false;
    StoredListing m_stored;
    QHash<QString, Loop> m_loopIndex;
    QSet<QString> m_unreadableLoopIds;
    QSet<QString> m_loggedUnreadableIds;
    DocumentStore::ListenerRegistration m_listener;
};
