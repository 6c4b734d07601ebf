// The cost of the cards' previews: the process's CPU with the dock open and nothing selected; with
// a catalog loop selected whose card plays its preview over http (one address for HD and SD, so the
// card keeps it); with an imported copy of the same clip selected, whose card plays the local file;
// the two once more in turn; then with the preview panel ordered out. All over a frozen wallpaper
// (stills, no wallpaper players). Each span counts the frames the preview panel presented.
// bench/preview_card.py runs it on a private X server, serves the preview over loopback http, adds
// the X server's and compositor's CPU and measures bench_wallpaper_player at the card's size as a
// further baseline.
//
//     bench_preview_card <clip> <preview-url> [--seconds S]
//
// Prints "MARK <name>" lines at the edges of the measured spans and "RESULT <name> <value>" lines.
#include "FrozenWallpaper.h"
#include "catalog/UserVideoLibrary.h"
#include "dock/DockController.h"
#include "dock/LibrarySelectionModel.h"
#include "platform/window/DockPanel.h"
#include "support/CatalogStub.h"
#include "support/QuickItems.h"

#include <QApplication>
#include <QQuickWindow>

#include <clocale>

using Bench::print;
using Bench::waitMs;
using Bench::waitUntil;

namespace {

const QString loopId = QStringLiteral("bench-loop");

QQuickItem* panelItem(DockController& dock, const char* name)
{
    auto* panel = dynamic_cast<QQuickView*>(dock.panel(DockPanelKind::preview));
    return panel ? QuickItems::find(panel->rootObject(), name) : nullptr;
}

// The card's player shows frames at full opacity.
bool playing(DockController& dock, const char* name)
{
    QQuickItem* player = panelItem(dock, name);
    return player && player->opacity() == 1 && player->property("readyForDisplay").toBool();
}

// Frames the preview panel presented, counted from the start.
struct FrameCounter
{
    int frames = 0;
    QWindow* watched = nullptr;
    void watch(QWindow* window)
    {
        auto* quick = qobject_cast<QQuickWindow*>(window);
        if (!quick || window == watched)
            return;
        watched = window;
        QObject::connect(quick, &QQuickWindow::frameSwapped, quick, [this] { ++frames; });
    }
};

void measure(const QString& span, int seconds, const FrameCounter& counter)
{
    waitMs(2000);
    const int before = counter.frames;
    print(QStringLiteral("MARK %1-start").arg(span));
    waitMs(seconds * 1000);
    print(QStringLiteral("MARK %1-end").arg(span));
    print(QStringLiteral("RESULT frames-%1 %2").arg(span).arg(counter.frames - before));
}

// The clip imported as the user's own video; null when the import failed.
std::optional<UserVideo> importClip(UserVideoLibrary& library, const QString& clip)
{
    bool done = false;
    std::optional<UserVideo> imported;
    library.importVideo(QUrl::fromLocalFile(clip)).then([&](std::optional<UserVideo> video) {
        imported = std::move(video);
        done = true;
    });
    waitUntil([&] { return done; }, 60000);
    return imported;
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
    UserVideoLibrary videos;
    const std::optional<UserVideo> imported = importClip(videos, clip);
    if (!imported) {
        std::fprintf(stderr, "the clip could not be imported\n");
        return 1;
    }
    DockController::Dependencies dockDeps = DockController::productionDependencies(engine, *catalog.catalog, &videos);
    dockDeps.screens = &wallpaper.screens;
    dockDeps.defaults = &wallpaper.defaults;
    DockController dock(engine, *catalog.catalog, &videos, std::move(dockDeps));
    print(QStringLiteral("RESULT compositing %1").arg(DockPanel::compositingActive() ? 1 : 0));

    FrameCounter counter;
    dock.show();
    measure(QStringLiteral("nothing"), seconds, counter);

    struct Card
    {
        QString span;
        LibraryItem item;
        const char* player;
    };
    const Card cards[] = {
        {QStringLiteral("catalog"), LibraryItem::loop(loopId), "previewPlayer"},
        {QStringLiteral("imported"), LibraryItem::userVideo(imported->id), "videoPlayer"},
    };
    for (int round = 1; round <= 2; ++round) {
        for (const Card& card : cards) {
            dock.selection().setSelectedItem(card.item);
            if (!waitUntil([&] { return playing(dock, card.player); }, 60000)) {
                std::fprintf(stderr, "the %s card's preview did not play\n", qPrintable(card.span));
                return 1;
            }
            counter.watch(dynamic_cast<QQuickWindow*>(dock.panel(DockPanelKind::preview)));
            measure(QStringLiteral("%1-%2").arg(card.span).arg(round), seconds, counter);
        }
    }

    dock.panel(DockPanelKind::preview)->hide();
    measure(QStringLiteral("out"), seconds, counter);
    return 0;
}
