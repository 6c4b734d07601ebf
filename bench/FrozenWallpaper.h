#pragma once

// What the dock and card benchmarks run over: the clip played on every display and then frozen to
// stills, so no wallpaper player runs and only the panels' own cost shows; and the waits and lines
// the measuring scripts read.
#include "engine/DisplayAssignments.h"
#include "engine/WallpaperEngine.h"
#include "platform/core/UserDefaults.h"
#include "platform/display/X11ScreenSource.h"
#include "platform/media/MpvLoopPlayer.h"
#include "platform/window/OcclusionMonitor.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace Bench {

inline void waitMs(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

inline bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs)
        waitMs(5);
    return done();
}

// "MARK <name>" and "RESULT <name> <value>" lines, flushed at once: the script reads the CPU
// counters when it sees them.
inline void print(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

} // namespace Bench

struct FrozenWallpaper
{
    QTemporaryDir dir;
    UserDefaults defaults { dir.filePath(QStringLiteral("defaults.ini")) };
    X11ScreenSource screens;
    DisplayAssignments assignments { defaults, DisplayAssignments::resolverFor(screens) };
    OcclusionMonitor occlusion;
    std::unique_ptr<WallpaperEngine> engine;

    // Plays `clip` on every display, then freezes them all; false (with a line on stderr) when
    // either does not happen within 20 s.
    bool start(const QString& clip)
    {
        defaults.setValue(QStringLiteral("tavro.dock.edge.v1"), QStringLiteral("right"));
        WallpaperEngine::Dependencies deps;
        deps.screens = &screens;
        deps.defaults = &defaults;
        deps.assignments = &assignments;
        deps.occlusion = &occlusion;
        deps.heroStillsDirectory = dir.filePath(QStringLiteral("heroStills"));
        deps.makePlayer = [](const QUrl& url) { return MpvLoopPlayer::create(url.toLocalFile()); };
        engine = std::make_unique<WallpaperEngine>(deps);
        engine->playOnAllTransient(QUrl::fromLocalFile(clip), QStringLiteral("clip"), false);
        const auto all = [this](const QSet<quint32>& displays) { return displays.size() == engine->connectedDisplayIDs().size(); };
        if (!Bench::waitUntil([&] { return all(engine->renderingDisplays()); }, 20000)) {
            std::fprintf(stderr, "the wallpaper did not start\n");
            return false;
        }
        Bench::waitMs(1000);
        for (quint32 display : engine->connectedDisplayIDs())
            engine->freezeDisplay(display, FreezeSource::manual);
        if (!Bench::waitUntil([&] { return all(engine->frozenDisplays()); }, 20000)) {
            std::fprintf(stderr, "the wallpaper did not freeze\n");
            return false;
        }
        Bench::waitMs(1000);
        return true;
    }
};
