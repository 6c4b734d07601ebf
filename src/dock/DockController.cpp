/*
 * Shows, hides and places the dock's floating panels (dock, scrim, preview and browse) and decides
 * when the preview and browse panels may take the keyboard. What the preview has to show comes
 * from the UI state and the library selection; their change signals arrive queued and lead to
 * refreshPreview, which opens or hides that panel. Panels are made on first use by an injected
 * factory and then kept. show() installs the Escape grab and the outside-click monitor, and hide()
 * removes them. Frames are worked out afresh from the screen source at each placement, so nothing
 * about the screens is cached here.
 */
#include "dock/DockController.h"

#include "cards/CardFit.h"
#include "cards/OpenPopovers.h"
#include "catalog/LoopCatalog.h"
#include "dock/DockGeometry.h"
#include "dock/DockTileList.h"
#include "playback/PlayPaths.h"
#include "dock/DockUIState.h"
#include "dock/DockViewHost.h"
#include "dock/LibrarySelectionModel.h"
#include "editor/AdjustSession.h"
#include "editor/EditPlaybackState.h"
#include "modals/ModalPresenter.h"
#include "modals/TavroAlert.h"
#include "platform/core/AppNotifications.h"
#include "platform/core/UserDefaults.h"
#include "platform/display/ScreenSource.h"
#include "platform/window/EscapeKeyGrab.h"
#include "platform/window/FloatingPanel.h"
#include "platform/window/OutsideClickMonitor.h"
#include "playback/PlaybackCoordinator.h"

#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {

// The enum's value is the index into m_panels, so each kind must keep a value inside that array.
int slot(DockPanelKind kind)
{
    return int(kind);
}

} // namespace

// Takes the production dependencies and replaces just their defaults. A null pointer is fine: the
// constructor below then falls back to UserDefaults::standard().
DockController::DockController(WallpaperEngine& engine, LoopCatalog& catalog, UserVideoLibrary* userVideoLibrary,
                               QObject* parent, UserDefaults* defaults)
    : DockController(engine, catalog, userVideoLibrary, [&] {
          Dependencies deps = productionDependencies(engine, catalog, userVideoLibrary);
          deps.defaults = defaults;
          return deps;
      }(), parent)
{
}

// The initialisers build on each other: m_defaults is read from m_deps, and the UI state and
// selection are built from m_defaults. Members are initialised in the order the class declares
// them, so that order must stay deps, defaults, then the two states.
DockController::DockController(WallpaperEngine& engine, LoopCatalog& catalog, UserVideoLibrary* userVideoLibrary,
                               Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_engine(engine)
    , m_catalog(catalog)
    , m_userVideoLibrary(userVideoLibrary)
    , m_deps(std::move(dependencies))
    , m_defaults(m_deps.defaults ? *m_deps.defaults : UserDefaults::standard())
    , m_uiState(std::make_unique<DockUIState>(DockEdges::load(m_defaults)))
    , m_selection(std::make_unique<LibrarySelectionModel>(m_defaults))
    , m_coordinator(m_deps.makeCoordinator ? m_deps.makeCoordinator() : std::make_unique<PlaybackCoordinator>())
{
    m_viewHost = new DockViewHost(*this, m_deps.showSettingsWindow);
    DockTileList::Dependencies tileDeps;
    tileDeps.uiState = m_uiState.get();
    tileDeps.selection = m_selection.get();
    // Fills in the lookup only when the caller gave none. playPaths is a function asked at each
    // use, not once here, so it may return null for now and an object later. This must come before
    // the tile sources are copied into the inputs lambda below, or the copy would lack the lookup.
    if (m_deps.playPaths && !m_deps.tileSources.storedAssignment) {
        m_deps.tileSources.storedAssignment = [paths = m_deps.playPaths](quint32 displayID) {
            PlayPaths* playing = paths();
            return playing ? playing->storedAssignment(displayID) : std::nullopt;
        };
    }
    tileDeps.inputs = [sources = m_deps.tileSources] { return sources.gather(); };
    tileDeps.userVideoLibrary = m_userVideoLibrary;
    if (m_deps.playPaths) {
        tileDeps.playCustomWallpaper = [paths = m_deps.playPaths](const QUrl& fileURL) {
            if (PlayPaths* playing = paths())
                playing->playCustomWallpaper(fileURL);
        };
    }
    m_tiles = std::make_unique<DockTileList>(std::move(tileDeps));
    m_deps.tileSources.watch(*m_tiles);
    subscribe();
}

DockController::~DockController()
{
    // Views go before the state they draw.
    removeMonitors();
    for (std::unique_ptr<FloatingPanel>& panel : m_panels)
        panel.reset();
    // The tile list holds plain pointers to the UI state and the selection, so it is destroyed
    // while both still exist.
    m_tiles.reset();
}

// Every subscriber acts on a later pass of the event loop, once every view has seen the change.
void DockController::subscribe()
{
    connect(m_uiState.get(), &DockUIState::edgeChanged, this, [this] {
        // The edge is saved at once but the rebuild waits for the event loop. The lambda carries
        // the edge by value, and the timer's context object drops the call if the controller is
        // gone by then.
        const DockEdge edge = m_uiState->edge();
        DockEdges::save(edge, m_defaults);
        QTimer::singleShot(0, this, [this, edge] { rebuildForEdgeChange(edge); });
    });
    if (m_deps.screens) {
        const auto reposition = [this] { repositionIfVisible(std::nullopt); };
        connect(m_deps.screens, &ScreenSource::screenParametersChanged, this, reposition, Qt::QueuedConnection);
        connect(m_deps.screens, &ScreenSource::workAreaChanged, this, reposition, Qt::QueuedConnection);
    }
    connect(&AppNotifications::shared(), &AppNotifications::tavroActivationPolicyChanged, this,
            &DockController::reassertIfVisible, Qt::QueuedConnection);
    // Connected before refreshPreview is connected to the same signal. Queued calls to one object
    // run in the order they were posted, so an adjust session that no longer fits the selection is
    // ended before the preview looks at the state.
    connect(m_selection.get(), &LibrarySelectionModel::selectedItemChanged, this, &DockController::applyAdjustRule,
            Qt::QueuedConnection);
    for (auto change : {&DockUIState::selectedPlaylistIdChanged, &DockUIState::builderChanged, &DockUIState::adjustChanged})
        connect(m_uiState.get(), change, this, &DockController::refreshPreview, Qt::QueuedConnection);
    connect(m_selection.get(), &LibrarySelectionModel::selectedItemChanged, this, &DockController::refreshPreview,
            Qt::QueuedConnection);
    connect(&AppNotifications::shared(), &AppNotifications::editRenderCompleted, this, &DockController::renderCompleted,
            Qt::QueuedConnection);
    connect(&OpenPopovers::shared(), &OpenPopovers::changed, this, &DockController::updateEscapeGrab, Qt::QueuedConnection);
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(application, &QGuiApplication::focusWindowChanged, this, &DockController::updateEscapeGrab,
                Qt::QueuedConnection);
}

FloatingPanel* DockController::panel(DockPanelKind kind) const
{
    return m_panels[slot(kind)].get();
}

EditPlaybackState& DockController::editPlayback() const
{
    return m_deps.tileSources.editPlayback ? *m_deps.tileSources.editPlayback : EditPlaybackState::shared();
}

bool DockController::isShown() const
{
    const FloatingPanel* dock = panel(DockPanelKind::dock);
    return dock && dock->isVisible();
}

void DockController::announceShown()
{
    const bool shown = isShown();
    // Callers report after each show and hide; the signal goes out only when the visible state
    // really differs from the last one announced.
    if (shown == m_announcedShown)
        return;
    m_announcedShown = shown;
    emit shownChanged(shown);
}

// The frame is used only when the panel is made. An existing panel keeps its old one, so callers
// set the frame themselves afterwards. A new panel starts without permission to take the keyboard.
FloatingPanel& DockController::createPanelIfNeeded(DockPanelKind kind, const QRect& frame)
{
    std::unique_ptr<FloatingPanel>& panel = m_panels[slot(kind)];
    if (!panel) {
        panel = m_deps.makePanel(*this, kind, frame);
        panel->setAllowsKey(false);
    }
    return *panel;
}

bool DockController::scrimWanted() const
{
    // Without a compositing check to ask, the scrim is wanted.
    return !m_deps.compositingActive || m_deps.compositingActive();
}

void DockController::show()
{
    if (scrimWanted()) {
        FloatingPanel& scrim = createPanelIfNeeded(DockPanelKind::scrim, currentScreenRect());
        scrim.setFrame(currentScreenRect());
        scrim.show();
    } else if (FloatingPanel* scrim = panel(DockPanelKind::scrim)) {
        // Compositing may have stopped since the last show, so a scrim left from then is put away.
        scrim->hide();
    }
    FloatingPanel& dock = createPanelIfNeeded(DockPanelKind::dock, currentFrame());
    dock.setFrame(currentFrame());
    dock.show();
    // show() also runs while the dock is already up, for example after an edge change. The old
    // monitors are dropped before new ones are made, so two never exist side by side.
    removeMonitors();
    installMonitors();
    refreshPreview();
    announceShown();
    // The Escape grab was just made anew, so its active state is worked out again once the panels
    // have settled.
    updateEscapeGrab();
}

void DockController::hide()
{
    // Ends the adjust session but leaves the builder, the chosen playlist and the selected item
    // alone. The next show() therefore brings the preview back through refreshPreview if one of
    // them is still set.
    endAdjust();
    for (DockPanelKind kind : {DockPanelKind::dock, DockPanelKind::preview, DockPanelKind::browse, DockPanelKind::scrim}) {
        if (FloatingPanel* each = panel(kind))
            each->hide();
    }
    removeMonitors();
    announceShown();
}

void DockController::toggle()
{
    if (isShown()) {
        hide();
        return;
    }
    // One click can both count as outside the dock and press the control that toggles it. The
    // monitor then hides the dock first, and this toggle would open it again. A toggle within
    // outsideHideGuardMs of such a hide is swallowed; clearing the time lets the next one through,
    // however soon it comes.
    if (m_outsideHideAt && m_deps.monotonicMs() - *m_outsideHideAt < outsideHideGuardMs) {
        m_outsideHideAt.reset();
        return;
    }
    show();
}

void DockController::installMonitors()
{
    if (m_deps.makeEscapeGrab) {
        m_escapeGrab = m_deps.makeEscapeGrab();
        // The factory may return null; the other users of m_escapeGrab check for that.
        if (m_escapeGrab)
            connect(m_escapeGrab.get(), &EscapeKeyGrab::pressed, this, &DockController::escapePressed);
    }
    if (!m_deps.makeClickMonitor)
        return;
    m_clickMonitor = m_deps.makeClickMonitor();
    if (!m_clickMonitor)
        return;
    connect(m_clickMonitor.get(), &OutsideClickMonitor::outsideClick, this, [this] {
        // hide() destroys the click monitor, which is still emitting this signal, so the work
        // waits for the next pass of the event loop.
        QTimer::singleShot(0, this, [this] {
            m_outsideHideAt = m_deps.monotonicMs();
            hide();
        });
    });
}

void DockController::removeMonitors()
{
    m_clickMonitor.reset();
    m_escapeGrab.reset();
}

// The dock itself doesn't count: Escape closes what is open around it, not the dock.
bool DockController::hasClosable() const
{
    for (DockPanelKind kind : {DockPanelKind::preview, DockPanelKind::browse}) {
        if (const FloatingPanel* each = panel(kind); each && each->isVisible())
            return true;
    }
    return !OpenPopovers::shared().isEmpty();
}

// Escape is taken from other applications only while the dock has something to close and none
// of this application's windows has the keyboard: a panel with the keyboard gets Escape itself.
void DockController::updateEscapeGrab()
{
    if (!m_escapeGrab)
        return;
    m_escapeGrab->setActive(isShown() && hasClosable() && !QGuiApplication::focusWindow());
}

bool DockController::takesEscape() const
{
    return m_escapeGrab && m_escapeGrab->isActive();
}

// Each press closes one thing: the browse panel if it is in front, else the newest popover, else
// the preview's top layer, else a browse panel lying behind. With browse behind a preview and no
// popover open, the first press goes to the preview and browse has to wait.
void DockController::escapePressed()
{
    if (!isShown())
        return;
    FloatingPanel* browse = panel(DockPanelKind::browse);
    const bool browseOpen = browse && browse->isVisible();
    if (browseOpen && isBrowseFrontmost()) {
        closeBrowse();
    } else if (OpenPopovers::shared().closeNewest()) {
        return;
    } else if (const FloatingPanel* preview = panel(DockPanelKind::preview); preview && preview->isVisible()) {
        closePreviewCard();
    } else if (browseOpen) {
        closeBrowse();
    }
}

void DockController::refreshPreview()
{
    const bool hasContent = m_uiState->builder() || m_uiState->selectedPlaylistId() || m_uiState->adjust()
        || m_selection->selectedItem();
    if (!isShown() || !hasContent) {
        // The permission to take the keyboard is withdrawn along with the panel, so a later
        // preview without a builder doesn't inherit it.
        if (FloatingPanel* preview = panel(DockPanelKind::preview)) {
            preview->hide();
            preview->setAllowsKey(false);
        }
        updateEscapeGrab();
        return;
    }
    FloatingPanel& preview = createPanelIfNeeded(DockPanelKind::preview, centredFrame(previewPanelHeight));
    placeCentred(preview, previewPanelHeight);
    preview.show();
    // Only the builder gets the keyboard from here; other content has to ask through
    // setPreviewKeyboard. This runs again on each state change, so the keyboard is requested only
    // if the panel doesn't have it yet.
    if (m_uiState->builder()) {
        preview.setAllowsKey(true);
        if (!preview.hasKeyboard())
            preview.requestKeyboard();
    }
    updateEscapeGrab();
}

void DockController::setPreviewKeyboard(bool active)
{
    FloatingPanel* preview = panel(DockPanelKind::preview);
    if (!preview)
        return;
    // The permission is set before the request below, since panels are created without it.
    preview->setAllowsKey(active);
    if (active) {
        preview->requestKeyboard();
        return;
    }
    preview->releaseKeyboard();
    if (preview->isVisible())
        preview->raise();
}

// The preview panel gives up the keyboard but stays where it is.
void DockController::releasePreviewKeyboard()
{
    FloatingPanel* preview = panel(DockPanelKind::preview);
    if (!preview)
        return;
    preview->setAllowsKey(false);
    preview->releaseKeyboard();
    if (preview->isVisible())
        preview->raise();
}

// Takes off one layer per call, in the order adjust, builder, playlist, selection. Ending an
// adjust keeps its loop selected, so the preview stays open and goes back to that loop; closing it
// takes a second call.
void DockController::closePreviewCard()
{
    if (m_uiState->adjust()) {
        endAdjust();
    } else if (m_uiState->builder()) {
        releasePreviewKeyboard();
        m_uiState->setBuilder(std::nullopt);
    } else if (m_uiState->selectedPlaylistId()) {
        m_uiState->setSelectedPlaylistId(std::nullopt);
    } else {
        m_selection->setSelectedItem(std::nullopt);
    }
}

void DockController::toggleBrowse()
{
    FloatingPanel* browse = panel(DockPanelKind::browse);
    // Closes browse only when it is in front. If it is open behind the preview, the code below
    // shows it again and gives it the keyboard.
    if (browse && browse->isVisible() && isBrowseFrontmost()) {
        closeBrowse();
        return;
    }
    FloatingPanel& opened = createPanelIfNeeded(DockPanelKind::browse, centredFrame(browsePanelHeight));
    placeCentred(opened, browsePanelHeight);
    opened.show();
    opened.setAllowsKey(true);
    opened.requestKeyboard();
    updateEscapeGrab();
}

void DockController::closeBrowse()
{
    FloatingPanel* browse = panel(DockPanelKind::browse);
    if (!browse)
        return;
    browse->releaseKeyboard();
    browse->setAllowsKey(false);
    browse->hide();
    updateEscapeGrab();
}

bool DockController::isBrowseFrontmost() const
{
    const FloatingPanel* browse = panel(DockPanelKind::browse);
    if (!browse || !browse->isVisible())
        return false;
    const FloatingPanel* preview = panel(DockPanelKind::preview);
    // A smaller orderedIndex is nearer the front: browse at 0 and preview at 1 gives true. A
    // hidden preview can't cover browse, so its index isn't compared.
    if (preview && preview->isVisible())
        return browse->orderedIndex() < preview->orderedIndex();
    return true;
}

void DockController::startAdjust()
{
    const std::optional<LibraryItem>& item = m_selection->selectedItem();
    if (!item || !item->isLoop())
        return;
    const QList<Loop>& loops = m_catalog.loops();
    const auto loop = std::find_if(loops.begin(), loops.end(), [&](const Loop& each) { return each.id == item->refId; });
    // A selected loop that is no longer in the catalog starts nothing, and a session already
    // running goes on untouched.
    if (loop == loops.end())
        return;
    // The running session is stopped before setAdjust below replaces it, as endAdjust also does.
    if (AdjustSession* running = m_uiState->adjust())
        running->stop();
    AdjustSession::Dependencies dependencies;
    dependencies.editLibrary = m_deps.editLibrary;
    dependencies.alert = [](const AdjustSession::FailureAlert& failure) {
        TavroAlert alert;
        alert.icon = failure.icon;
        alert.title = failure.title;
        alert.message = failure.message;
        alert.primaryLabel = failure.primaryLabel;
        ModalPresenter::alert(alert);
    };
    auto session = std::make_shared<AdjustSession>(*loop, std::move(dependencies));
    m_uiState->setAdjust(session);
    session->pushToController();
    session->controller().play();
}

// The quick adjust moves on to the editor window with what it has chosen; the dock steps aside
// (a finished save there brings it back on the new version).
void DockController::openEditor()
{
    AdjustSession* running = m_uiState->adjust();
    if (!running || running->isRendering() || !m_deps.openEditor)
        return;
    // Both are copied before hide(), because hide() ends the adjust and the controller lets go of
    // the session; running must not be used after that.
    const Loop loop = running->loop();
    const EditChoice choice = running->choice();
    hide();
    m_deps.openEditor(loop, choice);
}

// Can be called with no session running, as hide() and startPlaylistBuilder do: the keyboard is
// given up and the state is simply set to null again.
void DockController::endAdjust()
{
    releasePreviewKeyboard();
    if (AdjustSession* running = m_uiState->adjust())
        running->stop();
    m_uiState->setAdjust(nullptr);
}

// An adjust session lasts only while its own loop is the selected item. Picking another loop,
// another kind of item or nothing at all ends it.
void DockController::applyAdjustRule()
{
    const AdjustSession* running = m_uiState->adjust();
    if (!running)
        return;
    const std::optional<LibraryItem>& item = m_selection->selectedItem();
    if (!item || !item->isLoop() || item->refId != running->loopId())
        endAdjust();
}

void DockController::startPlaylistBuilder(const std::optional<PlaylistItem>& seed)
{
    // The other kinds of preview content are cleared before the builder is set. refreshPreview is
    // queued, so it runs once all four steps are done and sees just the builder.
    endAdjust();
    m_selection->setSelectedItem(std::nullopt);
    m_uiState->setSelectedPlaylistId(std::nullopt);
    m_uiState->setBuilder(PlaylistBuilderState::newPlaylist(seed));
}

void DockController::renderCompleted(const QString& editId)
{
    if (editId.isEmpty())
        return;
    m_selection->setShelf(LibraryShelf::of(LibraryShelf::Kind::adjusted));
    m_uiState->setSelectedPlaylistId(std::nullopt);
    releasePreviewKeyboard();
    m_uiState->setBuilder(std::nullopt);
    // There is no endAdjust here: a change of the selected item queues applyAdjustRule, which ends
    // a session whose loop is no longer selected.
    m_selection->setSelectedItem(LibraryItem::edit(editId));
    show();
}

void DockController::rebuildForEdgeChange(DockEdge edge)
{
    FloatingPanel& dock = createPanelIfNeeded(DockPanelKind::dock, currentFrame());
    dock.setFrame(currentFrame(edge));
    dock.reloadContent();
    show();
    reframeCentredPanels();
}

void DockController::repositionIfVisible(std::optional<DockEdge> edge)
{
    if (!isShown())
        return;
    // isShown() was true, so the dock panel exists and the pointer can be used unchecked.
    FloatingPanel& dock = *panel(DockPanelKind::dock);
    dock.setFrame(currentFrame(edge));
    dock.show();
    if (FloatingPanel* scrim = panel(DockPanelKind::scrim))
        scrim->setFrame(currentScreenRect());
    reframeCentredPanels();
}

// Moves only the panels on show. A hidden one gets its frame when it next opens, since
// refreshPreview and toggleBrowse both call placeCentred.
void DockController::reframeCentredPanels()
{
    if (FloatingPanel* preview = panel(DockPanelKind::preview); preview && preview->isVisible()) {
        placeCentred(*preview, previewPanelHeight);
        preview->raise();
    }
    if (FloatingPanel* browse = panel(DockPanelKind::browse); browse && browse->isVisible()) {
        placeCentred(*browse, browsePanelHeight);
        browse->raise();
    }
}

void DockController::reassertIfVisible()
{
    if (!isShown())
        return;
    FloatingPanel* scrim = panel(DockPanelKind::scrim);
    if (scrim && scrimWanted())
        scrim->show();
    // The dock is shown after the scrim, and the visible preview and browse panels are raised
    // after both, so they don't end up beneath them.
    panel(DockPanelKind::dock)->show();
    for (DockPanelKind kind : {DockPanelKind::preview, DockPanelKind::browse}) {
        if (FloatingPanel* each = panel(kind); each && each->isVisible())
            each->raise();
    }
}

// Picks the main display, or the first screen when the main one is unknown (id 0) or not in the
// list. The result points into the list passed in, so the caller must keep that list in a variable
// for as long as it uses the pointer.
const ScreenDescriptor* DockController::dockScreen(const QList<ScreenDescriptor>& screens) const
{
    const quint32 mainDisplay = m_deps.screens ? m_deps.screens->mainDisplayId() : 0;
    for (const ScreenDescriptor& screen : screens) {
        if (mainDisplay != 0 && screen.displayId == mainDisplay)
            return &screen;
    }
    return screens.isEmpty() ? nullptr : &screens.first();
}

QRect DockController::currentScreenRect() const
{
    if (!m_deps.screens)
        return {};
    const QList<ScreenDescriptor> screens = m_deps.screens->screens();
    const quint32 mainDisplay = m_deps.screens->mainDisplayId();
    // The main display's bounds are preferred, but only if they have a size; otherwise the frame
    // of the screen dockScreen picks is used. With no screens at all the result is a null
    // rectangle.
    for (const ScreenDescriptor& screen : screens) {
        if (mainDisplay != 0 && screen.displayId == mainDisplay && screen.bounds.width() > 0 && screen.bounds.height() > 0)
            return screen.bounds;
    }
    const ScreenDescriptor* screen = dockScreen(screens);
    return screen ? screen->frame : QRect();
}

QMargins DockController::safeInsets() const
{
    if (!m_deps.screens)
        return {};
    const QList<ScreenDescriptor> screens = m_deps.screens->screens();
    const ScreenDescriptor* screen = dockScreen(screens);
    if (!screen || screen->workArea.isEmpty())
        return {};
    const QRect& frame = screen->frame;
    const QRect& free = screen->workArea;
    // QRect's right() and bottom() are one short of the edge; compare edges instead.
    const int frameRight = frame.x() + frame.width();
    const int frameBottom = frame.y() + frame.height();
    const int freeRight = free.x() + free.width();
    const int freeBottom = free.y() + free.height();
    // Margins run left, top, right, bottom. A frame of 1920x1080 at 0,0 with a work area of
    // 1920x1000 at 0,40 gives 40 at the top, 1080 - 1040 = 40 at the bottom and 0 at the sides. A
    // work area that reaches past the frame would give a negative inset, which is held at 0.
    return QMargins(std::max(0, free.x() - frame.x()), std::max(0, free.y() - frame.y()),
                    std::max(0, frameRight - freeRight), std::max(0, frameBottom - freeBottom));
}

QRect DockController::currentWorkArea() const
{
    if (!m_deps.screens)
        return {};
    const QList<ScreenDescriptor> screens = m_deps.screens->screens();
    const ScreenDescriptor* screen = dockScreen(screens);
    return screen ? screen->workArea : QRect();
}

QRect DockController::currentFrame(std::optional<DockEdge> edge) const
{
    // Without an edge argument the edge in the UI state counts.
    return DockGeometry::panelFrame(edge.value_or(m_uiState->edge()), currentScreenRect(), safeInsets());
}

void DockController::placeCentred(FloatingPanel& panel, int heightLimit)
{
    const QRect frame = centredFrame(heightLimit);
    panel.setFrame(frame);
    // The area to keep clear is given in the panel's own coordinates, so it has to be worked out
    // again whenever the frame changes.
    panel.setKeptClear(keptClearFor(frame));
    updateCardRoom();
}

void DockController::updateCardRoom()
{
    const auto roomIn = [this](const QRect& frame) {
        // The card keeps its margin from every side of the room; beside the strip only the gap counts.
        const int gap = cardGapFromStrip - int(CardFit::margin());
        return DockGeometry::cardRoom(m_uiState->edge(), frame.size(), keptClearFor(frame), gap);
    };
    // Both rooms are computed from the frames the panels would have, not from the panels, so they
    // are right even before either panel is made.
    m_viewHost->setCardRooms(roomIn(centredFrame(previewPanelHeight)), roomIn(centredFrame(browsePanelHeight)));
}

void DockController::setDockContentArea(const QRect& area)
{
    if (area == m_dockContentArea)
        return;
    m_dockContentArea = area;
    // Hidden panels are updated too, because their kept-clear area depends on the dock's content
    // as well as on their own frame.
    for (DockPanelKind kind : {DockPanelKind::preview, DockPanelKind::browse}) {
        if (FloatingPanel* each = panel(kind))
            each->setKeptClear(keptClearFor(centredFrame(kind == DockPanelKind::preview ? previewPanelHeight : browsePanelHeight)));
    }
    updateCardRoom();
}

QRect DockController::keptClearFor(const QRect& frame) const
{
    if (m_dockContentArea.isEmpty())
        return {};
    // The content area is relative to the dock panel, so it is moved to screen coordinates, cut to
    // the other panel's frame and then made relative to that panel. Content of 300x80 at 10,10 in
    // a dock at 0,1000 lies at 10,1010 on screen. A 900x950 frame at 200,100 overlaps it by 110x40
    // at 200,1010, which is returned as 110x40 at 0,910.
    const QRect content = m_dockContentArea.translated(currentFrame().topLeft());
    const QRect overlap = content.intersected(frame);
    return overlap.isEmpty() ? QRect() : overlap.translated(-frame.topLeft());
}

QRect DockController::centredFrame(int heightLimit) const
{
    const QRect screen = currentScreenRect();
    // The panel is as tall as its limit unless the screen is too low. With a limit of 800 and a
    // room of 100, say, a screen 768 high gives 668. The width is not reduced here;
    // fittedPanelFrame gets the screen and the work area to place the result.
    const QSize designed(centredPanelWidth, std::min(heightLimit, screen.height() - centredPanelRoom));
    return DockGeometry::fittedPanelFrame(designed, screen, currentWorkArea());
}

#include "moc_DockController.cpp"
