// The loop card's preview cost: the process's CPU with the dock open and nothing selected, then
// with a loop selected whose card plays its preview (one address for HD and SD, so the card keeps
// it), then with the preview panel ordered out and the loop still selected, over a frozen wallpaper
// (stills, no wallpaper players). bench/preview_card.py runs it on a private X server, serves the
// preview over loopback http, adds the X server's and compositor's CPU and measures
// bench_wallpaper_player at the card's size as the baseline.
//
//     bench_preview_card <clip> <preview-url> [--seconds S]
//
// Prints "MARK <name>" lines at the edges of the measured spans and "RESULT <name> <value>" lines.
#include "FrozenWallpaper.h"
#include "dock/DockController.h"
#include "dock/LibrarySelectionModel.h"
#include "platform/window/DockPanel.h"
#include "support/CatalogStub.h"
#include "support/QuickItems.h"

#include <QApplication>

#include <clocale>

using Bench::print;
using Bench::waitMs;
using Bench::waitUntil;

namespace {

const QString loopId = QStringLiteral("bench-loop");

QQuickItem* previewPlayer(DockController& dock)
{
    auto* panel = dynamic_cast<QQuickView*>(dock.panel(DockPanelKind::preview));
    return panel ? QuickItems::find(panel->rootObject(), "previewPlayer") : nullptr;
}

void measure(const char* span, int seconds)
{
    waitMs(2000);
    print(QStringLiteral("MARK %1-start").arg(QLatin1String(span)));
    waitMs(seconds * 1000);
    print(QStringLiteral("MARK %1-end").arg(QLatin1String(span)));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_preview_card <clip> <preview-url> [--seconds S]\n");
        return 2;
    }
    const QString clip = args.at(0);
    const QString previewUrl = args.at(1);
    const qsizetype secondsAt = args.indexOf(QStringLiteral("--seconds"));
    const int seconds = secondsAt >= 0 ? args.value(secondsAt + 1).toInt() : 15;

    FrozenWallpaper wallpaper;
    if (!wallpaper.start(clip))
        return 1;
    WallpaperEngine& engine = *wallpaper.engine;

    CatalogStub catalog;
    catalog.load({{.id = loopId, .title = QStringLiteral("Bench"), .previewUrl = previewUrl, .previewHdUrl = previewUrl}});
    if (!catalog.catalog->loop(loopId)) {
        std::fprintf(stderr, "the catalog did not load\n");
        return 1;
    }
    DockController::Dependencies dockDeps = DockController::productionDependencies(engine, *catalog.catalog, nullptr);
    dockDeps.screens = &wallpaper.screens;
    dockDeps.defaults = &wallpaper.defaults;
    DockController dock(engine, *catalog.catalog, nullptr, std::move(dockDeps));
    print(QStringLiteral("RESULT compositing %1").arg(DockPanel::compositingActive() ? 1 : 0));

    dock.show();
    measure("nothing", seconds);

    dock.selection().setSelectedItem(LibraryItem::loop(loopId));
    // Ready: the card has faded its preview in over the still.
    if (!waitUntil([&] { QQuickItem* player = previewPlayer(dock); return player && player->opacity() == 1; }, 60000)) {
        std::fprintf(stderr, "the card's preview did not play\n");
        return 1;
    }
    measure("playing", seconds);

    dock.panel(DockPanelKind::preview)->hide();
    measure("out", seconds);
    return 0;
}
