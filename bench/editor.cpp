// The editor window's cost, in one run: the shell's AppDelegate opens the editor for a loop whose
// preview is served over loopback, over one fake 1920 × 1080 display (the panel at 920 × 1020).
//
// Idle: the delegate without an editor, before the editor first opens. Open: showEditor, "solaris"
// chosen at once; the time to the first frame the panel shows after the preview has a picture.
// Looks: "solaris" and Original chosen through the window's look grid, alternating in phases of equal
// length. Closed: the panel closed, then a phase as long as the idle one. Prints this process's CPU
// share per phase and a "MARK <phase>-start/-end" line around each so that editor.py can add the X
// server's and the compositor's share.
//
//   bench_editor [--phases N] [--seconds S] <preview url>
#include "editor/EditorPreviewController.h"
#include "platform/media/LoopPlayer.h"
#include "platform/media/VideoRendererChoice.h"
#include "platform/window/DockPanel.h"
#include "shell/AppDelegate.h"
#include "shell/EditorWindowModel.h"
#include "shell/LookSwatchRowModel.h"
#include "support/EngineFixture.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QQuickWindow>
#include <QTimer>

#include <sys/resource.h>

#include <clocale>
#include <cstdio>

namespace {

constexpr int deadlineMs = 60000;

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

// Runs the event loop until `done` holds, checked every 5 ms; false after the deadline.
bool runUntil(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > deadlineMs)
            return false;
        runFor(5);
    }
    return true;
}

void mark(const QString& name)
{
    std::printf("MARK %s\n", qPrintable(name));
    std::fflush(stdout);
}

// This process's CPU share over one phase of `ms`, between its two marks.
double measure(const QString& name, int ms)
{
    mark(name + QStringLiteral("-start"));
    QElapsedTimer wall;
    wall.start();
    const double before = cpuSeconds();
    runFor(ms);
    const double share = (cpuSeconds() - before) / (wall.nsecsElapsed() / 1e9);
    mark(name + QStringLiteral("-end"));
    std::printf("%-10s CPU %.2f %%\n", qPrintable(name), share * 100);
    std::fflush(stdout);
    return share;
}

// showEditor to the first frame the panel shows once the preview has a picture, "solaris" chosen at
// once; -1 when it never comes.
double openOnSolaris(AppDelegate& delegate, const Loop& loop)
{
    QElapsedTimer clock;
    clock.start();
    delegate.showEditor(loop);
    delegate.editorModel()->looks()->choose(QStringLiteral("solaris"));
    EditorPreviewController* controller = delegate.editorController();
    bool shown = false;
    QObject::connect(delegate.editorPanel(), &QQuickWindow::frameSwapped, controller, [&shown, controller] {
        if (controller->player() && controller->player()->isReadyForDisplay())
            shown = true;
    });
    if (!runUntil([&] { return shown || !controller->failureMessage().isEmpty(); }) || !shown)
        return -1;
    return clock.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // As the application chooses: images drawn by the software scene graph without a real GPU.
    QQuickWindow::setGraphicsApi(VideoRendererChoice::current() == VideoRenderer::OpenGL
                                     ? QSGRendererInterface::OpenGL
                                     : QSGRendererInterface::Software);
    std::setlocale(LC_NUMERIC, "C");
    QCommandLineParser parser;
    parser.addOption({"phases", "phases of each look", "N", "3"});
    parser.addOption({"seconds", "seconds per phase", "S", "8"});
    parser.addPositionalArgument("url", "the preview's loopback address");
    parser.process(app);
    if (parser.positionalArguments().size() != 1) {
        std::fprintf(stderr, "usage: bench_editor [--phases N] [--seconds S] <preview url>\n");
        return 2;
    }
    const int phases = parser.value("phases").toInt();
    const int phaseMs = parser.value("seconds").toInt() * 1000;

    EngineFixture engine;
    engine.screens->setScreens({FakeScreenSource::display(1, QRect(0, 0, 1920, 1080))}, 1);
    AppDelegate::Dependencies deps;
    deps.screens = engine.screens.get();
    deps.defaults = engine.defaults.get();
    deps.assignments = engine.assignments.get();
    AppDelegate delegate(deps);

    Loop loop;
    loop.id = QStringLiteral("bench");
    loop.title = QStringLiteral("Bench");
    loop.previewHdUrl = parser.positionalArguments().first();

    runFor(2000); // settled before the idle phase
    const double idle = measure(QStringLiteral("idle"), phaseMs);

    const double openMs = openOnSolaris(delegate, loop);
    if (openMs < 0) {
        std::fprintf(stderr, "the editor showed no preview within a minute\n");
        return 1;
    }
    std::printf("showEditor to the first graded frame: %.0f ms\nRESULT open_ms %.1f\n", openMs, openMs);
    runFor(1000); // the first frames and the first table

    LookSwatchRowModel* looks = delegate.editorModel()->looks();
    double sums[2] = {0, 0};
    for (int phase = 0; phase < 2 * phases; ++phase) {
        const bool graded = phase % 2 == 0;
        looks->choose(graded ? QStringLiteral("solaris") : QStringLiteral("original"));
        runFor(500); // a look's table is built on its first frame
        sums[graded ? 0 : 1] += measure(QStringLiteral("%1-%2").arg(graded ? "solaris" : "original").arg(phase / 2 + 1), phaseMs);
    }
    if (phases > 0)
        std::printf("mean: solaris %.2f %%, original %.2f %%, ratio %.2f\n", sums[0] / phases * 100,
                    sums[1] / phases * 100, sums[0] / sums[1]);

    delegate.editorPanel()->close();
    if (!runUntil([&] { return delegate.editorPanel() == nullptr; })) {
        std::fprintf(stderr, "the editor did not close\n");
        return 1;
    }
    runFor(2000); // the panel deleted, the player's threads gone
    const double closed = measure(QStringLiteral("closed"), phaseMs);
    std::printf("after close: %+.2f %% of a core against idle\n", (closed - idle) * 100);
    std::fflush(stdout);
    return 0;
}
