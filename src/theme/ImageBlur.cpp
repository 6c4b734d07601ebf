/*
 * Approximates a Gaussian blur with three box blurs of nearly equal width. Each runs over the rows
 * and then the columns through one shared line routine, using a running sum so that the cost per
 * pixel does not grow with the radius.
 */
#include "theme/ImageBlur.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Box widths whose three passes approximate a Gaussian of sigma.
std::vector<int> boxRadii(double sigma)
{
    // For sigma 3 the ideal width is sqrt(37), about 6.08; the odd widths around it are 5 and 7. m
    // is 1.5 and rounds to 2, so the widths are 5, 5, 7 and the radii 2, 2, 3.
    const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const double m = (12 * sigma * sigma - 3.0 * lower * lower - 12.0 * lower - 9) / (-4.0 * lower - 4);
    const int passesWithLower = int(std::round(m));
    std::vector<int> radii;
    for (int i = 0; i < 3; ++i)
        radii.push_back(((i < passesWithLower ? lower : upper) - 1) / 2);
    return radii;
}

// One box pass over `count` pixels of four channels spaced `stride` apart.
void boxLine(uchar* line, int count, int stride, int radius, std::vector<uchar>& scratch)
{
    // The sum reads from this copy because the line is overwritten as the pass goes on.
    scratch.resize(size_t(count) * 4);
    for (int i = 0; i < count; ++i)
        std::copy_n(line + qsizetype(i) * stride, 4, scratch.data() + size_t(i) * 4);
    const int window = 2 * radius + 1;
    for (int channel = 0; channel < 4; ++channel) {
        int sum = 0;
        for (int i = -radius; i <= radius; ++i) {
            if (i >= 0 && i < count)
                sum += scratch[size_t(i) * 4 + channel];
        }
        for (int i = 0; i < count; ++i) {
            // Divides by the full window even near the ends, so pixels beyond the line count as
            // transparent; window / 2 rounds to nearest.
            line[qsizetype(i) * stride + channel] = uchar((sum + window / 2) / window);
            const int leaving = i - radius, entering = i + radius + 1;
            if (leaving >= 0)
                sum -= scratch[size_t(leaving) * 4 + channel];
            if (entering < count)
                sum += scratch[size_t(entering) * 4 + channel];
        }
    }
}

} // namespace

void ImageBlur::gaussian(QImage& image, double sigma)
{
    if (sigma <= 0 || image.isNull())
        return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    std::vector<uchar> scratch;
    for (int radius : boxRadii(sigma)) {
        // A small sigma such as 0.5 gives width 1, which would change nothing.
        if (radius <= 0)
            continue;
        for (int y = 0; y < image.height(); ++y)
            boxLine(image.scanLine(y), image.width(), 4, radius, scratch);
        for (int x = 0; x < image.width(); ++x)
            boxLine(image.bits() + qsizetype(x) * 4, image.height(), int(image.bytesPerLine()), radius, scratch);
    }
}
