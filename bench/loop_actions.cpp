// The loop card's actions: a click on a playlist picker row (adding the loop, then removing it)
// until the frame with the new mark and count is presented, against a click on the heart until its
// new look is presented; and the process's CPU while the card sits idle with the picker or the
// displays popover open against the card alone. 200 playlists; the card shows its still only.
// bench/loop_actions.py runs it on a private X server and adds the X server's and compositor's CPU.
//
//     bench_loop_actions [--seconds S] [--clicks N] [--playlists N]
//
// Prints "MARK <name>" lines at the edges of the measured spans and "RESULT <name> <value>" lines.
#include "cards/LoopActionRowModel.h"
#include "cards/PlaylistPickerModel.h"
#include "engine/DisplayAssignments.h"
#include "engine/WallpaperEngine.h"
#include "platform/core/UserDefaults.h"
#include "platform/display/X11ScreenSource.h"
#include "playback/PlaybackCoordinator.h"
#include "playlists/PlaylistLibrary.h"
#include "theme/Theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <clocale>
#include <cstdio>

namespace {

// The favourites list lives in the root, not in the card, so a heart click makes a round trip: the
// card emits toggleFavorite, the handler assigns a new array, and the favoriteIds binding hands it
// back. The array is replaced through concat or filter because changing it in place would not
// notify the binding.
const char card[] = R"(
import QtQuick
import Tavro.Theme
import Tavro.Cards

Rectangle {
    width: 1040
    height: 900
    color: VXJColor.bg
    property var favorites: []

    PreviewCardView {
        objectName: "card"
        anchors.centerIn: parent
        favoriteIds: parent.favorites
        onToggleFavorite: (loopId) => {
            const index = parent.favorites.indexOf(loopId)
            parent.favorites = index < 0 ? parent.favorites.concat([loopId]) : parent.favorites.filter((id) => id !== loopId)
        }
    }
}
)";

// Runs a nested event loop instead of sleeping, so rendering, input and timers go on during the
// wait.
void waitMs(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Tests the condition about once a millisecond, which also limits how finely a click can be timed.
// The last test after the loop lets a change that lands on the deadline still count.
bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs)
        waitMs(1);
    return done();
}

void print(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    // Output to a pipe is buffered in blocks; without the flush a reader would get the MARK lines
    // long after the spans they bound.
    std::fflush(stdout);
}

// Searches depth first through the visual children, since delegate items need not be QObject
// children of the item they appear in. The root itself is not tested, and no match gives null.
QQuickItem* find(QQuickItem* root, const QString& name)
{
    for (QQuickItem* item : root->childItems()) {
        if (item->objectName() == name)
            return item;
        if (QQuickItem* found = find(item, name))
            return found;
    }
    return nullptr;
}

// Milliseconds from a click in the item's centre until `changed` holds and a frame after it was
// presented.
double timeClick(QQuickView& view, QQuickItem* item, const std::function<bool()>& changed)
{
    bool presented = false;
    bool armed = false;
    // Each swap copies armed into presented, so frames swapped before the change was seen leave
    // presented false and cannot end the wait.
    const auto connection = QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&] { presented = armed; }, Qt::DirectConnection);
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(&view, Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    waitUntil(changed, 10000);
    armed = true;
    // The frame in flight may predate the change; the one after it shows it.
    view.update();
    waitUntil([&] { return presented; }, 10000);
    const double elapsed = clock.nsecsElapsed() / 1e6;
    QObject::disconnect(connection);
    return elapsed;
}

// Sorts its own copy, so the caller's list keeps its order. An even count takes the upper middle
// value: 20 samples give index 10, the eleventh smallest. The list must not be empty.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // On Unix the QApplication constructor takes up the environment's locale, so this has to
    // follow it to keep the dot as the C library's decimal point.
    std::setlocale(LC_NUMERIC, "C");
    // Has to be set before the first Quick window is constructed.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    const QStringList args = app.arguments().mid(1);
    int seconds = 20;
    int clicks = 20;
    int playlistCount = 200;
    // Stops one short of the end so that args[i + 1] exists: a flag without a value is ignored,
    // and text that is no number reads as 0.
    for (qsizetype i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--seconds"))
            seconds = args[i + 1].toInt();
        if (args[i] == QLatin1String("--clicks"))
            clicks = args[i + 1].toInt();
        if (args[i] == QLatin1String("--playlists"))
            playlistCount = args[i + 1].toInt();
    }

    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.ini")));
    X11ScreenSource screens;
    DisplayAssignments assignments(defaults, DisplayAssignments::resolverFor(screens));
    WallpaperEngine::Dependencies deps;
    deps.screens = &screens;
    deps.defaults = &defaults;
    deps.assignments = &assignments;
    deps.heroStillsDirectory = dir.filePath(QStringLiteral("heroStills"));
    WallpaperEngine engine(deps);
    PlaybackCoordinator coordinator;

    PlaylistLibrary::Dependencies playlistDeps;
    playlistDeps.defaults = &defaults;
    PlaylistLibrary playlists(playlistDeps);
    for (int index = 0; index < playlistCount; ++index) {
        Playlist playlist;
        playlist.id = QStringLiteral("p%1").arg(index);
        playlist.name = QStringLiteral("Playlist %1").arg(index);
        // None of the three is the loop shown, ocean, so a playlist has 3 items without it and 4
        // with it. The click checks below tell the two states apart by that count alone.
        playlist.items = {{PlaylistItemKind::loop, QStringLiteral("dunes"), QStringLiteral("Dunes")},
                          {PlaylistItemKind::loop, QStringLiteral("fjord"), QStringLiteral("Fjord")},
                          {PlaylistItemKind::loop, QStringLiteral("aurora"), QStringLiteral("Aurora")}};
        playlists.upsert(playlist);
    }

    Loop loop;
    loop.id = QStringLiteral("ocean");
    loop.title = QStringLiteral("Ocean Drift");

    // Declared after the engine, coordinator and library, so it is destroyed before the objects
    // its card points to.
    QQuickView view;
    Theme::installInto(*view.engine());
    QQmlComponent component(view.engine());
    component.setData(card, QUrl::fromLocalFile(dir.filePath(QStringLiteral("LoopActions.qml"))));
    if (!component.isReady()) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    view.setContent(QUrl(), &component, component.create());
    QQuickItem* cardItem = find(view.rootObject(), QStringLiteral("card"));
    cardItem->setProperty("engine", QVariant::fromValue(&engine));
    cardItem->setProperty("coordinator", QVariant::fromValue(&coordinator));
    cardItem->setProperty("playlistLibrary", QVariant::fromValue(&playlists));
    cardItem->setProperty("loop", QVariant::fromValue(loop));
    auto* actions = cardItem->property("actions").value<LoopActionRowModel*>();
    view.show();
    if (!QTest::qWaitForWindowExposed(&view, 20000)) {
        std::fprintf(stderr, "the card did not show\n");
        return 1;
    }
    waitMs(1000);

    // The card alone.
    print(QStringLiteral("MARK card-start"));
    waitMs(seconds * 1000);
    print(QStringLiteral("MARK card-end"));

    actions->togglePlaylistPopover();
    // Rows count from 0, so 200 playlists end at playlistRow199. The clicks go to this row while
    // the checks read playlists().last(), so both have to mean the same playlist.
    const QString lastRow = QStringLiteral("playlistRow%1").arg(playlistCount - 1);
    if (!waitUntil([&] { return find(view.rootObject(), lastRow); }, 10000)) {
        std::fprintf(stderr, "the picker did not open\n");
        return 1;
    }
    waitMs(1000);
    QQuickItem* row = find(view.rootObject(), lastRow);
    QQuickItem* heart = find(view.rootObject(), QStringLiteral("heartButton"));
    QList<double> rowClicks;
    QList<double> heartClicks;
    for (int i = 0; i < clicks; ++i) {
        // Noted before the click because each click flips the state: from 3 items the wait is for
        // 4, and the next round waits for 3 again. An even number of clicks leaves the playlist as
        // it began.
        const bool holds = playlists.playlists().last().items.size() == 4;
        rowClicks.append(timeClick(view, row, [&] { return (playlists.playlists().last().items.size() == 4) != holds; }));
        waitMs(100);
        const bool favorite = actions->isFavorite();
        heartClicks.append(timeClick(view, heart, [&] { return actions->isFavorite() != favorite; }));
        waitMs(100);
    }
    // The library's own share: the same change made directly, without a view.
    QList<double> libraryCalls;
    const PlaylistItem item{PlaylistItemKind::loop, loop.id, loop.title};
    for (int i = 0; i < clicks; ++i) {
        QElapsedTimer clock;
        clock.start();
        playlists.addItem(item, playlists.playlists().last().id);
        playlists.removeItem(item, playlists.playlists().last().id);
        // One sample covers an add and a remove, so dividing by 2e6 gives milliseconds per change:
        // 3,000,000 ns for the pair is 1.5 ms.
        libraryCalls.append(clock.nsecsElapsed() / 2e6);
    }
    print(QStringLiteral("RESULT library_change_median_ms %1").arg(median(libraryCalls), 0, 'f', 2));
    print(QStringLiteral("RESULT row_click_median_ms %1").arg(median(rowClicks), 0, 'f', 2));
    print(QStringLiteral("RESULT heart_click_median_ms %1").arg(median(heartClicks), 0, 'f', 2));

    waitMs(1000);
    print(QStringLiteral("MARK picker-start"));
    waitMs(seconds * 1000);
    print(QStringLiteral("MARK picker-end"));
    // The call toggles, so it closes the picker opened before the clicks; the last span then has
    // just the displays popover open.
    actions->togglePlaylistPopover();

    print(QStringLiteral("RESULT chip %1").arg(actions->showsDisplaysChip() ? 1 : 0));
    actions->toggleDisplaysPopover();
    waitMs(1000);
    print(QStringLiteral("MARK popover-start"));
    waitMs(seconds * 1000);
    print(QStringLiteral("MARK popover-end"));
    return 0;
}
