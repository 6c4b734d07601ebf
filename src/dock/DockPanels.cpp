#include "dock/DockPanels.h"

#include "account/AuthManager.h"
#include "catalog/CacheManager.h"
#include "catalog/LoopCatalog.h"
#include "catalog/UserVideoLibrary.h"
#include "dock/DockUIState.h"
#include "dock/DockViewHost.h"
#include "dock/LibrarySelectionModel.h"
#include "editor/EditPlaybackState.h"
#include "editor/EditStillStore.h"
#include "dock/DockTileList.h"
#include "editor/LoopEditLibrary.h"
#include "engine/WallpaperEngine.h"
#include "platform/core/Log.h"
#include "platform/display/X11ScreenSource.h"
#include "platform/display/X11Connection.h"
#include "platform/window/DockPanel.h"
#include "platform/window/EscapeKeyGrab.h"
#include "platform/window/X11WindowHints.h"
#include "platform/window/XInputClickMonitor.h"
#include "playback/PlaybackCoordinator.h"
#include "playlists/PlaylistLibrary.h"
#include "theme/Theme.h"

#include <QElapsedTimer>
#include <QQmlEngine>

namespace {

constexpr const char* logType = "DockController";

QVariantMap sharedViewInputs(DockController& dock)
{
    const auto object = [](QObject* value) { return QVariant::fromValue(value); };
    // The strip and the preview panel share their state and read the same services.
    return {{QStringLiteral("uiState"), object(&dock.uiState())},
            {QStringLiteral("selection"), object(&dock.selection())},
            {QStringLiteral("coordinator"), object(&dock.coordinator())},
            {QStringLiteral("host"), object(&dock.viewHost())},
            {QStringLiteral("authManager"), object(&AuthManager::shared())},
            {QStringLiteral("cacheManager"), object(&CacheManager::shared())},
            {QStringLiteral("catalog"), object(&dock.catalog())},
            {QStringLiteral("engine"), object(&dock.engine())},
            {QStringLiteral("userVideoLibrary"), object(dock.userVideoLibrary())},
            {QStringLiteral("editLibrary"), object(&LoopEditLibrary::shared())},
            {QStringLiteral("playlistLibrary"), object(dock.playlistLibrary() ? dock.playlistLibrary() : &PlaylistLibrary::shared())},
            {QStringLiteral("editPlayback"), object(&dock.editPlayback())},
            {QStringLiteral("stills"), object(&EditStillStore::shared())}};
}

QVariantMap viewInputs(DockController& dock, DockPanelKind kind)
{
    const auto object = [](QObject* value) { return QVariant::fromValue(value); };
    switch (kind) {
    case DockPanelKind::scrim:
        return {{QStringLiteral("uiState"), object(&dock.uiState())}};
    case DockPanelKind::browse:
        return {{QStringLiteral("selection"), object(&dock.selection())},
                {QStringLiteral("host"), object(&dock.viewHost())},
                {QStringLiteral("catalog"), object(&dock.catalog())}};
    case DockPanelKind::dock:
    case DockPanelKind::preview:
        break;
    }
    QVariantMap inputs = sharedViewInputs(dock);
    if (kind == DockPanelKind::dock)
        inputs.insert(QStringLiteral("tiles"), object(&dock.tiles()));
    return inputs;
}

qint64 monotonicMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

} // namespace

QUrl DockPanels::viewSource(DockPanelKind kind)
{
    switch (kind) {
    case DockPanelKind::scrim:
        return QUrl(QStringLiteral("qrc:/qt/qml/Tavro/Dock/DockScrimView.qml"));
    case DockPanelKind::dock:
        return QUrl(QStringLiteral("qrc:/qt/qml/Tavro/Dock/DockRootView.qml"));
    case DockPanelKind::preview:
        return QUrl(QStringLiteral("qrc:/qt/qml/Tavro/Dock/PreviewPanelRoot.qml"));
    case DockPanelKind::browse:
        return QUrl(QStringLiteral("qrc:/qt/qml/Tavro/Dock/DockBrowseView.qml"));
    }
    return {};
}

std::unique_ptr<FloatingPanel> DockPanels::make(DockController& dock, DockPanelKind kind, const QRect& frame)
{
    auto panel = std::make_unique<DockPanel>(frame, &Theme::sharedEngine());
    // The scrim only darkens: every click passes through it to what lies beneath. A borderless
    // window the size of a monitor counts as full screen for openbox, which then lifts it above
    // every other window, the panels too, while nothing has the focus; a dock-type window never
    // does, and stays in the layer of the other panels, under those ordered in front of it.
    if (kind == DockPanelKind::scrim) {
        panel->setClickThrough(true);
        if (xcb_connection_t* connection = X11Connection::current())
            X11WindowHints::setDockType(connection, quint32(panel->winId()));
    }
    // Without a compositor the see-through band and the room around the cards would come out black.
    panel->setShapedToContent(kind != DockPanelKind::scrim);
    // Escape that the preview or browse panel's view leaves unused closes what is on top.
    if (kind == DockPanelKind::preview || kind == DockPanelKind::browse)
        QObject::connect(panel.get(), &DockPanel::escapeUnused, &dock, &DockController::escapePressed);
    panel->setInitialProperties(viewInputs(dock, kind));
    panel->setSource(viewSource(kind));
    for (const QQmlError& error : panel->errors())
        Log::warning(lcDock(), logType, QStringLiteral("a dock view failed: %1").arg(error.toString()));
    return panel;
}

DockController::Dependencies DockController::productionDependencies(WallpaperEngine& engine, LoopCatalog& catalog,
                                                                    UserVideoLibrary* userVideoLibrary)
{
    Dependencies deps;
    deps.tileSources.catalog = &catalog;
    deps.tileSources.cache = &CacheManager::shared();
    deps.tileSources.videos = userVideoLibrary;
    deps.tileSources.edits = &LoopEditLibrary::shared();
    deps.tileSources.stills = &EditStillStore::shared();
    deps.tileSources.playlists = &PlaylistLibrary::shared();
    deps.tileSources.engine = &engine;
    deps.tileSources.editPlayback = &EditPlaybackState::shared();
    deps.screens = &X11ScreenSource::shared();
    deps.makePanel = &DockPanels::make;
    deps.makeClickMonitor = [] { return std::make_unique<XInputClickMonitor>(); };
    deps.makeEscapeGrab = [] { return std::make_unique<EscapeKeyGrab>(); };
    deps.monotonicMs = &monotonicMs;
    deps.compositingActive = &DockPanel::compositingActive;
    return deps;
}
