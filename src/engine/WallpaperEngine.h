#pragma once

#include "engine/BatteryFreezePolicy.h"
#include "engine/DisplayAssignments.h"
#include "engine/DisplayInfo.h"
#include "engine/FrameRateCapCache.h"
#include "engine/FrozenInfo.h"
#include "platform/display/ScreenSource.h"
#include "platform/media/FrameGrabber.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>
#include <QCoro/QCoroTask>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class CachedLoopSource;
class DisplaySleepMonitor;
class FrozenDisplayStore;
class HeroStills;
class HttpClient;
class LoopPlayer;
class OcclusionMonitor;
class QTimer;
class SystemEvents;
class UserDefaults;
class WallpaperWindow;

// Puts video on the desktop: one desktop-level window per connected display and, for every display that
// plays something, one muted looping player. Lives on the main thread for the life of the process.
class WallpaperEngine : public QObject
{
    Q_OBJECT
    // Published state for views: display ids as numbers, loop ids keyed by the display id's text.
    Q_PROPERTY(QVariantList connectedDisplays READ connectedDisplaysForViews NOTIFY connectedDisplaysChanged FINAL)
    Q_PROPERTY(QVariantList frozenDisplays READ frozenDisplaysForViews NOTIFY frozenDisplaysChanged FINAL)
    Q_PROPERTY(QVariantList renderingDisplays READ renderingDisplaysForViews NOTIFY renderingDisplaysChanged FINAL)
    Q_PROPERTY(QVariantMap loopIdsPerDisplay READ loopIdsPerDisplayForViews NOTIFY loopIdsPerDisplayChanged FINAL)

public:
    enum class SystemPauseReason { machineAsleep, screensAsleep, lowPower, screenLocked };
    Q_ENUM(SystemPauseReason)

    // One playing display's player; during a crossfade the replaced one is kept alive by the fade.
    struct PooledPlayer
    {
        std::shared_ptr<LoopPlayer> player;
    };

    // The user's switch for the 30 fps cap.
    static constexpr const char* frameRateCapKey = "frameRateCap30";
    // The user's switch for freezing every display on battery, and the debounce in seconds (not
    // greater than 0, or absent: defaultBatteryFreezeDebounce).
    static constexpr const char* pauseOnBatteryKey = "pauseOnBattery";
    static constexpr const char* batteryFreezeDebounceSecondsKey = "batteryFreezeDebounceSeconds";
    static constexpr std::chrono::seconds defaultBatteryFreezeDebounce{30};
    // Restored frozen displays show the frame at this time of their file.
    static constexpr double restoredStillSeconds = 1.0;

    using FrozenInfo = ::FrozenInfo;
    using PlayerFactory = std::function<std::shared_ptr<LoopPlayer>(const QUrl& fileURL)>;
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    using FrameGrab = std::function<QCoro::Task<QImage>(FrameGrabber::Request)>;

    struct Dependencies
    {
        ScreenSource* screens = nullptr;
        PlayerFactory makePlayer;
        UserDefaults* defaults = nullptr;
        DisplayAssignments* assignments = nullptr;
        // Sources of the system pauses and of occlusion; a missing one never pauses anything.
        SystemEvents* systemEvents = nullptr;
        DisplaySleepMonitor* displaySleep = nullptr;
        OcclusionMonitor* occlusion = nullptr;
        // The download cache and the catalog: without them no catalog loop is restored or has a hero still.
        CachedLoopSource* loops = nullptr;
        // The manual freezes; without a store the engine keeps its own over `defaults`.
        FrozenDisplayStore* frozenStore = nullptr;
        // Hero still downloads: HttpClient::shared() when absent, into heroStillsDirectory (the cache
        // folder's "heroStills" when empty).
        HttpClient* http = nullptr;
        QString heroStillsDirectory;
        // The time freezes are measured with; the system clock when absent.
        Clock now;
        // Decodes a freeze's still; FrameGrabber::grabAsync when absent.
        FrameGrab grabFrame;
        // What every wallpaper window shows where no video or still covers it.
        QColor surface{Qt::black};
    };

    explicit WallpaperEngine(Dependencies dependencies, QObject* parent = nullptr);
    ~WallpaperEngine() override;

    // Published state.
    const QList<DisplayInfo>& connectedDisplays() const { return m_connectedDisplays; }
    QList<quint32> connectedDisplayIDs() const;
    const QSet<quint32>& frozenDisplays() const { return m_frozenDisplays; }
    const QSet<quint32>& renderingDisplays() const { return m_renderingDisplays; }
    const QHash<quint32, QString>& loopIdsPerDisplay() const { return m_loopIdsPerDisplay; }

    const QHash<quint32, QUrl>& urlPerDisplay() const { return m_urlPerDisplay; }
    // Some display has a player (playing or paused); frozen displays have none.
    bool hasPlayers() const { return !m_players.isEmpty(); }
    const QSet<SystemPauseReason>& systemPauseReasons() const { return m_systemPauseReasons; }
    const QSet<quint32>& occludedDisplays() const { return m_occludedDisplays; }
    // Catalog loops whose cached file a player could not open or decode, until they play again.
    const QSet<QString>& unplayableLoopIds() const { return m_unplayableLoopIds; }
    // Held while at least one player plays (Linux has no process activity to take; this is the flag).
    bool isPlaybackActivityHeld() const { return m_playbackActivity; }

    // Plays on every connected display, frozen ones included, and remembers the choice for all of them
    // and as the default that new displays take.
    void playOnAll(const QUrl& fileURL, const std::optional<QString>& loopId);
    // Plays on one display and remembers the choice for it.
    void play(const QUrl& fileURL, const std::optional<QString>& loopId, quint32 displayID);

    // Plays on every connected display that is not frozen; remembers nothing.
    void playOnAllTransient(const QUrl& fileURL, const std::optional<QString>& loopId, bool crossfade);
    // Plays on one display, frozen or not; remembers nothing.
    void playTransient(const QUrl& fileURL, const std::optional<QString>& loopId, quint32 displayID, bool crossfade);
    void stop(quint32 displayID);
    void stop();

    // What is visibly playing now: display id → catalog loop id (none for the user's own files).
    QHash<quint32, std::optional<QString>> liveContentPerDisplay() const;
    bool hasContent(quint32 displayID) const;

    // Caps every player whose video runs above 31 fps at 30 fps, or lifts the cap; stores the setting.
    void setFrameRateCap(bool on);

    WallpaperWindow* window(quint32 displayID) const;
    LoopPlayer* player(quint32 displayID) const;

    // Freezing displays to stills. A freeze pauses the display's player and then shows a still of its
    // current frame (else of its loop's hero still) in place of the player, which goes away. Without
    // either picture the freeze is undone: the display plays on and is not frozen.
    const QHash<quint32, FrozenInfo>& frozenInfo() const { return m_frozenInfo; }
    void freezeDisplay(quint32 displayID, FreezeSource source);
    // Freezes every display that has a player.
    void freezeAll(FreezeSource source);
    void unfreezeDisplay(quint32 displayID);
    // Manual unfreezes every frozen display; battery only those the battery froze.
    void unfreezeAll(FreezeSource source);
    // Drops every freeze silently, before the user's own playback replaces the stills.
    void clearFreezeForExplicitPlayback();
    void clearStill(quint32 displayID);
    // The display's window in device pixels; empty without a window.
    QSize windowPixelSize(quint32 displayID) const;

    // The battery freeze policy.
    BatteryFreezePolicy::State batteryPolicyState() const { return m_batteryPolicy.state; }
    bool isBatteryDebounceRunning() const { return m_batteryDebounceTimer != nullptr; }
    // The power source says the machine runs on battery (false without UPower).
    bool isOnBattery() const;
    // Call after storing the new value under pauseOnBatteryKey.
    void setPauseOnBattery(bool enabled);

    // Brings back what every display without a player is meant to show, from disk only.
    void restoreAllDisplays();

signals:
    void connectedDisplaysChanged();
    void frozenDisplaysChanged();
    void renderingDisplaysChanged();
    void loopIdsPerDisplayChanged();

    void wallpaperLoopInterruptedByDisconnect(quint32 displayID, const QString& loopId);
    void wallpaperPlaybackAutoRestored(quint32 displayID, const QString& loopId);
    void wallpaperDisplayFrozen(quint32 displayID, const QString& source, const QVariant& loopId);
    void wallpaperDisplayUnfrozen(quint32 displayID, const QString& source, qint64 frozenDurationMs, bool needsReplay);
    void wallpaperFrameRateCapChanged();
    // A display's cached catalog loop could not be opened or decoded: its cache entry and file are
    // gone, and the display shows what it showed before (or the loop's hero still, where it showed
    // nothing).
    void cachedLoopUnplayable(quint32 displayID, const QString& loopId);
    void unplayableLoopIdsChanged();

private:
    // Tests feed the pause inputs directly; nothing else in the application may.
    friend struct WallpaperEngineTestAccess;

    static constexpr const char* logType = "WallpaperEngine";

    // Displays and windows.
    void refreshConnectedDisplays();
    void setupDisplayNotifications();
    void createWindowsForAllDisplays();
    void createWindow(const ScreenDescriptor& screen);
    void handleDisplayChange();
    void removeDisplay(quint32 displayID);
    // Puts every window back on its display's frame (after a desktop switch).
    void reassertWindowFrames();
    QRect wallpaperFrame(const ScreenDescriptor& screen) const;
    QVariantList connectedDisplaysForViews() const;
    QVariantList frozenDisplaysForViews() const;
    QVariantList renderingDisplaysForViews() const;
    QVariantMap loopIdsPerDisplayForViews() const;

    // Playback.
    void startPlaybackInternal(const QUrl& url, const std::optional<QString>& loopId, quint32 displayID, bool crossfade);
    PooledPlayer makePooledPlayer(const QUrl& url, quint32 displayID);
    void releasePlayer(quint32 displayID);
    void teardownPlayback(quint32 displayID);
    void clearFreezeForNewPlayback(quint32 displayID);
    void setLoopId(quint32 displayID, const std::optional<QString>& loopId);

    // Players that cannot play their file.
    void noteStoredChoice(quint32 displayID, bool asDefault);
    void watchForFailure(const std::shared_ptr<LoopPlayer>& player, quint32 displayID);
    void handlePlayerFailure(quint32 displayID, const LoopPlayer* failed);
    void forgetUnplayable(const std::optional<QString>& loopId);
    QCoro::Task<> showHeroStillInstead(quint32 displayID, QString loopId);

    // The frame-rate cap.
    void applyFrameRateCap(const PooledPlayer& pooled, quint32 displayID);
    QCoro::Task<> applyFrameRateCapTask(bool capOn, quint64 generation, QString filePath,
                                        std::shared_ptr<LoopPlayer> player, quint32 displayID);
    QCoro::Task<std::optional<bool>> needsFrameRateCap(QString filePath, quint64 generation);

    // System pauses and occlusion.
    void setupPowerNotifications();
    void setupOcclusionObserver();
    void deferSystemPauseReason(SystemPauseReason reason, bool present);
    void setSystemPauseReason(SystemPauseReason reason, bool present);
    void handleMachineWillSleep();
    void updateOcclusionWindows();
    // Inputs of the play-or-pause decision, fed by the system and occlusion sources.
    void insertSystemPauseReason(SystemPauseReason reason);
    void removeSystemPauseReason(SystemPauseReason reason);
    void setOccludedDisplays(const QSet<quint32>& displays);

    // The play-or-pause decision.
    void reconcilePlayback();

    // Freezes and stills.
    void setupFreezing();
    std::chrono::system_clock::time_point now() const;
    QString displayUuid(quint32 displayID) const;
    void markFrozen(quint32 displayID, FreezeSource source);
    void abandonFreeze(quint32 displayID, FreezeSource source);
    QCoro::Task<> makeFreezeStills();
    QCoro::Task<> makeFreezeStill(quint32 displayID, FreezeSource source, std::optional<QString> loopId);
    QCoro::Task<QImage> grabCurrentFrame(quint32 displayID);
    QCoro::Task<QImage> fetchHeroStill(const QString& loopId);
    QCoro::Task<bool> restoreFrozen(DisplayAssignments::Assignment assignment, quint32 displayID, FreezeSource source);
    QCoro::Task<QImage> restoredStill(DisplayAssignments::Assignment assignment, QSize pixelSize);

    // The battery freeze policy.
    void setupBatteryPolicy();
    void handlePolicyEvent(const BatteryFreezePolicy::Event& event);
    void startBatteryDebounce();
    void stopBatteryDebounce();

    // Restoring displays.
    struct ResolvedAssignment
    {
        QUrl fileURL;
        std::optional<QString> loopId;
    };
    void startRestore(quint32 displayID);
    QCoro::Task<> restorePlaybackForNewWindow(quint32 displayID);
    QCoro::Task<std::optional<ResolvedAssignment>> resolve(DisplayAssignments::Assignment assignment);
    bool canStartRestoredPlayback(quint32 displayID) const;
    void postAutoRestoreNotification(quint32 displayID, const std::optional<QString>& loopId);

    Dependencies m_deps;

    // A display's newest play until its picture replaced the one shown before: what to go back to
    // when its player cannot play the file.
    struct PendingPlay
    {
        std::weak_ptr<LoopPlayer> player;
        // What the display showed before, while it is still on screen.
        std::weak_ptr<LoopPlayer> shownPlayer;
        QUrl shownUrl;
        std::optional<QString> shownLoopId;
        // The play stored its choice (and made it the default) over these.
        bool storedChoice = false;
        bool storedDefault = false;
        std::optional<DisplayAssignments::Assignment> choiceBefore;
        std::optional<DisplayAssignments::Assignment> defaultBefore;
    };
    QHash<quint32, PendingPlay> m_pendingPlays;
    void revertStoredChoice(quint32 displayID, const PendingPlay& pending);
    QSet<QString> m_unplayableLoopIds;

    QHash<quint32, WallpaperWindow*> m_windows;
    QHash<quint32, PooledPlayer> m_players;
    QHash<quint32, QUrl> m_urlPerDisplay;
    QSet<SystemPauseReason> m_systemPauseReasons;
    QSet<quint32> m_frozenDisplays;
    QSet<quint32> m_renderingDisplays;
    QSet<quint32> m_occludedDisplays;
    bool m_playbackActivity = false;
    QHash<quint32, QString> m_loopIdsPerDisplay;
    QList<DisplayInfo> m_connectedDisplays;
    QMetaObject::Connection m_displayParamsObserver;
    FrameRateCapCache m_capCache;
    // Bumped by every change of the cap setting, so a slow probe never applies an outdated setting.
    quint64 m_capGeneration = 0;
    QHash<quint32, FrozenInfo> m_frozenInfo;
    // Freezes waiting for their still, made one at a time: every grab decodes a frame of its own.
    struct PendingStill
    {
        quint32 displayID;
        FreezeSource source;
        std::optional<QString> loopId;
    };
    QList<PendingStill> m_pendingStills;
    bool m_makingStills = false;
    // The last still of this run of freezes: displays of one file at one time and size share it
    // (one grab, one image). Dropped once the run is over.
    struct LastGrab
    {
        FrameGrabber::Request request;
        QImage image;
    };
    std::optional<LastGrab> m_lastGrab;
    std::unique_ptr<FrozenDisplayStore> m_ownFrozenStore;
    std::unique_ptr<HeroStills> m_heroStills;
    BatteryFreezePolicy m_batteryPolicy;
    // Exists only while the policy waits out the debounce.
    std::unique_ptr<QTimer> m_batteryDebounceTimer;
};

inline size_t qHash(WallpaperEngine::SystemPauseReason reason, size_t seed = 0)
{
    return qHash(static_cast<int>(reason), seed);
}
