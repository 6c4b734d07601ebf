/*
 * Builds a WallpaperEngine over the real X11 displays with mpv players and temporary settings, and
 * reads back what the monitors show. The constructor makes settings, screens and assignments; the
 * occlusion monitor and frozen store are made on request and reach an engine only if they exist
 * when dependencies() is called. The engine holds plain pointers to all of these, so it has to go
 * before them.
 */
#include "EngineRig.h"

#include "platform/media/MpvLoopPlayer.h"
#include "platform/window/DockPanel.h"
#include "support/ScreenTools.h"
#include "support/TestMedia.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QTest>
#include <clocale>

QString EngineRig::prepareDesktop(Compositor compositor)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return QStringLiteral("needs an X server: tavro_add_test(... XVFB ... MONITORS ...)");
    // Has to follow the creation of the application object, which on Unix sets the locale from the
    // environment. With a decimal comma, "0.5" would be read as 0.
    std::setlocale(LC_NUMERIC, "C");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    // A compositor that is still starting gets up to a minute, while the absent case is decided by
    // a single look.
    if (compositor == Compositor::running && !QTest::qWaitFor([] { return DockPanel::compositingActive(); }, deadline))
        return QStringLiteral("no compositing manager (xcompmgr) runs: tavro_add_test(... COMPOSITOR)");
    if (compositor == Compositor::absent && DockPanel::compositingActive())
        return QStringLiteral("a compositing manager runs");
    return {};
}

EngineRig::EngineRig()
    : defaults(std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("defaults.ini"))))
    , screens(std::make_unique<X11ScreenSource>())
    , assignments(std::make_unique<DisplayAssignments>(*defaults, DisplayAssignments::resolverFor(*screens)))
{
}

// The engine goes before what it was made from.
EngineRig::~EngineRig()
{
    engine.reset();
}

OcclusionMonitor& EngineRig::watchOcclusion()
{
    if (!occlusion)
        occlusion = std::make_unique<OcclusionMonitor>();
    return *occlusion;
}

FrozenDisplayStore& EngineRig::storeFrozenDisplays()
{
    if (!frozen)
        frozen = std::make_unique<FrozenDisplayStore>(*defaults, DisplayAssignments::resolverFor(*screens));
    return *frozen;
}

WallpaperEngine::Dependencies EngineRig::dependencies() const
{
    WallpaperEngine::Dependencies deps;
    deps.screens = screens.get();
    deps.defaults = defaults.get();
    deps.assignments = assignments.get();
    // Null unless watchOcclusion() was called before; the same goes for the frozen store and
    // storeFrozenDisplays().
    deps.occlusion = occlusion.get();
    deps.frozenStore = frozen.get();
    deps.heroStillsDirectory = dir.filePath(QStringLiteral("heroStills"));
    deps.makePlayer = [](const QUrl& url) { return MpvLoopPlayer::create(url.toLocalFile()); };
    return deps;
}

std::unique_ptr<WallpaperEngine> EngineRig::newEngine(const WallpaperEngine::Dependencies& deps)
{
    return std::make_unique<WallpaperEngine>(deps);
}

WallpaperEngine& EngineRig::makeEngine()
{
    return makeEngine(dependencies());
}

WallpaperEngine& EngineRig::makeEngine(const WallpaperEngine::Dependencies& deps)
{
    // Assigning alone would build the new engine while the old one still had its windows and
    // players. References returned by earlier calls dangle from here on.
    engine.reset();
    engine = newEngine(deps);
    return *engine;
}

quint32 EngineRig::displayNamed(const QString& name) const
{
    for (const ScreenDescriptor& screen : screens->screens()) {
        if (screen.name == name)
            return screen.displayId;
    }
    return 0;
}

QUrl EngineRig::solidClip(const char* color, int width, int height)
{
    return QUrl::fromLocalFile(TestMedia::solidColor(QLatin1String(color), width, height, 30, 2));
}

QImage EngineRig::monitorShot(int monitorX, const QString& keepAs)
{
    return ScreenTools::monitorShot(monitorX, keepAs);
}

bool EngineRig::waitUntilShown(const QList<int>& monitorXs, const QColor& expected, QString* seen)
{
    return QTest::qWaitFor(
        [&] {
            // One pass must find the colour on every listed monitor. It stops at the first
            // mismatch, so `seen` is about that monitor and the ones after it are not looked at.
            for (int x : monitorXs) {
                if (!ScreenTools::monitorShows(x, expected, seen))
                    return false;
            }
            return true;
        },
        deadline);
}
