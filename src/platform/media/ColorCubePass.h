#pragma once

#include "platform/media/ColorCube.h"

#include <QImage>

// Grades pixels through a colour table with tetrahedral interpolation, in place. Pixels are
// 32-bit 0xAARRGGBB words (QImage::Format_RGB32, or ARGB32 with opaque pixels); alpha is kept.
// Each channel comes out rounded to the nearest of 256 levels.
namespace ColorCubePass {

enum class Kernel {
    // The vector kernel when this CPU has one, else the scalar one.
    fastest,
    // The plain one, for comparison.
    scalar,
};

// Whether `fastest` runs a vector kernel on this CPU.
bool hasVectorKernel();

// Packs the table's nodes for the vector kernel once, so that each frame graded with it need not
// (a third of a millisecond per frame for the looks' tables). Nothing without a vector kernel.
void prepare(ColorCube& cube);

// `bytesPerLine` may exceed width × 4; the bytes past each row's pixels are left alone.
void apply(uchar* bits, int width, int height, qsizetype bytesPerLine, const ColorCube& cube,
           Kernel kernel = Kernel::fastest);
// The image must be Format_RGB32, Format_ARGB32 or Format_ARGB32_Premultiplied; others are left alone.
void apply(QImage& image, const ColorCube& cube, Kernel kernel = Kernel::fastest);

} // namespace ColorCubePass
