#pragma once

#include "dock/DockEdge.h"
#include "dock/DockPanelKind.h"
#include "dock/DockTileSources.h"
#include "playlists/PlaylistItem.h"

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <memory>
#include <optional>

class DockTileList;
class EscapeKeyGrab;
class DockUIState;
class DockViewHost;
class FloatingPanel;
class LibrarySelectionModel;
class LoopCatalog;
class LoopEditLibrary;
struct EditChoice;
struct Loop;
class OutsideClickMonitor;
class PlaybackCoordinator;
class PlayPaths;
class ScreenSource;
class UserDefaults;
class UserVideoLibrary;
class WallpaperEngine;
struct ScreenDescriptor;

// Owns the dock: four floating panels on the main display (a click-through scrim over the whole
// display, the strip along the chosen edge, the preview panel for cards and the browse-and-search
// panel), the watch for clicks into other applications that hides it, and the state the dock's
// views share. Made once at launch by the application delegate and kept for the process. Panels
// are made on first need and reused: they are hidden, never destroyed. Main thread only.
class DockController : public QObject
{
    Q_OBJECT

public:
    // A tray click this soon after an outside click hid the dock does not bring it back: the
    // click on the tray icon was that outside click.
    static constexpr qint64 outsideHideGuardMs = 600;
    // The preview and browse panels: centred on the main display, at most this high and 40 short
    // of the display's height.
    static constexpr int centredPanelWidth = 1040;
    static constexpr int previewPanelHeight = 955;
    static constexpr int browsePanelHeight = 655;
    static constexpr int centredPanelRoom = 40;
    // What a card leaves free beside the strip's content: small enough that a card of the designed
    // size stays where it is on a 1920 x 1080 display at every edge.
    static constexpr int cardGapFromStrip = 10;

    // Makes a panel of the kind, framed to `frame`, whose view draws this controller's state.
    using PanelFactory = std::function<std::unique_ptr<FloatingPanel>(DockController& dock, DockPanelKind kind, const QRect& frame)>;

    struct Dependencies
    {
        // The main display and its changes; not owned.
        ScreenSource* screens = nullptr;
        PanelFactory makePanel;
        // The watch for outside clicks, made while the dock is shown.
        std::function<std::unique_ptr<OutsideClickMonitor>()> makeClickMonitor;
        // The Escape key taken from other applications while something the dock opened can be
        // closed and none of this application's windows has the keyboard; made while the dock is
        // shown. None: Escape reaches the dock only through its panels' keyboard.
        std::function<std::unique_ptr<EscapeKeyGrab>()> makeEscapeGrab;
        // Milliseconds of a clock that never goes back.
        std::function<qint64()> monotonicMs;
        // Whether see-through pixels show what lies beneath (a compositing manager runs); without
        // it the scrim's tint would black out the whole display, so it is left out. Unset: always.
        std::function<bool()> compositingActive;
        // Opens the settings window (the browse panel's Settings button).
        std::function<void()> showSettingsWindow;
        // Makes the playback coordinator the dock's views set wallpapers through, on the
        // application's play paths; one on the shared cache and displays without play paths when
        // unset.
        std::function<std::unique_ptr<PlaybackCoordinator>()> makeCoordinator;
        // Where the edge and the favourites are kept; the standard defaults when null.
        UserDefaults* defaults = nullptr;
        // What the strip's tiles are made of; none: no catalog, videos, versions or playlists.
        DockTileSources tileSources;
        // Where the strip plays a video the user just imported, and reads what the displays have
        // stored; none: nothing is played and no video is marked as playing.
        std::function<PlayPaths*()> playPaths;
        // Where quick adjusts save their versions; the shared library when null.
        LoopEditLibrary* editLibrary = nullptr;
        // Opens the editor window on a loop with the quick adjust's choice; none: the quick
        // adjust cannot move on to it.
        std::function<void(const Loop&, const EditChoice&)> openEditor;
    };

    // The application's dock: real panels on the application's screens.
    DockController(WallpaperEngine& engine, LoopCatalog& catalog, UserVideoLibrary* userVideoLibrary,
                   QObject* parent = nullptr, UserDefaults* defaults = nullptr);
    DockController(WallpaperEngine& engine, LoopCatalog& catalog, UserVideoLibrary* userVideoLibrary,
                   Dependencies dependencies, QObject* parent = nullptr);
    ~DockController() override;

    // What the application's dock runs on, for the constructor above.
    static Dependencies productionDependencies(WallpaperEngine& engine, LoopCatalog& catalog,
                                               UserVideoLibrary* userVideoLibrary);

    void show();
    void hide();
    // Hides a shown dock; else shows it, unless an outside click hid it less than
    // outsideHideGuardMs ago.
    void toggle();
    // The strip's browse control: opens the browse panel, brings it before the preview panel, or
    // closes it when it already is in front.
    void toggleBrowse();
    // Opens the playlist builder on a new playlist holding `seed`, or nothing.
    void startPlaylistBuilder(const std::optional<PlaylistItem>& seed);
    // Ends a running quick adjust.
    void endAdjust();
    // Brings a shown dock's panels to the front again.
    void reassertIfVisible();

    bool isShown() const;

    // The state the dock's views share. Setting its edge stores the edge and shows the dock there.
    DockUIState& uiState() const { return *m_uiState; }
    LibrarySelectionModel& selection() const { return *m_selection; }
    // The strip's tiles and what a tap on one does.
    DockTileList& tiles() const { return *m_tiles; }
    // The one coordinator of the dock's and cards' play and remove requests, made with the dock.
    PlaybackCoordinator& coordinator() const { return *m_coordinator; }
    // The callbacks the views are given.
    DockViewHost& viewHost() const { return *m_viewHost; }
    WallpaperEngine& engine() const { return m_engine; }
    LoopCatalog& catalog() const { return m_catalog; }
    UserVideoLibrary* userVideoLibrary() const { return m_userVideoLibrary; }
    // The playlists the tiles show, which the cards then act on.
    PlaylistLibrary* playlistLibrary() const { return m_deps.tileSources.playlists; }
    // Which version each display shows, as the play paths write it; the shared state when unset.
    EditPlaybackState& editPlayback() const;

    // The panels, once made.
    FloatingPanel* panel(DockPanelKind kind) const;

    // The main display in global top-left coordinates: its window-system bounds, else its
    // toolkit frame, else empty.
    QRect currentScreenRect() const;
    // The room the desktop's panels take at the main display's edges.
    QMargins safeInsets() const;
    // The dock panel's frame at `edge`, the current edge when none.
    QRect currentFrame(std::optional<DockEdge> edge = std::nullopt) const;
    // The part of the main display that the desktop's panels leave free; empty when unknown.
    QRect currentWorkArea() const;
    // A panel of the given height limit centred on the main display, inside its work area.
    QRect centredFrame(int heightLimit) const;
    // Where the strip's header and tiles lie in the dock panel (its own coordinates). The preview
    // and browse panels leave that area to the dock, so a tap there always reaches the strip.
    void setDockContentArea(const QRect& area);
    // The part of a panel framed to `frame` that it leaves to the dock, in the panel's coordinates.
    QRect keptClearFor(const QRect& frame) const;
    // Escape: closes the topmost of the browse panel, a card's popover and the card, one a press.
    void escapePressed();
    // Whether Escape is taken from other applications now.
    bool takesEscape() const;

signals:
    void shownChanged(bool shown);

private:
    friend class DockViewHost;

    void subscribe();
    void closePreviewCard();
    void startAdjust();
    void openEditor();
    void refreshPreview();
    void applyAdjustRule();
    void renderCompleted(const QString& editId);
    void setPreviewKeyboard(bool active);
    void closeBrowse();
    void settingsFromBrowse();
    void releasePreviewKeyboard();
    void rebuildForEdgeChange(DockEdge edge);
    void repositionIfVisible(std::optional<DockEdge> edge);
    void reframeCentredPanels();
    // Frames a centred panel and leaves the dock's content clear of it.
    void placeCentred(FloatingPanel& panel, int heightLimit);
    // Tells the preview and browse panels' views where their cards stay clear of the strip.
    void updateCardRoom();
    bool isBrowseFrontmost() const;
    FloatingPanel& createPanelIfNeeded(DockPanelKind kind, const QRect& frame);
    void installMonitors();
    void removeMonitors();
    // Whether Escape has something to close now.
    bool hasClosable() const;
    void updateEscapeGrab();
    const ScreenDescriptor* dockScreen(const QList<ScreenDescriptor>& screens) const;
    bool scrimWanted() const;
    void announceShown();

    WallpaperEngine& m_engine;
    LoopCatalog& m_catalog;
    UserVideoLibrary* m_userVideoLibrary;
    Dependencies m_deps;
    UserDefaults& m_defaults;
    std::unique_ptr<DockUIState> m_uiState;
    std::unique_ptr<LibrarySelectionModel> m_selection;
    std::unique_ptr<DockTileList> m_tiles;
    std::unique_ptr<PlaybackCoordinator> m_coordinator;
    DockViewHost* m_viewHost = nullptr;
    std::unique_ptr<FloatingPanel> m_panels[4];
    std::unique_ptr<OutsideClickMonitor> m_clickMonitor;
    std::unique_ptr<EscapeKeyGrab> m_escapeGrab;
    std::optional<qint64> m_outsideHideAt;
    QRect m_dockContentArea;
    bool m_announcedShown = false;
};
