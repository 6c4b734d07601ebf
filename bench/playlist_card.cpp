// The playlist card's member strip of 20 chips (saved versions with local stills):
// - the card's own strip glided by wheel notches over it and by a held chevron, back and forth;
// - the same chips in a plain Flickable, flicked back and forth at a like speed;
// each for S seconds in the same run, frames counted; bench/playlist_card.py counts the CPU of the
// process, the X server and xcompmgr.
//
//     bench_playlist_card [--seconds S]
//
// Prints "MARK <name>" at the edges of the measured spans and "RESULT <name> <value>" lines. The
// Quick backend is Qt's choice (QT_QUICK_BACKEND=software picks the software one).
#include "dock/DockUIState.h"
#include "dock/GlideScrollEngine.h"
#include "editor/EditStillStore.h"
#include "platform/core/AppPaths.h"
#include "platform/core/UserDefaults.h"
#include "playlists/PlaylistLibrary.h"
#include "theme/Theme.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QWheelEvent>

#include <atomic>
#include <clocale>
#include <cstdio>

namespace {

constexpr int members = 20;
const QSize windowSize(1000, 820);

// The same chips in a plain Flickable: the strip as a stock view would draw it.
const char plainStrip[] = R"(
import QtQuick
import Tavro.Theme
import Tavro.Catalog

Item {
    id: root
    property var stills: []
    Flickable {
        objectName: "plain"
        anchors.fill: parent
        contentWidth: row.width
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Row {
            id: row
            leftPadding: 16; rightPadding: 16; topPadding: 14; spacing: 10
            Repeater {
                model: root.stills
                Item {
                    required property url modelData
                    width: 96; height: 54
                    Rectangle { anchors.fill: parent; radius: 8; color: VXJColor.bgChip }
                    CachedImage { anchors.fill: parent; url: parent.modelData; cornerRadius: 8 }
                    Rectangle { anchors.fill: parent; radius: 8; color: "transparent"; border.width: 1; border.color: VXJColor.line }
                }
            }
        }
    }
}
)";

void print(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

void waitMs(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

QQuickItem* load(QQuickWindow& window, QQmlComponent& component, const QVariantMap& properties)
{
    auto* item = qobject_cast<QQuickItem*>(component.createWithInitialProperties(properties));
    if (!item) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        std::exit(1);
    }
    item->setParentItem(window.contentItem());
    return item;
}

// Runs `drive` every 150 ms for `seconds` between the span's marks; returns the frames presented.
int span(QQuickWindow& window, const QString& name, int seconds, const std::function<void(int step)>& drive)
{
    std::atomic<int> frames{0};
    const auto counting = QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&frames] { ++frames; }, Qt::DirectConnection);
    QTimer driver;
    int step = 0;
    QObject::connect(&driver, &QTimer::timeout, [&] { drive(step++); });
    driver.start(150);
    waitMs(1000);
    if (const QString folder = qEnvironmentVariable("TAVRO_SCREENSHOT_DIR"); !folder.isEmpty())
        window.grabWindow().save(QDir(folder).filePath(name + QStringLiteral(".png")));
    const int before = frames;
    print(QStringLiteral("MARK %1-start").arg(name));
    waitMs(seconds * 1000);
    const int presented = frames - before;
    print(QStringLiteral("MARK %1-end").arg(name));
    driver.stop();
    QObject::disconnect(counting);
    print(QStringLiteral("RESULT %1_frames %2").arg(name).arg(presented));
    waitMs(1500);
    return presented;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const QStringList args = app.arguments().mid(1);
    int seconds = 10;
    for (qsizetype i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--seconds"))
            seconds = args[i + 1].toInt();
    }

    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.ini")));
    // Stills in the cache folder, where local images may be shown from.
    const QString stillsDir = AppPaths::subdirectory(QStringLiteral("bench-stills"));
    Playlist playlist;
    playlist.id = QStringLiteral("bench");
    playlist.name = QStringLiteral("Bench");
    QVariantList stills;
    for (int index = 0; index < members; ++index) {
        const QString id = QStringLiteral("edit%1").arg(index);
        QImage still(480, 270, QImage::Format_RGB32);
        still.fill(QColor::fromHsv(index * 360 / members, 160, 210));
        still.save(QDir(stillsDir).filePath(id + QStringLiteral(".jpg")));
        playlist.items.append({PlaylistItemKind::edit, id, QStringLiteral("Version %1").arg(index)});
        stills.append(QUrl::fromLocalFile(QDir(stillsDir).filePath(id + QStringLiteral(".jpg"))));
    }
    EditStillStore::Dependencies stillDeps;
    stillDeps.stillsDir = stillsDir;
    stillDeps.storedVideoPath = [](const QString&) { return QString(); };
    EditStillStore stillStore(stillDeps);
    PlaylistLibrary::Dependencies libraryDeps;
    libraryDeps.defaults = &defaults;
    PlaylistLibrary library(libraryDeps);
    library.upsert(playlist);
    DockUIState ui(DockEdge::right);

    QQmlEngine& engine = Theme::sharedEngine();
    QQuickWindow window;
    window.setColor(QColor(20, 24, 30));
    window.setFlags(Qt::Tool | Qt::FramelessWindowHint);
    window.resize(windowSize);
    window.setPosition(1920 + (1920 - windowSize.width()) / 2, 100);
    QQmlComponent cardComponent(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Tavro/Dock/PlaylistPreviewCard.qml")));
    QQuickItem* card = load(window, cardComponent, {{"playlistId", playlist.id}, {"uiState", QVariant::fromValue(&ui)},
                                                    {"library", QVariant::fromValue(&library)},
                                                    {"stills", QVariant::fromValue(&stillStore)}});
    card->setX((windowSize.width() - card->width()) / 2);
    window.show();
    waitMs(2000);
    print(QStringLiteral("RESULT backend %1").arg(window.rendererInterface()->graphicsApi() == QSGRendererInterface::Software ? 0 : 1));

    auto* strip = card->findChild<QQuickItem*>(QStringLiteral("memberStripView"));
    auto* glide = card->property("glide").value<GlideScrollEngine*>();
    // Wheel notches over the strip, eight one way then eight back.
    span(window, QStringLiteral("glide-wheel"), seconds, [&](int step) {
        const QPointF at = strip->mapToScene(QPointF(strip->width() / 2, strip->height() / 2));
        const int direction = (step / 8) % 2 ? 1 : -1;
        QWheelEvent notch(at, window.mapToGlobal(at), QPoint(), QPoint(0, 120 * direction), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&window, &notch);
    });
    // A chevron held: the glide runs toward one end, then the other, 1.5 s each.
    span(window, QStringLiteral("glide-chevron"), seconds, [&](int step) {
        if (step % 10 == 0)
            glide->startGlide((step / 10) % 2 ? -1 : 1);
    });
    glide->endGlide();
    waitMs(1500);
    // The plain strip takes the card's strip's place; the rest of the card stays as it was.
    const QRectF stripRect = strip->mapRectToScene(QRectF(0, 0, strip->width(), strip->height()));
    card->findChild<QQuickItem*>(QStringLiteral("memberStrip"))->setOpacity(0);

    QQmlComponent plainComponent(&engine);
    plainComponent.setData(plainStrip, QUrl(QStringLiteral("qrc:/bench/PlainStrip.qml")));
    QQuickItem* plainRoot = load(window, plainComponent, {{"stills", stills}});
    plainRoot->setPosition(stripRect.topLeft());
    plainRoot->setSize(stripRect.size());
    auto* plain = plainRoot->findChild<QQuickItem*>(QStringLiteral("plain"));
    waitMs(1000);
    // Flicked back and forth at about the glide's speed.
    span(window, QStringLiteral("plain-flick"), seconds, [&](int step) {
        if (step % 6 == 0)
            QMetaObject::invokeMethod(plain, "flick", Q_ARG(qreal, (step / 6) % 2 ? 1400.0 : -1400.0), Q_ARG(qreal, 0.0));
    });
    return 0;
}
