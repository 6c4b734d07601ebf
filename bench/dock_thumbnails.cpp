// The dock's strip at the left edge scrolled through 40 loops with ordinary thumbnails (640×360
// JPEGs, one each, as fetched ones would lie in the cache), in a window of the dock panel's size:
// one pass down and back so that every thumbnail is loaded, then S seconds of scrolling back and
// forth at 1,000 px/s, its frames counted and their intervals kept, then the process's resident
// memory. bench/dock_thumbnails.py runs it from two builds in the same run.
//
//     bench_dock_thumbnails [--seconds S]
//
// Prints "MARK <name>" at the edges of the measured span and "RESULT <name> <value>" lines. The
// Quick backend is Qt's choice (QT_QUICK_BACKEND=software picks the software one).
#include "DockFrames.h"
#include "FrozenWallpaper.h"
#include "LeftDockStrip.h"

#include <QApplication>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QPropertyAnimation>
#include <QQuickItem>

#include <clocale>

using Bench::print;
using Bench::waitMs;
using DockBench::FrameClock;

namespace {

constexpr int loopCount = 40;
constexpr double scrollSpeed = 1000; // px/s

// One 640×360 JPEG per loop: a gradient with a few shapes, so each compresses like a picture.
QStringList makeThumbnails()
{
    const QString folder = QDir(AppPaths::cacheDirectory()).filePath(QStringLiteral("bench-dock-thumbnails"));
    QDir().mkpath(folder);
    QStringList urls;
    for (int i = 0; i < loopCount; ++i) {
        QImage image(640, 360, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, 640, 360);
        gradient.setColorAt(0, QColor::fromHsv(i * 360 / loopCount, 170, 220));
        gradient.setColorAt(1, QColor::fromHsv((i * 360 / loopCount + 120) % 360, 200, 90));
        painter.fillRect(image.rect(), gradient);
        painter.setRenderHint(QPainter::Antialiasing);
        for (int shape = 0; shape < 12; ++shape) {
            painter.setBrush(QColor::fromHsv((i * 37 + shape * 29) % 360, 120, 240, 140));
            painter.setPen(Qt::NoPen);
            painter.drawEllipse(QPointF((shape * 97 + i * 13) % 640, (shape * 53 + i * 7) % 360), 30 + shape * 4, 20 + shape * 3);
        }
        painter.end();
        const QString path = QDir(folder).filePath(QStringLiteral("thumb-%1.jpg").arg(i));
        image.save(path, "JPEG", 85);
        urls.append(QUrl::fromLocalFile(path).toString());
    }
    return urls;
}

// A size from /proc/self/status in MiB: VmRSS (now) or VmHWM (peak).
double memoryMib(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field) + 1).trimmed().split(' ').first().toDouble() / 1024;
    }
    return 0;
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

    LeftDockStrip strip(makeThumbnails(), loopCount);
    QQuickWindow& window = strip.window;
    FrameClock frames(window);
    QQuickItem* root = strip.loadDockRoot();
    window.show();
    waitMs(2000);
    print(QStringLiteral("RESULT backend %1").arg(window.rendererInterface()->graphicsApi() == QSGRendererInterface::Software ? 0 : 1));
    print(QStringLiteral("RESULT tiles %1").arg(strip.tileCount()));

    auto* list = root->findChild<QQuickItem*>(QStringLiteral("tileList"));
    const qreal start = list->property("originY").toReal() - list->property("topMargin").toReal();
    const qreal end = list->property("originY").toReal() + list->property("contentHeight").toReal()
                      + list->property("bottomMargin").toReal() - list->height();
    QPropertyAnimation animation(list, "contentY");
    animation.setStartValue(start);
    animation.setKeyValueAt(0.5, end);
    animation.setEndValue(start);
    animation.setDuration(int(2 * (end - start) / scrollSpeed * 1000));
    // One pass loads every thumbnail; the measured span scrolls through loaded ones.
    animation.setLoopCount(1);
    animation.start();
    waitMs(animation.duration() + 1000);
    if (const QString folder = qEnvironmentVariable("TAVRO_SCREENSHOT_DIR"); !folder.isEmpty())
        window.grabWindow().save(QDir(folder).filePath(QStringLiteral("dock-thumbnails.png")));
    print(QStringLiteral("RESULT loaded_rss_mib %1").arg(memoryMib("VmRSS:"), 0, 'f', 1));

    animation.setLoopCount(-1);
    animation.start();
    const qint64 spanStartNs = frames.nowNs();
    const int startFrames = frames.frames();
    print(QStringLiteral("MARK scroll-start"));
    waitMs(seconds * 1000);
    print(QStringLiteral("MARK scroll-end"));
    const double spanMs = (frames.nowNs() - spanStartNs) / 1e6;
    const int presented = frames.frames() - startFrames;
    animation.stop();
    print(QStringLiteral("RESULT scroll_frames %1").arg(presented));
    print(QStringLiteral("RESULT scroll_ms_per_frame %1").arg(presented ? spanMs / presented : 0, 0, 'f', 3));
    print(QStringLiteral("RESULT scroll_p95_ms %1").arg(frames.p95IntervalMs(spanStartNs), 0, 'f', 2));
    print(QStringLiteral("RESULT rss_mib %1").arg(memoryMib("VmRSS:"), 0, 'f', 1));
    print(QStringLiteral("RESULT peak_rss_mib %1").arg(memoryMib("VmHWM:"), 0, 'f', 1));
    return 0;
}
