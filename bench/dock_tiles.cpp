// The dock's tiles in the stand-in strip (DockRootView's plain ListView) over 300 loops, 30 videos and
// 20 playlists with local thumbnails:
// - a keystroke in the search and a changed on-mark, each timed from the change to the first frame
//   presented after it, with the tile list's own row changes and with every change turned into a
//   model reset of the same list (what a re-published list does), in the same run;
// - the list scrolled at 1,000 px/s, frames counted, against a ListView of bare CachedImages of the
//   same thumbnails; bench/dock_tiles.py counts the CPU of the process, the X server and xcompmgr.
//
//     bench_dock_tiles [--rounds N] [--seconds S]
//
// Prints "MARK <name>" at the edges of the measured spans and "RESULT <name> <value>" lines. The
// Quick backend is Qt's choice (QT_QUICK_BACKEND=software picks the software one).
#include "DockFrames.h"
#include "dock/DockTileFakes.h"
#include "dock/DockTileList.h"
#include "dock/DockUIState.h"
#include "dock/LibrarySelectionModel.h"
#include "engine/DisplayAssignments.h"
#include "platform/core/AppPaths.h"
#include "platform/core/UserDefaults.h"
#include "theme/Theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPropertyAnimation>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cstdio>

using namespace DockTileFakes;

using DockBench::FrameClock;
using DockBench::median;

namespace {

constexpr int loopCount = 300;
constexpr int videoCount = 30;
constexpr int playlistCount = 20;
constexpr int thumbnailCount = 12;
constexpr double scrollSpeed = 1000; // px/s
const QSize windowSize(330, 1080);

void waitMs(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

void print(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

QStringList makeThumbnails()
{
    return DockBench::makeThumbnails(QStringLiteral("bench-dock-tiles"), thumbnailCount);
}

DockTileInputs makeInputs(const QStringList& thumbnails)
{
    static const QStringList adjectives{"Rainy", "Golden", "Quiet", "Neon", "Misty", "Frozen", "Amber", "Silver", "Deep", "Drifting"};
    static const QStringList nouns{"Harbour", "Forest", "Dunes", "Skyline", "Lagoon", "Aurora", "Canyon", "Meadow", "Rain", "Tide"};
    static const QStringList seasons{"Spring", "Summer", "Autumn", "Winter", "Storms", "Cities"};
    DockTileInputs inputs;
    QHash<QString, QList<Loop>> bySeason;
    for (int i = 0; i < loopCount; ++i) {
        const QString season = seasons.at(i % seasons.size());
        Loop made = loop(QStringLiteral("loop-%1").arg(i), season, {nouns.at(i % nouns.size()).toLower()},
                         adjectives.at(i % adjectives.size()) + QLatin1Char(' ') + nouns.at((i / adjectives.size()) % nouns.size()));
        made.thumbnailUrl = thumbnails.at(i % thumbnails.size());
        inputs.loops.append(made);
        bySeason[season].append(made);
        if (i % 5 == 0)
            inputs.freeLoops.append(made);
    }
    for (const QString& season : seasons)
        inputs.loopsBySeason.append({season, bySeason.value(season)});
    for (int i = 0; i < videoCount; ++i) {
        UserVideo made = video(QStringLiteral("clip-%1.mp4").arg(i));
        made.thumbnailURL = QUrl(thumbnails.at(i % thumbnails.size()));
        inputs.videos.append(made);
    }
    for (int i = 0; i < playlistCount; ++i) {
        inputs.playlists.append(playlist(QStringLiteral("p%1").arg(i), {loopItem(QStringLiteral("loop-%1").arg(i)),
                                                                        loopItem(QStringLiteral("loop-%1").arg(i + 1))}));
    }
    // Display 2 plays a loop; display 1 one of the videos (playingVideo below).
    inputs.connectedDisplays = {1, 2};
    inputs.loopIdsPerDisplay = {{2, QStringLiteral("loop-0")}};
    return inputs;
}

// The same list as its source, but every change of the source reaches the views as one model reset
// (the turn's row changes end in one reset on the next event).
class ResettingList final : public QAbstractListModel
{
public:
    explicit ResettingList(QAbstractItemModel& source)
        : m_source(source)
    {
        const auto reset = [this] { beginOnce(); };
        connect(&source, &QAbstractItemModel::rowsAboutToBeInserted, this, reset);
        connect(&source, &QAbstractItemModel::rowsAboutToBeRemoved, this, reset);
        connect(&source, &QAbstractItemModel::rowsAboutToBeMoved, this, reset);
        connect(&source, &QAbstractItemModel::modelAboutToBeReset, this, reset);
        connect(&source, &QAbstractItemModel::layoutAboutToBeChanged, this, reset);
        connect(&source, &QAbstractItemModel::dataChanged, this, reset);
    }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() || m_resetting ? m_rowsBefore : m_source.rowCount();
    }
    QVariant data(const QModelIndex& index, int role) const override { return m_source.index(index.row(), 0).data(role); }
    QHash<int, QByteArray> roleNames() const override { return m_source.roleNames(); }
    bool resetting() const { return m_resetting; }

private:
    void beginOnce()
    {
        if (m_resetting)
            return;
        m_rowsBefore = m_source.rowCount();
        m_resetting = true;
        beginResetModel();
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_resetting = false;
                endResetModel();
            },
            Qt::QueuedConnection);
    }

    QAbstractItemModel& m_source;
    bool m_resetting = false;
    int m_rowsBefore = 0;
};

std::unique_ptr<QQuickWindow> makeWindow()
{
    auto window = std::make_unique<QQuickWindow>();
    // Like the dock's panels.
    window->setColor(Qt::transparent);
    window->setFlags(Qt::Tool | Qt::FramelessWindowHint);
    window->resize(windowSize);
    window->setPosition(3840 - windowSize.width(), 0);
    return window;
}

QQuickItem* load(QQuickWindow& window, QQmlComponent& component, const QVariantMap& properties)
{
    auto* item = qobject_cast<QQuickItem*>(component.createWithInitialProperties(properties));
    if (!item) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        std::exit(1);
    }
    item->setParentItem(window.contentItem());
    item->setSize(windowSize);
    return item;
}

// Scrolls the list back and forth at the bench's speed for `seconds`; returns the frames presented.
int scroll(QQuickItem& list, FrameClock& frames, int seconds, const QString& name)
{
    const qreal distance = list.property("contentHeight").toReal() - list.height();
    QPropertyAnimation animation(&list, "contentY");
    animation.setStartValue(0.0);
    animation.setKeyValueAt(0.5, distance);
    animation.setEndValue(0.0);
    animation.setDuration(int(2 * distance / scrollSpeed * 1000));
    animation.setLoopCount(-1);
    animation.start();
    waitMs(1000);
    // What was scrolled, for a look.
    if (const QString folder = qEnvironmentVariable("TAVRO_SCREENSHOT_DIR"); !folder.isEmpty())
        list.window()->grabWindow().save(QDir(folder).filePath(name + QStringLiteral(".png")));
    const int before = frames.frames();
    print(QStringLiteral("MARK %1-start").arg(name));
    waitMs(seconds * 1000);
    const int presented = frames.frames() - before;
    print(QStringLiteral("MARK %1-end").arg(name));
    animation.stop();
    print(QStringLiteral("RESULT %1_frames %2").arg(name).arg(presented));
    print(QStringLiteral("RESULT %1_distance %2").arg(name).arg(distance, 0, 'f', 0));
    return presented;
}

const char bareImages[] = R"(
import QtQuick
import Tavro.Catalog

// The baseline: the same thumbnails in a ListView of the strip's geometry, as bare images.
ListView {
    id: list
    property var urls: []
    property int rows: 0
    // Where the strip puts its list on a right-edge dock.
    x: 318 - 24 - 230
    y: 64
    width: 230
    spacing: 10
    boundsBehavior: Flickable.StopAtBounds
    model: rows
    delegate: Item {
        required property int index
        width: 230
        height: 148.5
        CachedImage {
            y: (parent.height - height) / 2
            width: 230
            height: 129.375
            fillMode: CachedImage.Stretch
            url: list.urls[index % list.urls.length]
        }
    }
}
)";

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const QStringList args = app.arguments().mid(1);
    int rounds = 20;
    int seconds = 10;
    for (qsizetype i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--rounds"))
            rounds = args[i + 1].toInt();
        if (args[i] == QLatin1String("--seconds"))
            seconds = args[i + 1].toInt();
    }

    QTemporaryDir dir;
    const QStringList thumbnails = makeThumbnails();
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.ini")));
    DockUIState ui(DockEdge::right);
    LibrarySelectionModel selection(defaults);
    DockTileInputs inputs = makeInputs(thumbnails);
    QString playingVideo = inputs.videos.at(0).fileURL.toLocalFile();
    inputs.storedAssignment = [&playingVideo](quint32 display) -> std::optional<DisplayAssignments::Assignment> {
        if (display != 1)
            return std::nullopt;
        return DisplayAssignments::Assignment::custom(playingVideo);
    };
    DockTileList::Dependencies deps;
    deps.uiState = &ui;
    deps.selection = &selection;
    deps.inputs = [&inputs] { return inputs; };
    DockTileList tiles(deps);
    tiles.recompute();
    ResettingList resetting(tiles);

    QQmlEngine& engine = Theme::sharedEngine();
    auto window = makeWindow();
    QQmlComponent rootComponent(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Tavro/Dock/DockRootView.qml")));
    QQuickItem* root = load(*window, rootComponent, {{"uiState", QVariant::fromValue(&ui)},
                                                     {"selection", QVariant::fromValue(&selection)},
                                                     {"tiles", QVariant::fromValue(&tiles)}});
    auto* list = root->findChild<QQuickItem*>(QStringLiteral("tileList"));
    FrameClock frames(*window);
    window->show();
    waitMs(2000);
    print(QStringLiteral("RESULT backend %1").arg(window->rendererInterface()->graphicsApi() == QSGRendererInterface::Software ? 0 : 1));
    print(QStringLiteral("RESULT tiles %1").arg(tiles.rowCount()));

    // Typing "rain" and deleting it again, one key at a time; then display 1's video changes
    // between two tiles on screen (the plain All shelf begins with the videos).
    const QStringList keystrokes{"r", "ra", "rai", "rain", "rai", "ra", "r", ""};
    const auto settled = [&tiles, &resetting] { return !tiles.recomputePending() && !resetting.resetting(); };
    const auto measure = [&](const QString& name) {
        QList<double> typed;
        QList<double> marked;
        for (int round = 0; round < rounds; ++round) {
            for (const QString& text : keystrokes) {
                typed.append(frames.timeToFrame([&] { selection.setSearchText(text); }, settled));
                waitMs(30);
            }
            for (int shown : {3, 0}) {
                marked.append(frames.timeToFrame(
                    [&] {
                        playingVideo = inputs.videos.at(shown).fileURL.toLocalFile();
                        tiles.inputsChanged();
                    },
                    settled));
                waitMs(30);
            }
        }
        print(QStringLiteral("RESULT %1_keystroke_ms %2").arg(name).arg(median(typed), 0, 'f', 3));
        print(QStringLiteral("RESULT %1_onmark_ms %2").arg(name).arg(median(marked), 0, 'f', 3));
    };
    // Warm the delegates' caches once, then the two ways in turn.
    measure(QStringLiteral("warmup"));
    measure(QStringLiteral("rows"));
    list->setProperty("model", QVariant::fromValue<QObject*>(&resetting));
    waitMs(500);
    measure(QStringLiteral("reset"));
    list->setProperty("model", QVariant::fromValue<QObject*>(&tiles));
    waitMs(500);
    measure(QStringLiteral("rows2"));

    scroll(*list, frames, seconds, QStringLiteral("scroll-tiles"));
    root->setVisible(false);

    QQmlComponent bareComponent(&engine);
    bareComponent.setData(bareImages, QUrl::fromLocalFile(dir.filePath(QStringLiteral("BareImages.qml"))));
    QQuickItem* bare = load(*window, bareComponent, {{"urls", thumbnails}, {"rows", tiles.rowCount()}});
    bare->setSize(QSizeF(230, windowSize.height() - 64 - 28));
    waitMs(1000);
    scroll(*bare, frames, seconds, QStringLiteral("scroll-bare"));
    return 0;
}
