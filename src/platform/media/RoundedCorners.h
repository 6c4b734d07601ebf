#pragma once

#include <QImage>

// Clears the four corners of a picture outside a circle of `radius` pixels, with a smooth edge, so
// that a video frame shows rounded without a mask (the software scene graph has none). The image
// becomes premultiplied ARGB: its pixels keep their place in memory, only the corners change.
namespace RoundedCorners {

void apply(QImage& image, qreal radius);

} // namespace RoundedCorners
