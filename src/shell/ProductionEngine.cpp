/*
 * Assembles the wallpaper engine from process-wide shared objects and from four sources made just
 * for it. The engine receives plain pointers to both kinds, so each source must exist before the
 * dependencies are filled in and must outlive the engine's use of it. Local unique_ptrs own the
 * sources until the engine exists; then ownership passes to the engine.
 */
#include "shell/ProductionEngine.h"

#include "catalog/CacheManager.h"
#include "catalog/LoopCatalog.h"
#include "engine/DisplayAssignments.h"
#include "engine/FrozenDisplayStore.h"
#include "engine/WallpaperEngine.h"
#include "platform/backend/DocumentStore.h"
#include "platform/core/UserDefaults.h"
#include "platform/display/DisplaySleepMonitor.h"
#include "platform/display/X11ScreenSource.h"
#include "platform/media/MpvLoopPlayer.h"
#include "platform/system/SystemEvents.h"
#include "platform/window/OcclusionMonitor.h"
#include "shell/CatalogLoopSource.h"
#include "theme/ThemeColors.h"

namespace ProductionEngine {

std::unique_ptr<WallpaperEngine> make()
{
    // The sources live as long as the engine: they become its children once it exists.
    auto systemEvents = std::make_unique<SystemEvents>();
    auto displaySleep = std::make_unique<DisplaySleepMonitor>();
    auto occlusion = std::make_unique<OcclusionMonitor>();
    auto loops = std::make_unique<CatalogLoopSource>(CacheManager::shared(), LoopCatalog::shared());

    WallpaperEngine::Dependencies dependencies;
    dependencies.screens = &X11ScreenSource::shared();
    dependencies.makePlayer = [](const QUrl& url) { return MpvLoopPlayer::create(url.toLocalFile()); };
    dependencies.defaults = &UserDefaults::standard();
    dependencies.assignments = &DisplayAssignments::shared();
    dependencies.frozenStore = &FrozenDisplayStore::shared();
    dependencies.systemEvents = systemEvents.get();
    dependencies.displaySleep = displaySleep.get();
    dependencies.occlusion = occlusion.get();
    dependencies.loops = loops.get();
    dependencies.surface = ThemeColors::tavroSurface();
    auto engine = std::make_unique<WallpaperEngine>(dependencies);
    // The catalog is read again at once after a wake rather than up to a minute later.
    DocumentStore::shared().pollAfterWake(*systemEvents);
    // From here the engine deletes the sources. QObject removes its children in its own
    // destructor, which runs after the engine's destructor body and members are done, so the
    // pointers handed over above stay valid throughout the engine's teardown. Releasing without
    // setting a parent would leak the source.
    systemEvents.release()->setParent(engine.get());
    displaySleep.release()->setParent(engine.get());
    occlusion.release()->setParent(engine.get());
    loops.release()->setParent(engine.get());
    return engine;
}

} // namespace ProductionEngine
