// The dock's own cost: how long show() takes until the dock's panels have presented their first
// frame (the first show, which builds the views, and later ones, with the dock's root view and, in
// turn, with the earlier stand-in given as a QML file), and the process's CPU while the dock is
// open and idle against while it is hidden, over a frozen wallpaper (stills, no players).
// bench/dock.py runs it on a private X server and adds the X server's and compositor's CPU.
//
//     bench_dock <clip> [--seconds S] [--shows N] [--stand-in StandInDockRoot.qml] [--backend software|opengl]
//
// Prints "MARK <name>" lines at the edges of the measured spans and "RESULT <name> <value>" lines.
#include "FrozenWallpaper.h"
#include "dock/DockController.h"
#include "dock/DockPanels.h"
#include "platform/window/DockPanel.h"
#include "support/IdleCatalog.h"

#include <QApplication>

#include <algorithm>
#include <clocale>

using Bench::print;
using Bench::waitMs;
using Bench::waitUntil;

namespace {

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
    QStringList args = app.arguments().mid(1);
    int seconds = 10;
    int shows = 10;
    QUrl standIn;
    bool openGL = false;
    for (qsizetype i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--seconds"))
            seconds = args[i + 1].toInt();
        if (args[i] == QLatin1String("--shows"))
            shows = args[i + 1].toInt();
        if (args[i] == QLatin1String("--stand-in"))
            standIn = QUrl::fromLocalFile(args[i + 1]);
        if (args[i] == QLatin1String("--backend"))
            openGL = args[i + 1] == QLatin1String("opengl");
    }
    // The application picks the software backend without a GPU; OpenGL here is Mesa's llvmpipe.
    QQuickWindow::setGraphicsApi(openGL ? QSGRendererInterface::OpenGL : QSGRendererInterface::Software);
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: bench_dock <clip> [--seconds S] [--shows N]\n");
        return 2;
    }
    const QString clip = args.first();

    FrozenWallpaper wallpaper;
    if (!wallpaper.start(clip))
        return 1;
    WallpaperEngine& engine = *wallpaper.engine;

    IdleCatalog idle;
    DockController::Dependencies dockDeps = DockController::productionDependencies(engine, idle.catalog, nullptr);
    dockDeps.screens = &wallpaper.screens;
    dockDeps.defaults = &wallpaper.defaults;
    DockController dock(engine, idle.catalog, nullptr, std::move(dockDeps));

    print(QStringLiteral("RESULT compositing %1").arg(DockPanel::compositingActive() ? 1 : 0));
    print(QStringLiteral("RESULT first_show_ms %1").arg(timeShow(dock), 0, 'f', 2));
    // Later shows, the root view and the stand-in in turn; each view is shown once unmeasured after
    // it is loaded, so both are measured as later shows.
    auto* strip = dynamic_cast<QQuickView*>(dock.panel(DockPanelKind::dock));
    const QUrl rootView = DockPanels::viewSource(DockPanelKind::dock);
    QList<double> later;
    QList<double> laterStandIn;
    const auto showAgain = [&](const QUrl& view, QList<double>& into) {
        waitMs(300);
        dock.hide();
        if (strip->source() != view) {
            strip->setSource(view);
            waitMs(300);
            timeShow(dock);
            waitMs(300);
            dock.hide();
        }
        waitMs(300);
        into.append(timeShow(dock));
    };
    for (int i = 0; i < shows; ++i) {
        showAgain(rootView, later);
        if (!standIn.isEmpty())
            showAgain(standIn, laterStandIn);
    }
    const auto report = [](const QString& name, QList<double> values) {
        if (values.isEmpty())
            return;
        std::sort(values.begin(), values.end());
        print(QStringLiteral("RESULT %1_median_ms %2").arg(name).arg(values.at(values.size() / 2), 0, 'f', 2));
        print(QStringLiteral("RESULT %1_max_ms %2").arg(name).arg(values.constLast(), 0, 'f', 2));
    };
    report(QStringLiteral("later_show"), later);
    report(QStringLiteral("stand_in_later_show"), laterStandIn);
    if (strip->source() != rootView) {
        dock.hide();
        strip->setSource(rootView);
        waitMs(300);
        timeShow(dock);
    }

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
