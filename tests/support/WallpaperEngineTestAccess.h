#pragma once

#include "engine/WallpaperEngine.h"

// The engine's private inputs, fed directly by tests instead of through a logind, a screen saver or
// a window manager.
struct WallpaperEngineTestAccess
{
    using Reason = WallpaperEngine::SystemPauseReason;

    static void insertSystemPauseReason(WallpaperEngine& engine, Reason reason) { engine.insertSystemPauseReason(reason); }
    static void removeSystemPauseReason(WallpaperEngine& engine, Reason reason) { engine.removeSystemPauseReason(reason); }
    static void setOccludedDisplays(WallpaperEngine& engine, const QSet<quint32>& displays)
    {
        engine.setOccludedDisplays(displays);
    }
    static void reassertWindowFrames(WallpaperEngine& engine) { engine.reassertWindowFrames(); }
};
