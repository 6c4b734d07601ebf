#pragma once

#include <QImage>

// Enlarges a 32-bit picture to twice its size with bilinear filtering: each output pixel is ¾ of the
// source pixel it lies in and ¼ of the neighbour on its side, across and down (pixel centres
// aligned, edges repeated). Fixed weights let it run on byte averages, a fraction of the cost of a
// general scaler; results are within one level of the exact weights.
namespace BilinearDoubler {

// Fills `target` (at most twice `source`'s width and height; an odd size drops the last column or
// row) and sets every pixel's fourth byte to 0xFF, so that `source` may hold anything there.
void apply(const QImage& source, QImage& target);

} // namespace BilinearDoubler
