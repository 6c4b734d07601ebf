#pragma once

#include <QObject>

#include <memory>

class DockUIState;
class LoopCatalog;
class PlaybackCoordinator;
class UserDefaults;
class UserVideoLibrary;
class WallpaperEngine;

// Owns the dock: the browsing panels at one edge of the main display. Made once at launch by the
// application delegate, which shows it while somebody is signed in and hides it otherwise.
// Main thread only.
class DockController : public QObject
{
    Q_OBJECT

public:
    // None of them is owned; the user-video library may be null. The dock's edge is kept in
    // `defaults`, the standard store when null.
    DockController(WallpaperEngine& engine, LoopCatalog& catalog, UserVideoLibrary* userVideoLibrary,
                   QObject* parent = nullptr, UserDefaults* defaults = nullptr);
    ~DockController() override;

    void show();
    void hide();
    // Hides a shown dock, else shows it.
    void toggle();
    bool isShown() const { return m_shown; }

    // The state the dock's views share. Setting its edge stores the edge and shows the dock there.
    DockUIState& uiState() const { return *m_uiState; }
    // The one coordinator of the dock's and cards' play and remove requests, made with the dock.
    PlaybackCoordinator& coordinator() const { return *m_coordinator; }

signals:
    void shownChanged(bool shown);

private:
    WallpaperEngine& m_engine;
    LoopCatalog& m_catalog;
    UserVideoLibrary* m_userVideoLibrary;
    UserDefaults& m_defaults;
    std::unique_ptr<DockUIState> m_uiState;
    std::unique_ptr<PlaybackCoordinator> m_coordinator;
    bool m_shown = false;
};
