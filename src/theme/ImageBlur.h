#pragma once

class QImage;

namespace ImageBlur {

// Blurs a premultiplied ARGB image in place with three box passes per axis, close to a Gaussian of
// standard deviation `sigma`. The image should have room around its content for the spread.
void gaussian(QImage& image, double sigma);

} // namespace ImageBlur
