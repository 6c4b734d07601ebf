#pragma once

#include "dock/DockController.h"

// The dock's real panels: DockPanels hosting the dock's QML views, the scrim click-through.
namespace DockPanels {

std::unique_ptr<FloatingPanel> make(DockController& dock, DockPanelKind kind, const QRect& frame);

// The QML file each panel shows, in the module Tavro.Dock.
QUrl viewSource(DockPanelKind kind);

} // namespace DockPanels
