// The live adjusted preview's cost: an EditorPreviewController playing a local clip with the
// software renderer in a window at the card's size, alternating the look "solaris" at full strength
// and Original in phases of equal length, in one run. Prints this process's CPU share (user +
// system over wall time) per phase and the mean ratio solaris / Original. X and the compositor are
// not counted here.
//
//   bench_live_preview [--phases N] [--seconds S] <clip>
#include "cards/AdjustPreviewPlayer.h"
#include "editor/ColorLook.h"
#include "editor/EditorPreviewController.h"
#include "platform/media/MpvLoopPlayer.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>

namespace {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char** argv)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({"phases", "phases of each look", "N", "3"});
    parser.addOption({"seconds", "seconds per phase", "S", "8"});
    parser.addPositionalArgument("clip", "a local clip (720p30)");
    parser.process(app);
    if (parser.positionalArguments().size() != 1) {
        std::fprintf(stderr, "usage: bench_live_preview [--phases N] [--seconds S] <clip>\n");
        return 2;
    }
    const QString clip = parser.positionalArguments().first();
    const int phases = parser.value("phases").toInt();
    const int phaseMs = parser.value("seconds").toInt() * 1000;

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

    const ColorLook solaris = *ColorLook::look(QStringLiteral("solaris"));
    double sums[2] = {0, 0};
    for (int phase = 0; phase < 2 * phases; ++phase) {
        const bool graded = phase % 2 == 0;
        controller.update(1.0, graded ? solaris : ColorLook::original(), 1.0);
        runFor(500); // the table is built on the first graded frame
        QElapsedTimer wall;
        wall.start();
        const double before = cpuSeconds();
        runFor(phaseMs);
        const double share = (cpuSeconds() - before) / (wall.nsecsElapsed() / 1e9);
        sums[graded ? 0 : 1] += share;
        std::printf("%-8s phase %d: CPU %.1f %%\n", graded ? "solaris" : "original", phase / 2 + 1, share * 100);
    }
    std::printf("mean: solaris %.1f %%, original %.1f %%, ratio %.2f\n", sums[0] / phases * 100,
                sums[1] / phases * 100, sums[0] / sums[1]);
    controller.stop();
    return 0;
}
