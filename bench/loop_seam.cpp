// How long the loop's seam takes against an ordinary frame step, in one run: plays a clip of
// numbered frames (made by ffmpeg: frame n is a flat grey of luma 40 + 6n) in an offscreen window
// through the software video item and times every frame as it is drawn. Prints the median frame
// step, the median seam (last frame to frame 0) and their ratio; 1.0 is a seam no longer than any
// other step. The tests check only the seam's order (tst_MpvLoopPlayer); this is its timing.
//
//   QT_QPA_PLATFORM=offscreen bench_loop_seam [--seams N] <clip> <frames per pass>
#include "platform/media/MpvLoopPlayer.h"
#include "platform/media/SoftwareVideoItem.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMutex>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Drawn
{
    qint64 atNs;
    int number;
};

int frameNumber(const QImage& frame)
{
    const int red = qRed(frame.pixel(frame.width() / 2, frame.height() / 2));
    const int number = qRound((red - 27.9) / 6.99);
    return number < 0 ? -1 : number;
}

double median(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addPositionalArgument("clip", "a clip of numbered frames");
    parser.addPositionalArgument("frames", "frames in one pass of the clip");
    parser.addOption({"seams", "seams to time", "N", "50"});
    parser.process(app);
    if (parser.positionalArguments().size() != 2)
        parser.showHelp(2);
    const int lastFrame = parser.positionalArguments().at(1).toInt() - 1;
    const int seamsWanted = parser.value("seams").toInt();

    auto player = MpvLoopPlayer::create(parser.positionalArguments().first(), VideoRenderer::Software);
    QQuickWindow window;
    window.resize(64, 64);
    QQuickItem* item = player->createVideoItem();
    item->setParent(window.contentItem());
    item->setParentItem(window.contentItem());
    item->setSize(window.size());
    window.show();

    QElapsedTimer clock;
    clock.start();
    QMutex mutex;
    std::vector<Drawn> drawn;
    int seams = 0;
    QObject::connect(qobject_cast<SoftwareVideoItem*>(item), &SoftwareVideoItem::frameRendered, &app,
                     [&](const QImage& frame) {
                         const Drawn now { clock.nsecsElapsed(), frameNumber(frame) };
                         QMutexLocker lock(&mutex);
                         if (!drawn.empty() && now.number < drawn.back().number && ++seams > seamsWanted)
                             QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
                         drawn.push_back(now);
                     }, Qt::DirectConnection);
    player->play();
    QTimer::singleShot(std::chrono::minutes(5), &app, [] { QCoreApplication::exit(1); });
    if (app.exec() != 0) {
        std::fprintf(stderr, "not enough seams drawn\n");
        return 1;
    }

    QMutexLocker lock(&mutex);
    std::vector<double> steps, seamSteps;
    for (size_t i = 1; i < drawn.size(); ++i) {
        const double ms = double(drawn[i].atNs - drawn[i - 1].atNs) / 1e6;
        if (drawn[i].number == drawn[i - 1].number + 1)
            steps.push_back(ms);
        else if (drawn[i - 1].number == lastFrame && drawn[i].number == 0)
            seamSteps.push_back(ms);
    }
    if (steps.empty() || seamSteps.empty()) {
        std::fprintf(stderr, "every seam or every step dropped a frame\n");
        return 1;
    }
    const double step = median(steps);
    const double seam = median(seamSteps);
    std::printf("frame step %.1f ms, seam %.1f ms (%zu whole seams of %d), seam / step %.2f\n", step, seam,
                seamSteps.size(), seamsWanted, seam / step);
    return 0;
}
