#pragma once

// The dock's four panels: the click-through scrim over the main display, the strip along the
// chosen edge, the preview panel for cards and the browse-and-search panel.
enum class DockPanelKind { scrim, dock, preview, browse };
