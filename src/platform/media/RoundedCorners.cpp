/*
 * Fades the corners of a 32-bit image in place: each pixel of a corner square gets a coverage from
 * its distance to the circle, and its mirror images in the other corners are scaled alike.
 */
#include "platform/media/RoundedCorners.h"

#include <algorithm>
#include <cmath>

namespace {

// Scales a premultiplied pixel by a coverage of 0 to 256.
quint32 scaled(quint32 pixel, int coverage)
{
    // Two channels are multiplied at once: 255 * 256 = 0xFF00 still fits the 16 bits each has, so
    // none spills into its neighbour.
    const quint32 redBlue = ((pixel & 0x00FF00FFu) * quint32(coverage) >> 8) & 0x00FF00FFu;
    const quint32 alphaGreen = (((pixel >> 8) & 0x00FF00FFu) * quint32(coverage)) & 0xFF00FF00u;
    return redBlue | alphaGreen;
}

} // namespace

void RoundedCorners::apply(QImage& image, qreal radius)
{
    const int width = image.width();
    const int height = image.height();
    // A larger radius is cut to half the shorter side: 50 on a 100 by 60 image becomes 30.
    const qreal r = std::min({radius, width / 2.0, height / 2.0});
    if (r <= 0 || image.depth() != 32)
        return;
    image.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
    const int span = int(std::ceil(r));
    for (int row = 0; row < span; ++row) {
        // Distances from the corner circle's centre to this pixel's centre.
        const qreal dy = r - (row + 0.5);
        quint32* top = reinterpret_cast<quint32*>(image.scanLine(row));
        quint32* bottom = reinterpret_cast<quint32*>(image.scanLine(height - 1 - row));
        for (int column = 0; column < span; ++column) {
            const qreal dx = r - (column + 0.5);
            // The edge is one pixel wide: with r = 10, a pixel centre at distance 9.75 gives 0.25,
            // hence a coverage of 192.
            const qreal outside = std::hypot(dx, dy) - r + 0.5;
            if (outside <= 0)
                continue;
            const int coverage = outside >= 1 ? 0 : int((1 - outside) * 256);
            const int right = width - 1 - column;
            top[column] = scaled(top[column], coverage);
            top[right] = scaled(top[right], coverage);
            if (height - 1 - row != row) {
                bottom[column] = scaled(bottom[column], coverage);
                bottom[right] = scaled(bottom[right], coverage);
            }
        }
    }
}
