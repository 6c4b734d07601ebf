// The dock's own cost: how long show() takes until the dock's panels have presented their first
// frame (the first show, which builds the views, and later ones), and the process's CPU while the
// dock is open and idle against while it is hidden, over a frozen wallpaper (stills, no players).
// bench/dock.py runs it on a private X server and adds the X server's and compositor's CPU.
//
//     bench_dock <clip> [--seconds S] [--shows N]
//
// Prints "MARK <name>" lines at the edges of the measured spans and "RESULT <name> <value>" lines.
#include "dock/DockController.h"
#include "engine/DisplayAssignments.h"
#include "engine/WallpaperEngine.h"
#include "platform/core/UserDefaults.h"
#include "platform/display/X11ScreenSource.h"
#include "platform/media/MpvLoopPlayer.h"
#include "platform/window/DockPanel.h"
#include "platform/window/OcclusionMonitor.h"
#include "support/IdleCatalog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <clocale>
#include <cstdio>

namespace {

void waitMs(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs)
        waitMs(5);
    return done();
}

void print(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// Milliseconds from show() until every visible panel of the dock has presented a frame.
double timeShow(DockController& dock)
{
    QList<QQuickWindow*> panels;
    for (DockPanelKind kind : {DockPanelKind::scrim, DockPanelKind::dock}) {
        if (auto* panel = dynamic_cast<QQuickWindow*>(dock.panel(kind)))
            panels.append(panel);
    }
    int presented = 0;
    QList<QMetaObject::Connection> connections;
    QElapsedTimer clock;
    const auto watch = [&](QQuickWindow* panel) {
        connections.append(QObject::connect(panel, &QQuickWindow::frameSwapped, panel, [&presented] { ++presented; },
                                            Qt::DirectConnection));
    };
    for (QQuickWindow* panel : panels)
        watch(panel);
    clock.start();
    dock.show();
    // The first show makes the panels.
    if (panels.isEmpty()) {
        for (DockPanelKind kind : {DockPanelKind::scrim, DockPanelKind::dock}) {
            if (auto* panel = dynamic_cast<QQuickWindow*>(dock.panel(kind))) {
                panels.append(panel);
                watch(panel);
            }
        }
    }
    const qsizetype wanted = panels.size();
    waitUntil([&] { return presented >= wanted; }, 20000);
    const double elapsed = clock.nsecsElapsed() / 1e6;
    for (const QMetaObject::Connection& connection : connections)
        QObject::disconnect(connection);
    return elapsed;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QStringList args = app.arguments().mid(1);
    int seconds = 10;
    int shows = 10;
    for (qsizetype i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--seconds"))
            seconds = args[i + 1].toInt();
        if (args[i] == QLatin1String("--shows"))
            shows = args[i + 1].toInt();
    }
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: bench_dock <clip> [--seconds S] [--shows N]\n");
        return 2;
    }
    const QString clip = args.first();

    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.ini")));
    defaults.setValue(QStringLiteral("tavro.dock.edge.v1"), QStringLiteral("right"));
    X11ScreenSource screens;
    DisplayAssignments assignments(defaults, DisplayAssignments::resolverFor(screens));
    OcclusionMonitor occlusion;
    WallpaperEngine::Dependencies deps;
    deps.screens = &screens;
    deps.defaults = &defaults;
    deps.assignments = &assignments;
    deps.occlusion = &occlusion;
    deps.heroStillsDirectory = dir.filePath(QStringLiteral("heroStills"));
    deps.makePlayer = [](const QUrl& url) { return MpvLoopPlayer::create(url.toLocalFile()); };
    WallpaperEngine engine(deps);
    engine.playOnAllTransient(QUrl::fromLocalFile(clip), QStringLiteral("clip"), false);
    if (!waitUntil([&] { return engine.renderingDisplays().size() == engine.connectedDisplayIDs().size(); }, 20000)) {
        std::fprintf(stderr, "the wallpaper did not start\n");
        return 1;
    }
    waitMs(1000);
    for (quint32 display : engine.connectedDisplayIDs())
        engine.freezeDisplay(display, FreezeSource::manual);
    if (!waitUntil([&] { return engine.frozenDisplays().size() == engine.connectedDisplayIDs().size(); }, 20000)) {
        std::fprintf(stderr, "the wallpaper did not freeze\n");
        return 1;
    }
    waitMs(1000);

    IdleCatalog idle;
    DockController::Dependencies dockDeps = DockController::productionDependencies(engine, idle.catalog, nullptr);
    dockDeps.screens = &screens;
    dockDeps.defaults = &defaults;
    DockController dock(engine, idle.catalog, nullptr, std::move(dockDeps));

    print(QStringLiteral("RESULT compositing %1").arg(DockPanel::compositingActive() ? 1 : 0));
    print(QStringLiteral("RESULT first_show_ms %1").arg(timeShow(dock), 0, 'f', 2));
    QList<double> later;
    for (int i = 0; i < shows; ++i) {
        waitMs(300);
        dock.hide();
        waitMs(300);
        later.append(timeShow(dock));
    }
    std::sort(later.begin(), later.end());
    print(QStringLiteral("RESULT later_show_median_ms %1").arg(later.at(later.size() / 2), 0, 'f', 2));
    print(QStringLiteral("RESULT later_show_max_ms %1").arg(later.constLast(), 0, 'f', 2));

    dock.hide();
    waitMs(2000);
    print(QStringLiteral("MARK hidden-start"));
    waitMs(seconds * 1000);
    print(QStringLiteral("MARK hidden-end"));
    timeShow(dock);
    waitMs(2000);
    print(QStringLiteral("MARK open-start"));
    waitMs(seconds * 1000);
    print(QStringLiteral("MARK open-end"));
    dock.hide();
    return 0;
}
