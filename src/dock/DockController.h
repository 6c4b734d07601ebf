#pragma once

#include <QObject>

class LoopCatalog;
class UserVideoLibrary;
class WallpaperEngine;

// Owns the dock: the browsing panels at one edge of the main display. Made once at launch by the
// application delegate, which shows it while somebody is signed in and hides it otherwise.
// Main thread only.
class DockController : public QObject
{
    Q_OBJECT

public:
    // None of the three is owned; the user-video library may be null.
    DockController(WallpaperEngine& engine, LoopCatalog& catalog, UserVideoLibrary* userVideoLibrary,
                   QObject* parent = nullptr);
    ~DockController() override;

    void show();
    void hide();
    bool isShown() const { return m_shown; }

signals:
    void shownChanged(bool shown);

private:
    WallpaperEngine& m_engine;
    LoopCatalog& m_catalog;
    UserVideoLibrary* m_userVideoLibrary;
    bool m_shown = false;
};
