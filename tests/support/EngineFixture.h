#pragma once

#include "engine/DisplayAssignments.h"
#include "engine/WallpaperEngine.h"
#include "platform/core/UserDefaults.h"
#include "support/FakeCachedLoopSource.h"
#include "support/FakeLoopPlayer.h"
#include "support/FakeScreenSource.h"

#include <QTemporaryDir>
#include <memory>

// What an engine under test stands on: fake displays, fake players that the test can reach,
// its own settings file and display assignments.
struct EngineFixture
{
    QTemporaryDir dir;
    std::unique_ptr<UserDefaults> defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("defaults.ini")));
    std::unique_ptr<FakeScreenSource> screens = std::make_unique<FakeScreenSource>();
    std::unique_ptr<DisplayAssignments> assignments =
        std::make_unique<DisplayAssignments>(*defaults, DisplayAssignments::resolverFor(*screens));
    FakeCachedLoopSource loops;
    // Every player the engine made, in order.
    QList<std::shared_ptr<FakeLoopPlayer>> made;
    // The engine's clock: the system's until a test sets it.
    std::optional<std::chrono::system_clock::time_point> clock;

    WallpaperEngine::Dependencies dependencies()
    {
        WallpaperEngine::Dependencies deps;
        deps.screens = screens.get();
        deps.defaults = defaults.get();
        deps.assignments = assignments.get();
        deps.loops = &loops;
        deps.heroStillsDirectory = heroStillsDirectory();
        deps.now = [this] { return clock.value_or(std::chrono::system_clock::now()); };
        deps.makePlayer = [this](const QUrl& url) {
            made.append(FakeLoopPlayer::make(url.toLocalFile()));
            return made.last();
        };
        return deps;
    }

    QString heroStillsDirectory() const { return dir.filePath(QStringLiteral("heroStills")); }

    static QList<ScreenDescriptor> twoDisplays(quint32 left = 1, quint32 right = 2)
    {
        return {FakeScreenSource::display(left, QRect(0, 0, 1920, 1080)),
                FakeScreenSource::display(right, QRect(1920, 0, 2560, 1440))};
    }
};
