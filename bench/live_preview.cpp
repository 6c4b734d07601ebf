// The live adjusted preview's cost, in one run: an EditorPreviewController playing a local clip with
// the software renderer in a window at the card's size (scale 1).
//
// Looks: "solaris" at full strength and Original alternate in phases of equal length. Prints this
// process's CPU share per phase and the ratio of the means, and a "MARK <phase>-start/-end" line
// around each phase so that live_preview.py can add the X server's and the compositor's share.
//
// Drag: the strength of "solaris" goes from 0 to 100 % in 2 s, as a slider drag sends it (one value
// per 16 ms), while the loop's swatches are asked for once per whole percent, as the panel does.
// Prints the longest main-thread event's own CPU and its kind, the longest gap between frames
// shown, the frames shown, and how the 100 % swatches follow the release.
//
//   bench_live_preview [--phases N] [--seconds S] [--drags D] <clip>
#include "cards/AdjustPreviewPlayer.h"
#include "editor/ColorLook.h"
#include "editor/EditorPreviewController.h"
#include "editor/LookSwatchStore.h"
#include "platform/media/FrameGrabber.h"
#include "platform/media/MpvLoopPlayer.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QThread>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <ctime>

namespace {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void mark(const QString& name)
{
    std::printf("MARK %s\n", qPrintable(name));
    std::fflush(stdout);
}

// Times each outermost event the main thread handles by the CPU that thread spent on it.
class TimedApplication : public QGuiApplication
{
public:
    using QGuiApplication::QGuiApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (m_depth > 0 || !m_watching || QThread::currentThread() != thread())
            return QGuiApplication::notify(receiver, event);
        ++m_depth;
        const qint64 before = threadCpuNs();
        const bool handled = QGuiApplication::notify(receiver, event);
        const qint64 spent = threadCpuNs() - before;
        --m_depth;
        if (spent > m_longestNs) {
            m_longestNs = spent;
            m_longestKind = QStringLiteral("%1 to %2").arg(int(event->type())).arg(QLatin1String(receiver->metaObject()->className()));
        }
        return handled;
    }

    void watch(bool on)
    {
        m_watching = on;
        if (on)
            m_longestNs = 0;
    }
    double longestMs() const { return m_longestNs / 1e6; }
    const QString& longestKind() const { return m_longestKind; }

private:
    int m_depth = 0;
    bool m_watching = false;
    qint64 m_longestNs = 0;
    QString m_longestKind;
};

void runLooks(EditorPreviewController& controller, int phases, int phaseMs)
{
    const ColorLook solaris = *ColorLook::look(QStringLiteral("solaris"));
    double sums[2] = {0, 0};
    for (int phase = 0; phase < 2 * phases; ++phase) {
        const bool graded = phase % 2 == 0;
        const QString name = QStringLiteral("%1-%2").arg(graded ? "solaris" : "original").arg(phase / 2 + 1);
        controller.update(1.0, graded ? solaris : ColorLook::original(), 1.0);
        runFor(500); // the table is built on the first graded frame
        mark(name + QStringLiteral("-start"));
        QElapsedTimer wall;
        wall.start();
        const double before = cpuSeconds();
        runFor(phaseMs);
        const double share = (cpuSeconds() - before) / (wall.nsecsElapsed() / 1e9);
        mark(name + QStringLiteral("-end"));
        sums[graded ? 0 : 1] += share;
        std::printf("%-8s phase %d: CPU %.1f %%\n", graded ? "solaris" : "original", phase / 2 + 1, share * 100);
    }
    std::printf("mean: solaris %.1f %%, original %.1f %%, ratio %.2f\n", sums[0] / phases * 100,
                sums[1] / phases * 100, sums[0] / sums[1]);
}

// One drag of the strength from 0 to 1 in 2 s, then the wait for the 100 % swatches.
void runDrag(TimedApplication& app, QQuickWindow& window, EditorPreviewController& controller, LookSwatchStore& swatches,
             const LoadedImage& base, const QString& loopId, int drag)
{
    const ColorLook solaris = *ColorLook::look(QStringLiteral("solaris"));
    controller.update(1.0, solaris, 0.0);
    runFor(500);

    QElapsedTimer clock;
    qint64 lastFrameNs = -1;
    qint64 longestGapNs = 0;
    int frames = 0;
    const QMetaObject::Connection counting = QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (lastFrameNs >= 0)
            longestGapNs = std::max(longestGapNs, now - lastFrameNs);
        lastFrameNs = now;
        ++frames;
    });

    int askedPercent = -1;
    const auto setStrength = [&](double strength) {
        controller.update(1.0, solaris, strength);
        const int percent = LookSwatchStore::percent(strength);
        if (percent != askedPercent) {
            askedPercent = percent;
            swatches.render(base, loopId, strength);
        }
    };

    constexpr qint64 dragNs = 2000'000'000;
    QEventLoop loop;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    ticks.setInterval(16);
    QObject::connect(&ticks, &QTimer::timeout, &loop, [&] {
        const qint64 now = clock.nsecsElapsed();
        setStrength(std::min(1.0, double(now) / dragNs));
        if (now >= dragNs) {
            ticks.stop();
            loop.quit();
        }
    });
    mark(QStringLiteral("drag-%1-start").arg(drag));
    app.watch(true);
    clock.start();
    setStrength(0.0);
    ticks.start();
    loop.exec();
    const qint64 releasedNs = clock.nsecsElapsed();
    const int framesInDrag = frames;
    const qint64 gapInDrag = longestGapNs;
    const double longestMs = app.longestMs();
    const QString longestKind = app.longestKind();

    // The swatch sets published after the release, up to the 100 % one.
    int setsAfterRelease = 0;
    qint64 hundredNs = -1;
    QEventLoop waiting;
    const QMetaObject::Connection published = QObject::connect(&swatches, &LookSwatchStore::generationChanged, &waiting,
                                                               [&](const QString& id) {
        if (id != loopId)
            return;
        ++setsAfterRelease;
        if (swatches.generations().value(id).strengthPercent == 100) {
            hundredNs = clock.nsecsElapsed();
            waiting.quit();
        }
    });
    if (swatches.generations().value(loopId).strengthPercent == 100 && !swatches.isRendering(loopId))
        hundredNs = releasedNs;
    else {
        QTimer::singleShot(60000, &waiting, &QEventLoop::quit);
        waiting.exec();
    }
    app.watch(false);
    mark(QStringLiteral("drag-%1-end").arg(drag));
    QObject::disconnect(published);
    QObject::disconnect(counting);

    std::printf("drag %d: longest main-thread event %.2f ms CPU (event %s); longest gap between frames %.1f ms; "
                "%d frames shown in %.2f s; 100 %% swatches %s after the release, as set %d published after it\n",
                drag, longestMs, qPrintable(longestKind), gapInDrag / 1e6, framesInDrag, releasedNs / 1e9,
                hundredNs < 0 ? "never" : qPrintable(QStringLiteral("%1 ms").arg((hundredNs - releasedNs) / 1e6, 0, 'f', 0)),
                setsAfterRelease);
    std::printf("RESULT drag%d_longest_event_ms %.3f\nRESULT drag%d_gap_ms %.1f\nRESULT drag%d_frames %d\n", drag, longestMs,
                drag, gapInDrag / 1e6, drag, framesInDrag);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    TimedApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({"phases", "phases of each look", "N", "3"});
    parser.addOption({"seconds", "seconds per phase", "S", "8"});
    parser.addOption({"drags", "strength drags after the phases", "D", "3"});
    parser.addPositionalArgument("clip", "a local clip (720p30)");
    parser.process(app);
    if (parser.positionalArguments().size() != 1) {
        std::fprintf(stderr, "usage: bench_live_preview [--phases N] [--seconds S] [--drags D] <clip>\n");
        return 2;
    }
    const QString clip = parser.positionalArguments().first();
    const int phases = parser.value("phases").toInt();
    const int phaseMs = parser.value("seconds").toInt() * 1000;
    const int drags = parser.value("drags").toInt();

    Loop loop;
    loop.id = QStringLiteral("bench");
    loop.previewHdUrl = QStringLiteral("https://bench.invalid/clip.mp4");
    EditorPreviewController controller(loop, {[&](const QUrl&) { return MpvLoopPlayer::create(clip, VideoRenderer::Software); }});

    QQuickWindow window;
    window.resize(880, 495);
    auto* view = new AdjustPreviewPlayer(window.contentItem());
    view->setSize(QSizeF(880, 495));
    view->setController(&controller);
    window.show();
    controller.update(1.0, ColorLook::original(), 1.0);
    controller.play();
    runFor(3000); // the first frames and the first table

    if (phases > 0)
        runLooks(controller, phases, phaseMs);

    // The card's thumbnail stands in for the catalog's.
    const LoadedImage base{FrameGrabber::grab({clip, 1.0, QSize(480, 270), FrameGrabber::Tolerance::nearest})};
    LookSwatchStore swatches;
    for (int drag = 1; drag <= drags; ++drag)
        runDrag(app, window, controller, swatches, base, QStringLiteral("bench-%1").arg(drag), drag);
    controller.stop();
    return 0;
}
