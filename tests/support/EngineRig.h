#pragma once

#include "engine/DisplayAssignments.h"
#include "engine/FrozenDisplayStore.h"
#include "engine/WallpaperEngine.h"
#include "platform/core/UserDefaults.h"
#include "platform/display/X11ScreenSource.h"
#include "platform/window/OcclusionMonitor.h"

#include <QColor>
#include <QImage>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>

// The real wallpaper engine on the monitors of the Xvfb a test runs on (tavro_add_test(... XVFB
// ... MONITORS ...)): the settings and stores in a temporary folder, the X11 displays, an mpv
// player per display; and what such tests look at: displays by monitor name, monitor shots, and
// waits of a minute for what the monitors show. Made in initTestCase, after prepareDesktop().
class EngineRig
{
public:
    // What a busy machine may need for anything a test waits on.
    static constexpr int deadline = 60000;

    enum class Compositor { any, running, absent };

    // Checks the desktop the test was started on and sets what the application sets before its first
    // window: the C numeric locale (libmpv parses numbers in it) and, as on a machine with only
    // software OpenGL, Qt Quick's software scene graph. Empty when ready, else what is missing.
    static QString prepareDesktop(Compositor compositor = Compositor::any);

    EngineRig();
    ~EngineRig();
    EngineRig(const EngineRig&) = delete;
    EngineRig& operator=(const EngineRig&) = delete;

    QTemporaryDir dir;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<X11ScreenSource> screens;
    std::unique_ptr<DisplayAssignments> assignments;
    // Made only for the tests that ask for them; the engine's dependencies name those that exist.
    std::unique_ptr<OcclusionMonitor> occlusion;
    std::unique_ptr<FrozenDisplayStore> frozen;
    std::unique_ptr<WallpaperEngine> engine;

    OcclusionMonitor& watchOcclusion();
    FrozenDisplayStore& storeFrozenDisplays();

    // The displays, settings and assignments above, occlusion and the frozen store when made, hero
    // stills in the temporary folder, and a real mpv player per display.
    WallpaperEngine::Dependencies dependencies() const;
    static std::unique_ptr<WallpaperEngine> newEngine(const WallpaperEngine::Dependencies& deps);
    // A new engine in place of the old one, which goes first (its windows and players with it).
    WallpaperEngine& makeEngine();
    WallpaperEngine& makeEngine(const WallpaperEngine::Dependencies& deps);

    // The display id of the RandR monitor with that name, or 0.
    quint32 displayNamed(const QString& name) const;

    // A two-second clip of one colour (an ffmpeg colour name), made once per run.
    static QUrl solidClip(const char* color, int width = 1280, int height = 720);

    // What the X server shows on the monitor whose left edge is at x; kept as <name>.png when
    // TAVRO_SCREENSHOT_DIR names a folder.
    static QImage monitorShot(int monitorX, const QString& keepAs = {});
    // Within a minute, the sample points of every listed monitor show the colour; `seen`
    // tells what was there last when not.
    static bool waitUntilShown(const QList<int>& monitorXs, const QColor& expected, QString* seen);
};
