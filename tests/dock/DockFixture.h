#pragma once

#include "dock/DockController.h"
#include "dock/DockUIState.h"
#include "dock/LibrarySelectionModel.h"
#include "editor/EditChoice.h"
#include "engine/WallpaperEngine.h"
#include "support/EngineFixture.h"
#include "support/FakeClickMonitor.h"
#include "support/FakeFloatingPanel.h"

#include <QtTest>

// A dock controller over fakes: panels that record what is asked of them, a screen the test
// sets, a clock the test moves and an outside-click monitor the test clicks.
struct DockFixture
{
    EngineFixture engineFixture;
    std::unique_ptr<WallpaperEngine> engine;
    FakeFloatingPanel* panels[4] = {};
    qint64 nowMs = 100000;
    bool compositing = true;
    int settingsShown = 0;
    // Whether the browse panel was still on screen when Settings was asked for.
    bool browseOpenAtSettings = false;
    DockController* dock = nullptr;
    // Made for the kinds listed here by the given factory instead of a fake.
    DockController::PanelFactory realPanels;
    QList<DockPanelKind> realKinds;
    // Where quick adjusts save; null: the shared library.
    LoopEditLibrary* editLibrary = nullptr;
    // The editor window's opener; none: the quick adjust cannot move on to it.
    std::function<void(const Loop&, const EditChoice&)> openEditor;

    void setMainDisplay(const QRect& frame, const QRect& workArea = {})
    {
        ScreenDescriptor main = FakeScreenSource::display(7, frame);
        main.workArea = workArea;
        engineFixture.screens->setScreens({FakeScreenSource::display(3, QRect(-1920, 0, 1920, 1080)), main}, 7);
    }

    DockController::Dependencies dependencies()
    {
        DockController::Dependencies deps;
        deps.screens = engineFixture.screens.get();
        deps.makePanel = [this](DockController& dock, DockPanelKind kind, const QRect& frame) -> std::unique_ptr<FloatingPanel> {
            if (realKinds.contains(kind))
                return realPanels(dock, kind, frame);
            auto panel = std::make_unique<FakeFloatingPanel>();
            panel->frames.append(frame);
            panels[int(kind)] = panel.get();
            return panel;
        };
        deps.makeClickMonitor = [] { return std::make_unique<FakeClickMonitor>(); };
        deps.monotonicMs = [this] { return nowMs; };
        deps.compositingActive = [this] { return compositing; };
        deps.showSettingsWindow = [this] {
            ++settingsShown;
            const FloatingPanel* browse = dock ? dock->panel(DockPanelKind::browse) : nullptr;
            browseOpenAtSettings = browse && browse->isVisible();
        };
        deps.defaults = engineFixture.defaults.get();
        deps.editLibrary = editLibrary;
        deps.openEditor = openEditor;
        return deps;
    }

    std::unique_ptr<DockController> make(LoopCatalog& catalog)
    {
        if (engineFixture.screens->screens().isEmpty())
            setMainDisplay(QRect(0, 0, 1440, 900));
        engine = std::make_unique<WallpaperEngine>(engineFixture.dependencies());
        auto made = std::make_unique<DockController>(*engine, catalog, nullptr, dependencies());
        dock = made.get();
        return made;
    }

    FakeFloatingPanel* panel(DockPanelKind kind) const { return panels[int(kind)]; }
    bool visible(DockPanelKind kind) const { return panel(kind) && panel(kind)->onScreen; }
};
