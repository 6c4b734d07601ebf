#pragma once

#include "engine/DisplayInfo.h"
#include "engine/FrameRateCapCache.h"
#include "platform/display/ScreenSource.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>

class DisplayAssignments;
class DisplaySleepMonitor;
class LoopPlayer;
class OcclusionMonitor;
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

    using PlayerFactory = std::function<std::shared_ptr<LoopPlayer>(const QUrl& fileURL)>;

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
    const QSet<SystemPauseReason>& systemPauseReasons() const { return m_systemPauseReasons; }
    const QSet<quint32>& occludedDisplays() const { return m_occludedDisplays; }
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
    PooledPlayer makePooledPlayer(const QUrl& url);
    void releasePlayer(quint32 displayID);
    void teardownPlayback(quint32 displayID);
    void clearFreezeForNewPlayback(quint32 displayID);
    void setLoopId(quint32 displayID, const std::optional<QString>& loopId);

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

    Dependencies m_deps;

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
};

inline size_t qHash(WallpaperEngine::SystemPauseReason reason, size_t seed = 0)
{
    return qHash(static_cast<int>(reason), seed);
}
