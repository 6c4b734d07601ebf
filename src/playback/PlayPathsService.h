#pragma once

#include "platform/core/BootClock.h"

#include "engine/DisplayAssignments.h"
#include "playback/LoopFetch.h"
#include "playback/PlayPaths.h"
#include "playback/PlayRequestGenerations.h"
#include "playback/PlaylistItemPlayback.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class CacheManager;
class EditPlaybackState;
class FrozenDisplayStore;
class LoopCatalog;
class PlaylistLibrary;
class QTimer;
class ScreenSource;
class UserDefaults;
struct Loop;
struct PlaylistItem;

// The play and stop paths behind PlayPaths, with what they keep: the play session of each display,
// the replay of a display whose player a freeze released, the swap to the download variant that
// fits the displays, and the debounced push of the main display's wallpaper to the user's cloud
// document. The application object makes one and forwards to it. Main thread only.
class PlayPathsService : public QObject, public PlayPaths
{
public:
    // A display that began to show a catalog loop: the record its stop event is made from.
    struct LoopPlaySession
    {
        QString loopId;
        QString loopTitle;
        bool isFree = false;
        QString displayName;
        // Reported as the start; the duration is measured on the boot clock (time asleep counts), so a clock set
        // back while the session is open never makes it negative.
        QDateTime startedAt;
        BootClock::time_point startedMonotonic;
    };

    // Why a stored video of the user's cannot be set as the wallpaper; nothing when it can.
    using UserVideoRefusal = std::function<QCoro::Task<std::optional<QString>>(QUrl fileURL)>;
    using WallClock = std::function<QDateTime()>;
    using MonotonicClock = std::function<BootClock::time_point()>;

    // What the paths act on. The engine and catalog are read on each use: the application makes
    // them at launch, after the service.
    struct Dependencies
    {
        std::function<WallpaperEngine*()> engine;
        std::function<LoopCatalog*()> catalog;
        ScreenSource* screens = nullptr;
        UserDefaults* defaults = nullptr;
        DisplayAssignments* assignments = nullptr;
        // The shared download cache, edit-playback state, manual-freeze store and playlists when absent.
        std::function<CacheManager&()> cache;
        EditPlaybackState* editPlayback = nullptr;
        FrozenDisplayStore* frozenStore = nullptr;
        PlaylistLibrary* playlists = nullptr;
        // The saved-version library's account and a version's stored file (throws when it has
        // none); the shared library and store when absent.
        std::function<std::optional<QString>()> editsAccount;
        std::function<QUrl(const QString& editId)> editFile;
        // Cloud calls and play-time accounting that nobody waits for.
        std::function<void(const QString& loopId)> recordLoopPlay;
        std::function<void(const QString& loopId, const QString& loopTitle)> syncCurrentWallpaper;
        std::function<qint64(const QString& loopId, quint32 displayID)> secondsSinceLastAccounted;
        std::function<void(qint64 seconds)> incrementPlaySeconds;
        // The saved version shown on a display, if any.
        std::function<std::optional<QString>(quint32 displayID)> editIdOnDisplay;
        // Whether someone is signed in; nobody when absent.
        std::function<bool()> isSignedIn;
        // Brings the crash reports' breadcrumb up to date after a change of what plays.
        std::function<void()> updateCrashBreadcrumb;
        // Checked before a video of the user's is set, and the refusal shown to the user; without
        // a check every video is set at once.
        UserVideoRefusal userVideoRefusal;
        std::function<void(const QString& reason)> refuseUserVideo;
        // The file of the active playlist's current item.
        std::function<QCoro::Task<std::optional<PlaylistItemPlayback::Resolved>>(PlaylistItem item)> resolvePlaylistItem;
        WallClock now;
        MonotonicClock monotonicNow;
        std::chrono::milliseconds wallpaperSyncDelay{2000};
    };

    explicit PlayPathsService(Dependencies dependencies, QObject* parent = nullptr);
    ~PlayPathsService() override;

    WallpaperEngine* engine() const override;
    void playLoop(const QUrl& fileURL, const QString& loopId, PlaySource source) override;
    void playLoop(const QUrl& fileURL, const QString& loopId, quint32 displayID, PlaySource source) override;
    void playCustomWallpaper(const QUrl& fileURL) override;
    void playEdit(const LoopEdit& edit, const QUrl& fileURL, std::optional<quint32> displayID) override;
    void stopLoop(const QString& reason) override;
    void stopLoop(quint32 displayID, const QString& reason) override;
    PlayRequestGenerations& playRequests() override { return m_playRequests; }
    std::optional<DisplayAssignments::Assignment> storedAssignment(quint32 displayID) const override;

    // The user started a playlist: requests still waiting for their files lose every display.
    void playlistActivatedByUser();

    // Restores the stored wallpaper of every connected display that has no player yet.
    void restoreLastLoop();
    // Downloads and plays again the stored loop whose cached file could not play on a display that
    // was left with nothing but its still; once per loop, so a download that cannot play either
    // leaves the still. A download that could not be made (no network, the catalog not listing the
    // loop yet) waits for retryStoredLoopDownloads().
    QCoro::Task<> downloadUnplayableStoredLoop(quint32 displayID, QString loopId);
    // Tries again the downloads that could not be made, for the displays that still wait for them:
    // the catalog has listed anew, or the network is back.
    void retryStoredLoopDownloads();
    // Plays the display's content again after a freeze released its player.
    QCoro::Task<> replayAfterUnfreeze(quint32 displayID);
    // Swaps in the fitting download variant where the connected displays no longer match it.
    void refetchVariantsIfNeeded();

    // Play sessions: the open ones, one opened (replacing an older one without a stop record),
    // and the display's open one closed with its stop record.
    const QHash<quint32, LoopPlaySession>& loopSessions() const { return m_loopSessions; }
    void openSession(quint32 displayID, const LoopPlaySession& session);
    void recordPlayStop(quint32 displayID, const QString& reason);

    // Wallpaper sync: every change asks for a push, which happens once the requests stop.
    void scheduleWallpaperSync();
    void pushWallpaperSync();
    QTimer* wallpaperSyncTimer() const { return m_wallpaperSyncTimer.get(); }
    // The one-line file naming the video last set on every display or on the main display.
    static void writeCurrentLoopPath(const QUrl& fileURL);
    static QString currentLoopPathFile();

    // The catalog loop with that id, first match; none without a catalog.
    std::optional<Loop> catalogLoop(const QString& loopId) const;
    // The connected display's name; "Unknown" otherwise.
    QString displayName(quint32 displayID) const;
    // The main display's id; 0 matches no display.
    quint32 mainDisplayId() const;

    CacheManager& cache() const;
    EditPlaybackState& editPlayback() const;
    PlaylistLibrary& playlists() const;

private:
    static constexpr const char* logType = "AppDelegate";

    LoopCatalog* catalogNow() const;
    // The display's UUID text; empty when it has none or is not connected.
    QString displayUuid(quint32 displayID) const;
    bool frameRateCapOn() const;
    LoopFetch::Source fetchSource(const Loop& loop) const;
    void openSession(quint32 displayID, const Loop& loop, const QString& displayName);
    void logLoopPlayed(const Loop& loop, const QString& scope, PlaySource source, int displayCount,
                       const QString& displayName);
    void updateBreadcrumbAndSync();
    // stopLoop(on:reason:) without moving the display's request generation.
    void stopDisplay(quint32 displayID, const QString& reason);
    // The replay's two ends: the still removed and the display forgotten, or the still only.
    void releaseDisplay(quint32 displayID);
    void clearStill(quint32 displayID);
    bool isConnected(quint32 displayID) const;
    // Loops downloaded again after their cached file failed, and the displays that wait for one.
    struct WaitingDisplay
    {
        quint32 id;
        PlayRequestGenerations::Generation noted;
    };
    QSet<QString> m_downloadedAfterFailure;
    QHash<QString, QList<WaitingDisplay>> m_waitingForDownload;
    QHash<QString, QList<WaitingDisplay>> m_downloadsToRetry;
    // Loops whose download was under way when a retry was asked for: tried again at once if it fails.
    QSet<QString> m_retryWhenFailed;
    QCoro::Task<> downloadStoredLoop(WaitingDisplay display, QString loopId);
    // The displays wait for the loop's next try; a display already waiting keeps one place.
    void parkForRetry(const QString& loopId, const QList<WaitingDisplay>& displays);
    QCoro::Task<> replayStoredLoop(quint32 displayID, QString loopId, PlayRequestGenerations::Generation noted);
    QCoro::Task<> checkThenSetCustomWallpaper(QUrl fileURL);
    void setCustomWallpaper(const QUrl& fileURL);
    QCoro::Task<> refreshVariant(quint32 displayID, Loop loop, LoopFetch::Source source);

    Dependencies m_deps;
    QHash<quint32, LoopPlaySession> m_loopSessions;
    PlayRequestGenerations m_playRequests;
    std::unique_ptr<QTimer> m_wallpaperSyncTimer;
};
