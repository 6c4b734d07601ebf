// The tray icon and its menu.
#include "shell/AppDelegate.h"

#include "account/AuthManager.h"
#include "dock/DockController.h"
#include "dock/DockUIState.h"
#include "engine/WallpaperEngine.h"
#include "modals/ModalPresenter.h"
#include "modals/TavroAlert.h"
#include "modals/UpdateChecker.h"
#include "platform/system/SystemMonitorApp.h"
#include "platform/window/StatusNotifierHost.h"
#include "shell/AboutBox.h"
#include "shell/ExportedMenuSampling.h"
#include "shell/StatusMenuBuilder.h"
#include "telemetry/PerformanceMonitor.h"
#include "telemetry/PerformanceReadout.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QSystemTrayIcon>

namespace {

// Condenses the engine and the dock into the values the menu entries are built from.
// refreshExportedStatusMenu compares these snapshots, so an entry that depends on anything outside
// them would not be refreshed by a change there.
StatusMenuModel::State menuState(const WallpaperEngine& engine, const DockController& dock)
{
    StatusMenuModel::State state;
    const QList<quint32> displays = engine.connectedDisplayIDs();
    state.anyPlayer = std::any_of(displays.begin(), displays.end(), [&](quint32 id) { return engine.player(id); });
    state.anyFrozen = !engine.frozenDisplays().isEmpty();
    state.edge = dock.uiState().edge();
    return state;
}

} // namespace

// Made on first use and kept, so the popup menu, the exported menu and its sampling all share one
// monitor.
PerformanceMonitor& AppDelegate::perfMonitor()
{
    if (!m_perfMonitor)
        m_perfMonitor = std::make_unique<PerformanceMonitor>();
    return *m_perfMonitor;
}

QMenu* AppDelegate::currentContextMenu() const
{
    return m_currentContextMenu;
}

void AppDelegate::menuBarClicked()
{
    menuBarClicked(std::nullopt);
}

// The click, the Control key, the time the last popup closed and the present time together decide
// the response. A swallowed click does nothing at all.
void AppDelegate::menuBarClicked(std::optional<StatusMenuModel::Click> click)
{
    const bool controlHeld = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
    const QDateTime now = m_deps.now ? m_deps.now() : QDateTime::currentDateTime();
    switch (StatusMenuModel::respond(click, controlHeld, m_contextMenuClosedAt, now)) {
    case StatusMenuModel::Response::swallowed:
        return;
    case StatusMenuModel::Response::openMenu:
        showContextMenu();
        return;
    case StatusMenuModel::Response::primary:
        // The dock is reachable only for a signed-in user; anybody else gets the login modal in
        // its place.
        if (m_deps.auth().isSignedIn())
            m_dockController->toggle();
        else
            m_modalPresenter->present(HomeModal::login);
        return;
    }
}

// Both forms of the menu end up here, because fillStatusMenu installs the same triggered handler
// for each.
void AppDelegate::runStatusMenuEntry(const StatusMenuModel::Entry& entry)
{
    using Action = StatusMenuModel::Entry::Action;
    switch (entry.action) {
    case Action::none:
        break;
    case Action::toggleFreezeAll:
        toggleFreezeAll();
        break;
    case Action::openWindow:
        openWindowAction();
        break;
    case Action::setDockEdge:
        setDockEdge(entry.representedObject);
        break;
    case Action::showSettings:
        showSettingsWindow();
        break;
    case Action::checkForUpdates:
        checkForUpdates();
        break;
    case Action::showAbout:
        showAbout();
        break;
    case Action::quit:
        quitApp();
        break;
    }
}

// The handlers capture the delegate and hold a raw engine pointer, so a filled menu must not be
// used after either is gone. Engine and dock are dereferenced here and must exist before the first
// fill.
void AppDelegate::fillStatusMenu(QMenu& menu, bool exported)
{
    StatusMenuBuilder::Handlers handlers;
    handlers.triggered = [this](const StatusMenuModel::Entry& entry) { runStatusMenuEntry(entry); };
    handlers.performanceInfo = [this] { showPerfExplainer(); };
    handlers.monitor = &perfMonitor();
    handlers.engine = m_engine.get();
    StatusMenuBuilder::fill(menu, StatusMenuModel::entries(menuState(*m_engine, *m_dockController)), handlers,
                            exported ? StatusMenuBuilder::Form::exported : StatusMenuBuilder::Form::widgets);
}

// Only these two reasons count; others the toolkit reports, such as a double or middle click, are
// ignored.
void AppDelegate::statusItemActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::Trigger)
        menuBarClicked(StatusMenuModel::Click::left);
    else if (reason == QSystemTrayIcon::Context)
        menuBarClicked(StatusMenuModel::Click::right);
}

void AppDelegate::showContextMenu()
{
    QMenu menu;
    fillStatusMenu(menu, false);
    // Sampling has to start before exec, which returns only when the menu has closed.
    perfMonitor().start();
    m_currentContextMenu = &menu;
    // exec runs a nested event loop in which the delegate itself can be destroyed. The guard is a
    // local, so it can still be read then, while touching a member would not be valid.
    const QPointer<AppDelegate> alive(this);
    menu.exec(QCursor::pos());
    if (!alive)
        return;
    // Read after exec returns, so it is the closing time and not the opening time; menuBarClicked
    // hands it to respond with the next click.
    m_contextMenuClosedAt = m_deps.now ? m_deps.now() : QDateTime::currentDateTime();
    perfMonitor().stop();
}

void AppDelegate::exportStatusMenu()
{
    // A tray host drawn in the X tray (XEmbed) pops a set menu up by itself, on top of the one
    // the delegate shows: only a StatusNotifier host gets one.
    if (!m_statusItem || !StatusNotifierHost::isRegistered())
        return;
    // A second export destroys the earlier menu, and the connections below that use it as sender
    // or context end with it.
    m_exportedStatusMenu = std::make_unique<QMenu>();
    QMenu* exported = m_exportedStatusMenu.get();
    // Filled from the start and kept current: a host may read the layout before it says the menu
    // opens, or without saying so at all.
    refreshExportedStatusMenu(true);
    // Not forced, so opening the menu with an unchanged state leaves its items alone.
    connect(exported, &QMenu::aboutToShow, this, [this] { refreshExportedStatusMenu(false); });
    // Connected after the refill, so that the first sample reaches the new items.
    new ExportedMenuSampling(*exported, [this]() -> PerformanceMonitor& { return perfMonitor(); });
    // The menu is the context object of these connections, so they cannot fire once it is gone,
    // even though the engine and the dock state live on.
    const auto refresh = [this] { refreshExportedStatusMenu(false); };
    for (auto change : {&WallpaperEngine::frozenDisplaysChanged, &WallpaperEngine::renderingDisplaysChanged,
                        &WallpaperEngine::loopIdsPerDisplayChanged, &WallpaperEngine::connectedDisplaysChanged})
        connect(m_engine.get(), change, exported, refresh);
    connect(&m_dockController->uiState(), &DockUIState::edgeChanged, exported, refresh);
    // Attached last, when the menu is filled and its connections are in place, so the tray icon is
    // not given an empty one.
    m_statusItem->setContextMenu(exported);
}

void AppDelegate::refreshExportedStatusMenu(bool force)
{
    QMenu* exported = m_exportedStatusMenu.get();
    if (!exported)
        return;
    const StatusMenuModel::State state = menuState(*m_engine, *m_dockController);
    // Signals often change nothing the menu shows: when a second display freezes while one already
    // is frozen, anyFrozen stays true and the items are kept. The first fill is forced because the
    // stored state may already equal the current one.
    if (!force && m_exportedMenuState == state)
        return;
    m_exportedMenuState = state;
    // Without the clear, each refill would add its entries below the old ones.
    exported->clear();
    fillStatusMenu(*exported, true);
}

// One frozen display is enough to choose unfreezing: with one of three frozen, the action
// unfreezes all, and only the next use freezes all three.
void AppDelegate::toggleFreezeAll()
{
    if (!m_engine->frozenDisplays().isEmpty())
        m_engine->unfreezeAll(FreezeSource::manual);
    else
        m_engine->freezeAll(FreezeSource::manual);
}

void AppDelegate::openWindowAction()
{
    if (m_deps.auth().isSignedIn())
        m_dockController->show();
    else
        m_modalPresenter->present(HomeModal::login);
}

void AppDelegate::checkForUpdates()
{
    UpdateChecker::shared().checkForUpdates(false);
}

void AppDelegate::showAbout()
{
    AboutBox::show();
}

void AppDelegate::quitApp()
{
    // Leaves the menu's own event loop first, so that shutdown runs once everything has unwound.
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

// A value that names no edge is ignored and the dock stays where it is.
void AppDelegate::setDockEdge(const QString& rawValue)
{
    if (const std::optional<DockEdge> edge = DockEdges::fromRawValue(rawValue))
        m_dockController->uiState().setEdge(*edge);
}

void AppDelegate::showPerfExplainer()
{
    // Closing the popup lets exec in showContextMenu return, which then notes the closing time and
    // stops the sampling.
    if (m_currentContextMenu)
        m_currentContextMenu->close();
    TavroAlert alert;
    alert.icon = QStringLiteral("info.circle");
    alert.title = QStringLiteral("About These Numbers");
    alert.message = StatusMenuModel::perfExplainerMessage(PerformanceReadout::activeCores());
    alert.detailed = true;
    alert.primaryLabel = QStringLiteral("OK");
    // The second button appears only when a system monitor was found, so it is not offered with
    // nothing to launch.
    if (!SystemMonitorApp::find().isEmpty()) {
        alert.secondaryLabel = QStringLiteral("Open System Monitor");
        alert.secondaryAction = [] { SystemMonitorApp::launch(); };
    }
    ModalPresenter::alert(alert);
}
