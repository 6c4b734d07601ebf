#pragma once

#include "platform/core/BootClock.h"

#include "dock/DockController.h"
#include "editor/EditChoice.h"
#include "engine/DisplayAssignments.h"
#include "playlists/PlaylistItemPlayer.h"
#include "playback/LoopFetch.h"
#include "playback/PlayPathsService.h"
#include "playback/PlayRequestGenerations.h"
#include "playback/PlaylistItemPlayback.h"
#include "shell/DisplayProfile.h"
#include "shell/EditorWindowModel.h"
#include "shell/SignInActions.h"
#include "shell/StatusMenuModel.h"
#include "telemetry/ScreenCaptureObserver.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QIcon>
#include <QSystemTrayIcon>
#include <QUrl>
#include <QVariant>
#include <QCoroTask>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AnalyticsClient;
class AuthManager;
class CacheManager;
class DockPanel;
class EditorEscapeFilter;
class EditorPreviewController;
class EditPlaybackState;
class FrozenDisplayStore;
class LoopCatalog;
class ModalPresenter;
class PerformanceMonitor;
class PlaylistLibrary;
class QMenu;
class QTimer;
class QWindow;
class SettingsViewModel;
class SettingsWindow;
class SignInFollower;
class TrayHostWatcher;
class ScreenSource;
class UserDefaults;
class UserVideoLibrary;
class WallpaperEngine;
struct LoopEdit;
struct ScreenDescriptor;

// The application's composition root. Made once by main and kept for the life of the process: at
// launch it creates the long-lived services in a fixed order, installs the tray icon, follows the
// sign-in state and shows the dock or the sign-in card; at quit it flushes telemetry and stops
// playback. Its play and stop paths, play sessions, replays and wallpaper sync are a
// PlayPathsService it makes and forwards to (its PlayPaths operations included); the coordinator
// and the dock get that service.
// Main thread only.
class AppDelegate : public QObject, private SignInActions, public PlaylistItemPlayer, public PlayPaths
{
    Q_OBJECT

public:
    // Where a play of a catalog loop was asked for; analyticsValue gives its "source" parameter.
    using PlaySource = ::PlaySource;
    static QString analyticsValue(PlaySource source) { return playSourceValue(source); }

    // A display that began to show a catalog loop: the record its stop event is made from.
    using LoopPlaySession = PlayPathsService::LoopPlaySession;
    using WallClock = PlayPathsService::WallClock;
    using MonotonicClock = PlayPathsService::MonotonicClock;

    // What the delegate builds the application from; production() gives the real services. Tests
    // replace the parts they observe.
    struct Dependencies
    {
        std::function<std::unique_ptr<WallpaperEngine>()> makeEngine;
        std::function<std::unique_ptr<ModalPresenter>()> makeModalPresenter;
        ScreenSource* screens = nullptr;
        UserDefaults* defaults = nullptr;
        DisplayAssignments* assignments = nullptr;
        // Reached on first use, because creating it restores a stored session.
        std::function<AuthManager&()> auth;
        std::function<LoopCatalog&()> catalog;
        AnalyticsClient* analytics = nullptr;
        std::function<DisplayProfile::Reading()> readDisplayProfile;
        // Cloud calls and play-time accounting that nobody waits for.
        std::function<void(const QString& loopId)> recordLoopPlay;
        std::function<void(const QString& loopId, const QString& loopTitle)> syncCurrentWallpaper;
        std::function<qint64(const QString& loopId, quint32 displayID)> secondsSinceLastAccounted;
        std::function<void(qint64 seconds)> incrementPlaySeconds;
        // The saved version shown on a display, if any.
        std::function<std::optional<QString>(quint32 displayID)> editIdOnDisplay;
        // The shared download cache, edit-playback state and manual-freeze store when absent.
        std::function<CacheManager&()> cache;
        EditPlaybackState* editPlayback = nullptr;
        FrozenDisplayStore* frozenStore = nullptr;
        // The playlists whose rotation every explicit play stops; the shared library when absent.
        PlaylistLibrary* playlists = nullptr;
        // The saved-version library's account and a version's stored file (throws when it has
        // none); the shared library and store when absent.
        std::function<std::optional<QString>()> editsAccount;
        std::function<QUrl(const QString& editId)> editFile;
        // Why a stored video of the user's cannot be set, and the refusal shown; without them
        // every video is set as asked.
        PlayPathsService::UserVideoRefusal userVideoRefusal;
        std::function<void(const QString& reason)> refuseUserVideo;
        WallClock now;
        MonotonicClock monotonicNow;
        std::chrono::milliseconds wallpaperSyncDelay{2000};
        std::chrono::milliseconds variantRefetchDelay{3000};
        std::chrono::milliseconds firstUpdateCheckDelay{3000};
        std::chrono::milliseconds updateCheckInterval{86'400'000};
        // Where editor windows save and raise their alerts; the shared library and presenter when empty.
        EditorWindowModel::Dependencies editorWindow;
    };

    static Dependencies production();

    // The delegate of this process; null before main made it and after it is gone.
    static AppDelegate* shared();

    explicit AppDelegate(Dependencies dependencies, QObject* parent = nullptr);
    ~AppDelegate() override;

    // The start-up sequence; call once, from the event loop's first turn or before it runs.
    void applicationDidFinishLaunching();
    // Closing the last window never quits; only the tray menu's quit item or the system does.
    static bool applicationShouldTerminateAfterLastWindowClosed() { return false; }
    // The shutdown sequence, on QCoreApplication::aboutToQuit.
    void applicationWillTerminate();

    // Services made at launch; null before it.
    WallpaperEngine* engine() const override { return m_engine.get(); }
    DockController* dockController() const { return m_dockController.get(); }
    ModalPresenter* modalPresenter() const { return m_modalPresenter.get(); }
    LoopCatalog* catalog() const { return m_catalog; }
    UserVideoLibrary* userVideoLibrary() const { return m_userVideoLibrary.get(); }
    QSystemTrayIcon* statusItem() const { return m_statusItem.get(); }
    // The tray menu's performance sampler, made on first use.
    PerformanceMonitor& perfMonitor();
    const QHash<quint32, LoopPlaySession>& loopSessions() const { return m_playPaths->loopSessions(); }
    // The play and stop paths, as the coordinator and the dock reach them.
    PlayPaths& playPaths() { return *m_playPaths; }
    PlayPathsService& playPathsService() { return *m_playPaths; }

    // Play and stop paths: the user's explicit choices. Each one ends the play sessions it
    // replaces, records what the displays now show and brings the breadcrumb and sync up to date.
    // A catalog loop (cached) on every connected display, or on one.
    void playLoop(const QUrl& fileURL, const QString& loopId, PlaySource source) override
    {
        m_playPaths->playLoop(fileURL, loopId, source);
    }
    void playLoop(const QUrl& fileURL, const QString& loopId, quint32 displayID, PlaySource source) override
    {
        m_playPaths->playLoop(fileURL, loopId, displayID, source);
    }
    // One of the user's own videos on every display.
    void playCustomWallpaper(const QUrl& fileURL) override { m_playPaths->playCustomWallpaper(fileURL); }
    // The stored file of a saved version on one display, or on every display without one.
    void playEdit(const LoopEdit& edit, const QUrl& fileURL, std::optional<quint32> displayID) override
    {
        m_playPaths->playEdit(edit, fileURL, displayID);
    }
    // Ends every play session with the reason and stops playback on every display; what is
    // stored for the displays stays.
    void stopLoop(const QString& reason) override { m_playPaths->stopLoop(reason); }
    // Stops one display and forgets its stored choice and manual freeze.
    void stopLoop(quint32 displayID, const QString& reason) override { m_playPaths->stopLoop(displayID, reason); }
    // The generation of the latest request per display; the paths above move it.
    PlayRequestGenerations& playRequests() override { return m_playPaths->playRequests(); }
    // What is stored for the display by its UUID; none without a UUID or an entry of its own.
    std::optional<DisplayAssignments::Assignment> storedAssignment(quint32 displayID) const override
    {
        return m_playPaths->storedAssignment(displayID);
    }

    // Restores the stored wallpaper of every connected display that has no player yet.
    void restoreLastLoop() override { m_playPaths->restoreLastLoop(); }
    // Plays the display's content again after a freeze released its player.
    QCoro::Task<> replayAfterUnfreeze(quint32 displayID) { return m_playPaths->replayAfterUnfreeze(displayID); }
    // Swaps in the fitting download variant where the connected displays no longer match it.
    void refetchVariantsIfNeeded() { m_playPaths->refetchVariantsIfNeeded(); }
    // Drops every freeze before the user's own playback replaces the stills.
    void clearFreezeForExplicitPlayback() override;
    // The user started a playlist: requests still waiting for their files lose every display.
    void playlistActivatedByUser() override { m_playPaths->playlistActivatedByUser(); }

    // Playlist items: played on every display that is not frozen, remembering nothing.
    QCoro::Task<bool> playPlaylistItem(PlaylistItem item, bool crossfade, std::function<bool()> stillValid) override;

    // Play sessions: closes the display's open session, if any, with its stop record.
    void recordPlayStop(quint32 displayID, const QString& reason) { m_playPaths->recordPlayStop(displayID, reason); }

    // Wallpaper sync: every change asks for a push, which happens once the requests stop.
    void scheduleWallpaperSync() { m_playPaths->scheduleWallpaperSync(); }
    void pushWallpaperSync() { m_playPaths->pushWallpaperSync(); }
    // The one-line file naming the video last set on every display or on the main display.
    static void writeCurrentLoopPath(const QUrl& fileURL) { PlayPathsService::writeCurrentLoopPath(fileURL); }
    static QString currentLoopPathFile() { return PlayPathsService::currentLoopPathFile(); }

    // Tray icon and windows.
    // The tray icon's picture: it reads on light and on dark panels.
    static QIcon statusItemIcon();
    // Sets whether the application's windows show in the taskbar from the stored switch.
    static void applyDockIconPreference();
    // The tray icon's action. Without a click from the tray host it acts as a left click.
    void menuBarClicked();
    void menuBarClicked(std::optional<StatusMenuModel::Click> click);
    // What the tray host reports: a left click (Trigger) or a right click (Context).
    void statusItemActivated(QSystemTrayIcon::ActivationReason reason);
    // Closes the settings window when there is one.
    void closeSettingsWindow();

    // The tray menu: built afresh, shown at the pointer; returns once it has closed.
    void showContextMenu();
    // The menu while it is open.
    QMenu* currentContextMenu() const;
    // Gives a tray host that draws menus itself the same items, rebuilt each time it opens them.
    void exportStatusMenu();
    // The tray menu's actions.
    void toggleFreezeAll();
    void openWindowAction();
    void checkForUpdates();
    void showAbout();
    void quitApp();
    // Moves the dock to the edge named by its raw value; anything else is ignored.
    void setDockEdge(const QString& rawValue);
    // Explains the performance figures; closes the menu first when it is open.
    void showPerfExplainer();
    // Shows the one settings window, made on first use, in front.
    void showSettingsWindow();
    QWindow* settingsWindow() const;

    // The editor window: one at a time, for one catalog loop, starting from `choice` (the quick
    // adjust's when it moves on to the window). Opening another stops the earlier preview and
    // closes the earlier window.
    void showEditor(const Loop& loop, const EditChoice& choice = {});
    // 920 wide and min(1080, display height - 60) high, centred on the main display's bounds; on
    // the main screen's frame when those are empty; on a 1440 x 900 area at the origin without a
    // screen.
    QRect editorPanelFrame() const;
    static QRect editorPanelFrame(const QList<ScreenDescriptor>& screens, quint32 mainDisplayId);
    // The open editor window and its preview; null when none is open.
    DockPanel* editorPanel() const;
    EditorPreviewController* editorController() const;
    EditorWindowModel* editorModel() const;

private:
    friend struct AppDelegateTestAccess;

    static constexpr const char* logType = "AppDelegate";
    // Milliseconds by which a local-backend build holds back the catalog's first listing.
    static constexpr const char* catalogDelayVariable = "TAVRO_LOCAL_CATALOG_DELAY_MS";

    // Start-up and shutdown steps.
    void installHttpCache();
    void configureBackend();
    void createServices();
    // What the application's dock runs on: this delegate's displays, stores, play paths and windows.
    DockController::Dependencies dockDependencies();
    void logDisplayProfile();
    void updateAnalyticsUserProperties() override;
    void wireCrashReporting();
    void updateCrashBreadcrumb();
    void startScreenCaptureObserver();
    QList<ScreenCaptureObserver::CaptureContent> captureContents() const;
    void installStatusItem();
    void makeStatusItem();
    // Stores the tray icon's pictures where hosts look icons up by name, then names the icon.
    void nameStatusItem();
    void scheduleUpdateChecks();
    void startCatalog();
    void startSignInObserver();
    void showDockOrLogin();
    std::optional<QString> primaryLoopId() const;

    // What a change of the sign-in state does.
    void setAnalyticsUserId(const std::optional<QString>& uid) override;
    void startEditLibrary(const QString& uid) override;
    void stopEditLibrary() override;
    void startPlaylists() override;
    void stopPlaylists() override;
    void dismissLogin() override;
    void presentLogin() override;
    void showDock() override;
    void hideDock() override;
    bool hasSeenOnboarding() const override;
    void showOnboarding() override;
    void stopAllPlayback(const QString& reason) override;
    void closeSettings() override { closeSettingsWindow(); }

    // Pieces the delegate shares with its play paths.
    CacheManager& cache() const { return m_playPaths->cache(); }
    EditPlaybackState& editPlayback() const { return m_playPaths->editPlayback(); }
    PlaylistLibrary& playlists() const { return m_playPaths->playlists(); }
    std::optional<Loop> catalogLoop(const QString& loopId) const { return m_playPaths->catalogLoop(loopId); }
    PlayPathsService::Dependencies playPathsDependencies();

    // Playlist items.
    QCoro::Task<std::optional<PlaylistItemPlayback::Resolved>> resolvePlaylistItemURL(PlaylistItem item);
    PlaylistItemPlayback::Dependencies playlistItemPlayback() const;

    // The tray menu's entries, as widgets or for a tray host's exported menu.
    void fillStatusMenu(QMenu& menu, bool exported);
    // Fills the exported menu again when what it offers has changed, or always with `force`.
    void refreshExportedStatusMenu(bool force);
    void runStatusMenuEntry(const StatusMenuModel::Entry& entry);

    // The editor panel is closing: when it is the current one, its preview stops for good and
    // both go.
    void editorPanelWillClose(DockPanel* panel);

    // Engine notifications.
    void observeWallpaperNotifications();
    void handleAutoRestoredPlayback(quint32 displayID, const QString& loopId);
    void handleDisplayFrozen(quint32 displayID, const QString& source, const QVariant& loopId);
    QCoro::Task<> handleDisplayUnfrozen(quint32 displayID, QString source, qint64 frozenDurationMs, bool needsReplay);
    void handleScreenParametersChanged();
    QString displayName(quint32 displayID) const { return m_playPaths->displayName(displayID); }

    Dependencies m_deps;
    // Made first and gone last: everything the delegate makes may reach the play paths.
    std::unique_ptr<PlayPathsService> m_playPaths;

    // The application's services and windows, in the order launch makes them.
    std::unique_ptr<WallpaperEngine> m_engine;
    std::unique_ptr<QSystemTrayIcon> m_statusItem;
    std::optional<QDateTime> m_contextMenuClosedAt;
    QPointer<QWindow> m_settingsWindow;
    std::unique_ptr<DockController> m_dockController;
    std::unique_ptr<ModalPresenter> m_modalPresenter;
    LoopCatalog* m_catalog = nullptr;
    std::unique_ptr<UserVideoLibrary> m_userVideoLibrary;
    std::unique_ptr<QTimer> m_updateCheckTimer;
    QList<QMetaObject::Connection> m_notificationObservers;
    std::unique_ptr<QTimer> m_variantRefetchWork;
    std::unique_ptr<PerformanceMonitor> m_perfMonitor;
    QPointer<QMenu> m_currentContextMenu;
    std::unique_ptr<QMenu> m_exportedStatusMenu;
    std::optional<StatusMenuModel::State> m_exportedMenuState;
    std::unique_ptr<TrayHostWatcher> m_trayHostWatcher;
    std::unique_ptr<SettingsViewModel> m_settingsModel;
    std::unique_ptr<SettingsWindow> m_settingsHost;
    std::unique_ptr<SignInFollower> m_signInFollower;
    // The editor window; its preview controller is the panel's child and goes with it.
    QPointer<DockPanel> m_editorPanel;
    QPointer<EditorPreviewController> m_editorController;
    // Held by its panel (and by a running save); gone with both.
    QPointer<EditorWindowModel> m_editorModel;
    std::unique_ptr<EditorEscapeFilter> m_editorEscapeFilter;
};
