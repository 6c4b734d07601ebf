// The live preview's colour pass alone: one frame of a clip, captured at the preview's size, graded
// through a look's table by the vector kernel and by the scalar fallback, alternating, in one run.
// Prints the median time of each per frame and their ratio (vector / scalar).
//
//   bench_live_preview_pass [--rounds N] [--look ID] [--strength S] [--width W] <clip>
#include "editor/ColorLook.h"
#include "editor/LookLUT.h"
#include "platform/media/ColorCubePass.h"
#include "platform/media/FrameGrabber.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Takes its own copy because nth_element reorders the values. For an even count it returns the
// upper of the two middle values, not their mean: with 200 values, index 100 is the 101st
// smallest. The list must not be empty.
double median(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

double gradeMs(const QImage& frame, const ColorCube& cube, ColorCubePass::Kernel kernel)
{
    // The pass writes into the image it is given, so each run grades a fresh deep copy and starts
    // from the same ungraded pixels. Copying before the timer starts keeps its cost out of the
    // result.
    QImage image = frame.copy();
    QElapsedTimer timer;
    timer.start();
    ColorCubePass::apply(image, cube, kernel);
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({"rounds", "Frames graded by each kernel.", "N", "200"});
    parser.addOption({"look", "Look id.", "ID", "solaris"});
    parser.addOption({"strength", "Strength 0…1.", "S", "1"});
    parser.addOption({"width", "Frame width in pixels (the preview's size at this scale).", "W", "1280"});
    parser.addPositionalArgument("clip", "A video file to capture the frame from.");
    parser.process(app);
    // showHelp ends the process with status 2, so first() below has an element to return.
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);

    const int width = parser.value("width").toInt();
    // A null image stays null through convertToFormat, so the single isNull check below is enough.
    const QImage frame = FrameGrabber::grab({parser.positionalArguments().first(), 1.0, QSize(width, width),
                                             FrameGrabber::Tolerance::nearest})
                             .convertToFormat(QImage::Format_RGB32);
    const std::optional<ColorLook> look = ColorLook::look(parser.value("look"));
    if (frame.isNull() || !look) {
        std::fprintf(stderr, "no frame or no such look\n");
        return 1;
    }
    const LookFilter filter = LookLUT::filter(*look, parser.value("strength").toDouble());
    // Built once, outside the timed calls, so the times cover applying the table and not making
    // it.
    const ColorCube cube{filter.dimension(), filter.table()};

    // At least one round, since median and min_element need a value: "--rounds 0" or text that is
    // not a number (toInt gives 0) runs one.
    const int rounds = std::max(1, parser.value("rounds").toInt());
    std::vector<double> vector;
    std::vector<double> scalar;
    // Both kernels run in every round, so a change in machine load or clock speed during the run
    // falls on both alike.
    for (int round = 0; round < rounds; ++round) {
        vector.push_back(gradeMs(frame, cube, ColorCubePass::Kernel::fastest));
        scalar.push_back(gradeMs(frame, cube, ColorCubePass::Kernel::scalar));
    }
    const double vectorMs = median(vector);
    const double scalarMs = median(scalar);
    std::printf("frame %dx%d, look %s at %s, %d rounds, vector kernel %s\n", frame.width(), frame.height(),
                qPrintable(look->id), qPrintable(parser.value("strength")), rounds,
                ColorCubePass::hasVectorKernel() ? "AVX2" : "absent (scalar twice)");
    // A ratio below 1 means the vector kernel is faster: medians of 2 ms and 8 ms print 0.25.
    std::printf("vector %.2f ms (min %.2f)  scalar %.2f ms (min %.2f)  vector/scalar %.2f\n", vectorMs,
                *std::min_element(vector.begin(), vector.end()), scalarMs,
                *std::min_element(scalar.begin(), scalar.end()), vectorMs / scalarMs);
    return 0;
}
