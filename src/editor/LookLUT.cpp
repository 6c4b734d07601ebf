/*
 * Samples a look's colour transform on a regular grid. cubeData() and filter() both walk the nodes
 * with forEachNode() and mix each colour with its transformed one in blended(). cubeData() hands
 * node values to the transform as they are and stores four floats, while filter() decodes them
 * from sRGB first, encodes the result again and stores three.
 */
#include "editor/LookLUT.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using RGB = ColorLook::RGB;

constexpr double rollOffKnee = 0.9;
constexpr double rollOffWidth = 1 - rollOffKnee;

double floorAtZero(double value)
{
    return value > 0 ? value : 0; // NaN fails the comparison and becomes 0 too
}

// Up to 0.9 values pass unchanged; above it they bend towards 1 without exceeding it, starting at
// slope 1 so the join is smooth. An input of 1.0 gives 0.9 + 0.1 × (1 − 1/e), about 0.963.
double rollOff(double value)
{
    if (value <= rollOffKnee)
        return value;
    return rollOffKnee + rollOffWidth * (1 - std::exp(-(value - rollOffKnee) / rollOffWidth));
}

double blendFactor(double strength)
{
    if (strength <= 0)
        return 0;
    return std::min(strength, 1.0);
}

RGB blended(const ColorLook& look, const RGB& input, double factor)
{
    const RGB target = LookLUT::transform(look, input);
    RGB result;
    for (int c = 0; c < 3; ++c)
        result[c] = input[c] + (target[c] - input[c]) * factor;
    return result;
}

double srgbDecode(double coded)
{
    return coded <= 0.04045 ? coded / 12.92 : std::pow((coded + 0.055) / 1.055, 2.4);
}

double srgbEncode(double linear)
{
    linear = std::clamp(linear, 0.0, 1.0);
    return linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

// Calls visit(index, input) for every node, red fastest, inputs k/(n−1) so 0 and 1 are exact.
template<typename Visit>
void forEachNode(Visit visit)
{
    constexpr int n = LookLUT::cubeDimension;
    // Equals red + 48 × green + 2304 × blue: red 1, green 2, blue 0 is entry 97.
    int index = 0;
    for (int blue = 0; blue < n; ++blue)
        for (int green = 0; green < n; ++green)
            for (int red = 0; red < n; ++red)
                visit(index++, RGB{red / double(n - 1), green / double(n - 1), blue / double(n - 1)});
}

} // namespace

namespace LookLUT {

RGB transform(const ColorLook& look, const RGB& color)
{
    const auto& m = look.matrix;
    RGB channel{
        m[0] * color[0] + m[1] * color[1] + m[2] * color[2],
        m[3] * color[0] + m[4] * color[1] + m[5] * color[2],
        m[6] * color[0] + m[7] * color[1] + m[8] * color[2],
    };
    // Floored before the power, because a negative base with a fractional exponent gives NaN.
    for (int c = 0; c < 3; ++c)
        channel[c] = std::pow(floorAtZero(channel[c]), look.gamma[c]) * look.gain[c];

    const double luma = 0.2126 * channel[0] + 0.7152 * channel[1] + 0.0722 * channel[2];
    // Zero at black, peaks at 0.5 when luma is 1/6, and is zero again from 1/3 up, so the tint
    // touches only dark tones.
    const double shadowWeight = std::min(6 * luma, 1.0) * std::max(1 - 3 * luma, 0.0);
    // The original look skips the roll-off, which would otherwise dim its white to about 0.963.
    const bool rollsOff = look.id != ColorLook::original().id;
    for (int c = 0; c < 3; ++c) {
        double value = look.saturation * (channel[c] - luma) + luma + shadowWeight * look.shadowTint[c];
        if (rollsOff)
            value = rollOff(value);
        channel[c] = std::clamp(value, 0.0, 1.0);
    }
    return channel;
}

QByteArray cubeData(const ColorLook& look, double strength)
{
    const double factor = blendFactor(strength);
    std::vector<float> floats(std::size_t(cubeDimension * cubeDimension * cubeDimension) * 4, 0.0f);
    forEachNode([&](int index, const RGB& input) {
        const RGB out = blended(look, input, factor);
        float* entry = floats.data() + std::size_t(index) * 4;
        entry[0] = float(out[0]);
        entry[1] = float(out[1]);
        entry[2] = float(out[2]);
        entry[3] = 1.0f;
    });
    // This constructor copies the bytes, so the result outlives the local vector.
    return QByteArray(reinterpret_cast<const char*>(floats.data()), qsizetype(floats.size() * sizeof(float)));
}

LookFilter filter(const ColorLook& look, double strength)
{
    const double factor = blendFactor(strength);
    std::vector<float> table(std::size_t(cubeDimension * cubeDimension * cubeDimension) * 3);
    forEachNode([&](int index, const RGB& coded) {
        const RGB linear{srgbDecode(coded[0]), srgbDecode(coded[1]), srgbDecode(coded[2])};
        const RGB out = blended(look, linear, factor);
        float* entry = table.data() + std::size_t(index) * 3;
        for (int c = 0; c < 3; ++c)
            entry[c] = float(srgbEncode(out[c]));
    });
    return LookFilter(cubeDimension, std::move(table));
}

} // namespace LookLUT
