#pragma once

#include "catalog/Loop.h"
#include "playlists/Playlist.h"
#include "playlists/PlaylistPrefetchProgress.h"
#include "playlists/PlaylistsEncoder.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantList>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class PlaylistItemPlayer;
class UserDefaults;
class WallpaperEngine;

// The user's playlists, stored in the user defaults, and the rotation of the active one: every period
// the next item (in order or drawn at random) goes on the displays through the application's play
// path; an item that cannot play is passed over in the same tick, a playlist with nothing playable
// stops. A tick that falls while the engine's players are all paused is made up when one renders
// again. Saving a playlist fetches its catalog loops into the download cache one by one.
// One instance per process, reached as shared(). Main thread only; every assignment of a published
// property notifies.
class PlaylistLibrary : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList playlists READ playlistsForViews NOTIFY playlistsChanged FINAL)
    // Empty while no playlist rotates.
    Q_PROPERTY(QString activePlaylistId READ activePlaylistIdForViews NOTIFY activePlaylistIdChanged FINAL)
    Q_PROPERTY(QString currentItemId READ currentItemIdForViews NOTIFY currentItemIdChanged FINAL)
    // A PrefetchProgress, or null while no prefetch runs.
    Q_PROPERTY(QVariant prefetching READ prefetchingForViews NOTIFY prefetchingChanged FINAL)

public:
    static constexpr const char* playlistsKey = "tavro.playlists.v1";
    static constexpr const char* activePlaylistIdKey = "tavro.activePlaylistId.v1";
    // Where an unreadable stored list goes before the first save replaces it; a later one gets
    // ".2", ".3" … after it, so no copy replaces an earlier one.
    static constexpr const char* unreadablePlaylistsKey = "tavro.playlists.v1.unreadable";
    static constexpr const char* frameRateCapKey = "frameRateCap30";
    // Re-draws of a shuffle that hit the item just played, before the draw stands anyway.
    static constexpr int shuffleRedraws = 8;

    using PrefetchProgress = PlaylistPrefetchProgress;

    // A running rotation timer; destroying it stops it.
    class RotationTimer
    {
    public:
        virtual ~RotationTimer() = default;
    };
    // A repeating timer that calls `tick` every `period` until it is destroyed.
    using TimerFactory = std::function<std::unique_ptr<RotationTimer>(std::chrono::milliseconds period, std::function<void()> tick)>;

    struct Dependencies
    {
        UserDefaults* defaults = nullptr;
        // The play path of the application; none: every attempt fails without a call.
        std::function<PlaylistItemPlayer*()> player;
        TimerFactory makeTimer;
        // A uniform draw from 0 to count - 1.
        std::function<qint64(qint64 count)> draw;
        // The catalog loop with that id, and the variant to fetch of it for the connected displays.
        std::function<std::optional<Loop>(const QString& loopId)> loopById;
        // Whether the catalog has listed its loops at least once; before that a loop it does not
        // hold is not known to be missing. None: it has.
        std::function<bool()> catalogHasListed;
        std::function<std::optional<QString>(const QMap<QString, QString>& videoUrls, bool capTo30)> variantFor;
        // The download cache.
        std::function<bool(const QString& loopId, const std::optional<QString>& variant)> needsDownload;
        std::function<QCoro::Task<>(QString loopId, QString originalFilename, qint64 version, std::optional<QUrl> directURL,
                                    std::optional<QString> variant)>
            download;
    };

    // The process's services: standard defaults, the delegate's play path, QTimer, the system's random
    // generator, the shared catalog and download cache and the connected displays.
    static Dependencies production();
    static PlaylistLibrary& shared();

    // Reads the stored playlists.
    explicit PlaylistLibrary(Dependencies dependencies, QObject* parent = nullptr);
    ~PlaylistLibrary() override;

    const QList<Playlist>& playlists() const { return m_playlists; }
    const std::optional<QString>& activePlaylistId() const { return m_activePlaylistId; }
    const std::optional<QString>& currentItemId() const { return m_currentItemId; }
    const std::optional<PrefetchProgress>& prefetching() const { return m_prefetching; }

    // The first stored playlist with that id.
    std::optional<Playlist> playlist(const QString& id) const;
    // The item of the active playlist that the rotation last started.
    std::optional<PlaylistItem> currentItem() const;

    // Follows what the engine renders, so a tick missed while nothing renders is made up. A second
    // call replaces the first.
    void observe(WallpaperEngine& engine);
    // The catalog delivered a listing: a rotation that waited for it to know its loops goes on.
    void catalogListed();
    // Every item failed while the catalog had not listed its loops yet: the rotation waits for it.
    bool isWaitingForCatalog() const { return m_waitingForCatalog; }
    // Resumes the stored active playlist, or forgets a stored id that names nothing playable.
    void start();
    // Ends the rotation and forgets the active playlist; what is on screen stays. Ending a
    // rotation, or forgetting a stored one, logs one line with the reason.
    void stop(const QString& reason);
    // Makes a playlist with items the rotating one and shows its first item; the user's own
    // activation first lifts every freeze and shows it whatever the engine does.
    Q_INVOKABLE void activate(const QString& id, bool userInitiated);

    // Replaces the stored playlist with the same id, or appends it; then fetches its loops.
    void upsert(const Playlist& playlist);
    Q_INVOKABLE void deletePlaylist(const QString& id);
    void addItem(const PlaylistItem& item, const QString& playlistId);
    void removeItem(const PlaylistItem& item, const QString& playlistId);

    // Whether a tick was skipped while the engine's players were all paused.
    bool hasMissedTick() const { return m_missedTick; }
    bool isAdvancing() const { return m_advancing; }

signals:
    void playlistsChanged();
    void activePlaylistIdChanged();
    void currentItemIdChanged();
    void prefetchingChanged();

private:
    static constexpr const char* logType = "PlaylistLibrary";

    struct PrefetchEntry
    {
        Loop loop;
        std::optional<QString> variant;
    };

    void load();
    void save();
    QString freeAsideKey() const;
    void setPlaylists(QList<Playlist> playlists);
    void setActivePlaylistId(const std::optional<QString>& id);
    void setCurrentItemId(const std::optional<QString>& id);
    void setPrefetching(const std::optional<PrefetchProgress>& progress);
    std::optional<Playlist> activePlaylist() const;

    // Moves the rotation on by one item; a call while one is in flight is dropped.
    void advance(bool force);
    // Whether the engine lets an unforced advance go on (and notes a tick missed).
    bool engineAllowsAdvance();
    QCoro::Task<> runAttempts(Playlist playlist);
    static bool hasCatalogLoops(const Playlist& playlist);
    qint64 chooseIndex(qint64 count, bool shuffle, std::optional<qint64> previousAttempt) const;
    void restartTimer();
    void renderingDisplaysChanged();

    void prefetch(const Playlist& playlist);
    QCoro::Task<> runPrefetch(quint64 generation, QString name, QList<PrefetchEntry> entries);

    QVariantList playlistsForViews() const;
    QString activePlaylistIdForViews() const { return m_activePlaylistId.value_or(QString()); }
    QString currentItemIdForViews() const { return m_currentItemId.value_or(QString()); }
    QVariant prefetchingForViews() const;

    Dependencies m_deps;
    QList<Playlist> m_playlists;
    PlaylistsEncoder m_encoder;
    std::optional<QString> m_activePlaylistId;
    std::optional<QString> m_currentItemId;
    std::optional<PrefetchProgress> m_prefetching;
    std::unique_ptr<RotationTimer> m_timer;
    std::optional<qint64> m_currentIndex;
    std::optional<qint64> m_lastPlayed;
    bool m_advancing = false;
    bool m_missedTick = false;
    bool m_waitingForCatalog = false;
    QPointer<WallpaperEngine> m_engine;
    QMetaObject::Connection m_renderingObserver;
    // The stored list could not be read: it is copied here before the first save replaces it.
    QString m_unreadableAsideKey;
    // Only the latest prefetch publishes its progress.
    quint64 m_prefetchGeneration = 0;
};
