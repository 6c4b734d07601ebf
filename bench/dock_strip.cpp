// The dock's magnifying strip at the left edge over 40 loops with local thumbnails, in a window of
// the dock panel's size, each case for S seconds, frames counted and their intervals kept:
// - sweep: the pointer (moved through the X server) runs up and down the tiles at 600 px/s;
// - sweep-fixed: the same run with the strip blind to the pointer, so every tile keeps 230;
// - glide: the pointer rests on the forward chevron, and on the back one once the strip's end is
//   reached, so the strip glides back and forth;
// - plain: the dock's earlier root view (bench/StandInDockRoot.qml, a plain ListView of the same
//   tiles) scrolled back and forth at the glide's mean speed.
// bench/dock_strip.py counts the CPU of the process, the X server and xcompmgr over each span.
//
//     bench_dock_strip <StandInDockRoot.qml> [--seconds S]
//
// Prints "MARK <name>" at the edges of the measured spans and "RESULT <name> <value>" lines. The
// Quick backend is Qt's choice (QT_QUICK_BACKEND=software picks the software one).
#include "DockFrames.h"
#include "FrozenWallpaper.h"
#include "LeftDockStrip.h"

#include <QApplication>
#include <QCursor>
#include <QPropertyAnimation>
#include <QQuickItem>
#include <QTimer>

#include <clocale>

using Bench::print;
using Bench::waitMs;
using DockBench::FrameClock;

namespace {

constexpr int loopCount = 40;
constexpr int thumbnailCount = 12;
constexpr double sweepSpeed = 600; // px/s
constexpr int pointerStepMs = 8;

QQuickItem* find(QQuickItem* root, const char* name)
{
    return root->findChild<QQuickItem*>(QLatin1String(name));
}

QPoint global(QQuickItem* item, const QPointF& point)
{
    return item->window()->mapToGlobal(item->mapToScene(point)).toPoint();
}

struct Span
{
    FrameClock& frames;
    QString name;
    int startFrames = 0;
    qint64 startNs = 0;

    Span(FrameClock& clock, const QString& spanName)
        : frames(clock)
        , name(spanName)
    {
        startFrames = frames.frames();
        startNs = frames.nowNs();
        print(QStringLiteral("MARK %1-start").arg(name));
    }
    ~Span()
    {
        print(QStringLiteral("MARK %1-end").arg(name));
        print(QStringLiteral("RESULT %1_frames %2").arg(name).arg(frames.frames() - startFrames));
        print(QStringLiteral("RESULT %1_p95_ms %2").arg(name).arg(frames.p95IntervalMs(startNs), 0, 'f', 2));
    }
};

void keepShot(QQuickWindow& window, const QString& name)
{
    if (const QString folder = qEnvironmentVariable("TAVRO_SCREENSHOT_DIR"); !folder.isEmpty())
        window.grabWindow().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

// Runs the pointer up and down the list's visible tiles at the sweep speed for `seconds`.
void sweep(QQuickItem* list, FrameClock& frames, int seconds, const QString& name)
{
    const qreal top = 20;
    const qreal length = list->height() - 40;
    const qreal x = 115;
    QElapsedTimer clock;
    clock.start();
    QTimer step;
    step.setTimerType(Qt::PreciseTimer);
    QObject::connect(&step, &QTimer::timeout, [&] {
        const qreal travelled = std::fmod(clock.elapsed() / 1000.0 * sweepSpeed, 2 * length);
        const qreal along = travelled < length ? travelled : 2 * length - travelled;
        QCursor::setPos(global(list, QPointF(x, top + along)));
    });
    step.start(pointerStepMs);
    waitMs(1000);
    keepShot(*list->window(), name);
    {
        Span span(frames, name);
        waitMs(seconds * 1000);
    }
    step.stop();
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
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: bench_dock_strip <StandInDockRoot.qml> [--seconds S]\n");
        return 2;
    }
    const QUrl standIn = QUrl::fromLocalFile(args.first());

    LeftDockStrip strip(DockBench::makeThumbnails(QStringLiteral("bench-dock-strip"), thumbnailCount), loopCount);
    QQuickWindow& window = strip.window;
    FrameClock frames(window);
    QQuickItem* root = strip.loadDockRoot();
    window.show();
    waitMs(2000);
    print(QStringLiteral("RESULT backend %1").arg(window.rendererInterface()->graphicsApi() == QSGRendererInterface::Software ? 0 : 1));
    print(QStringLiteral("RESULT tiles %1").arg(strip.tileCount()));

    QQuickItem* list = find(root, "tileList");
    sweep(list, frames, seconds, QStringLiteral("sweep"));
    // Blind to the pointer: the tiles' own hover areas still follow it.
    find(root, "stripTracker")->setVisible(false);
    sweep(list, frames, seconds, QStringLiteral("sweep-fixed"));
    find(root, "stripTracker")->setVisible(true);

    // Held on a chevron until the strip's end, then on the other one.
    QCursor::setPos(window.geometry().topRight() + QPoint(400, 400));
    waitMs(1000);
    QQuickItem* forward = find(root, "chevronForward");
    QQuickItem* back = find(root, "chevronBack");
    const qreal end = list->property("originY").toReal() + list->property("contentHeight").toReal()
                      + list->property("bottomMargin").toReal() - list->height();
    const qreal start = list->property("originY").toReal() - list->property("topMargin").toReal();
    QElapsedTimer clock;
    qreal travelled = 0;
    qreal last = list->property("contentY").toReal();
    QQuickItem* held = forward;
    QCursor::setPos(global(held, QPointF(held->width() / 2, held->height() / 2)));
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const qreal now = list->property("contentY").toReal();
        travelled += std::abs(now - last);
        last = now;
        QQuickItem* wanted = held;
        if (held == forward && now >= end - 1)
            wanted = back;
        else if (held == back && now <= start + 1)
            wanted = forward;
        if (wanted != held) {
            held = wanted;
            QCursor::setPos(global(held, QPointF(held->width() / 2, held->height() / 2)));
        }
    });
    watch.start(pointerStepMs);
    waitMs(1000);
    keepShot(window, QStringLiteral("glide"));
    double speed = 0;
    {
        Span span(frames, QStringLiteral("glide"));
        travelled = 0;
        clock.start();
        waitMs(seconds * 1000);
        speed = travelled / (clock.elapsed() / 1000.0);
    }
    watch.stop();
    print(QStringLiteral("RESULT glide_speed %1").arg(speed, 0, 'f', 1));
    QCursor::setPos(window.geometry().topRight() + QPoint(400, 400));
    root->setVisible(false);

    // The earlier view's plain list, scrolled alike.
    QQuickItem* plainRoot = strip.load(standIn);
    QQuickItem* plain = find(plainRoot, "tileList");
    waitMs(1000);
    const qreal distance = plain->property("contentHeight").toReal() - plain->height();
    QPropertyAnimation animation(plain, "contentY");
    animation.setStartValue(0.0);
    animation.setKeyValueAt(0.5, distance);
    animation.setEndValue(0.0);
    animation.setDuration(int(2 * distance / std::max(1.0, speed) * 1000));
    animation.setLoopCount(-1);
    animation.start();
    waitMs(1000);
    keepShot(window, QStringLiteral("plain"));
    {
        Span span(frames, QStringLiteral("plain"));
        waitMs(seconds * 1000);
    }
    animation.stop();
    return 0;
}
