#pragma once

#include "editor/ColorLook.h"
#include "editor/LookFilter.h"

#include <QByteArray>

// The colour transform a look stands for and the 48³ colour cube sampled from it.
// Pure functions, usable from any thread; every call builds a new cube.
namespace LookLUT {

constexpr int cubeDimension = 48;

// The look's transform of one colour with channels nominally in 0…1 (linear light); the result
// lies in 0…1.
ColorLook::RGB transform(const ColorLook& look, const ColorLook::RGB& color);

// The cube of the look blended with the identity by the strength (clamped to 0…1): 48³ entries of
// four native-endian Float32 (red, green, blue, alpha 1), red varying fastest, no header.
QByteArray cubeData(const ColorLook& look, double strength);

// The table that export, live preview and swatches apply to gamma-encoded (sRGB-coded) pixels:
// the blended transform evaluated in linear light for every cube node.
LookFilter filter(const ColorLook& look, double strength);

} // namespace LookLUT
