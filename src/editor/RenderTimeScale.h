#pragma once

#include <cstdint>
#include <optional>

extern "C" {
#include <libavutil/rational.h>
}

// The time rule both renderers share: every output time is the source time × 1000 / den.
namespace RenderTimeScale {

// speed × 1000 rounded (halves away from zero), below 2 becoming 1; none when that is not a
// number or does not fit a signed 32-bit integer.
std::optional<std::int32_t> den(double speed);

// Source time base × 1000 / den, written as 1/timeBaseDen with every time stamp multiplied by
// `multiplier`, so the result is exact: MP4 tracks keep only a time scale (a denominator).
struct Scaled
{
    AVRational timeBase;
    std::int64_t multiplier;
};
Scaled scale(AVRational sourceTimeBase, std::int32_t den);

} // namespace RenderTimeScale
