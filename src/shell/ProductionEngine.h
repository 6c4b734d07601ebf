#pragma once

#include <memory>

class WallpaperEngine;

// The application's wallpaper engine on the X server's displays, libmpv players, the system's
// D-Bus services, the download cache and the catalog.
namespace ProductionEngine {

std::unique_ptr<WallpaperEngine> make();

} // namespace ProductionEngine
