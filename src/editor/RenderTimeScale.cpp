/*
 * Turns a speed into the integer divisor `den` and a source time base into a 1/n base plus a
 * multiplier. Speed 1.5 gives den 1500, and 1/30000 becomes 1/45000 with multiplier 1; at den
 * 1000, 1001/30000 becomes 1/30000 with multiplier 1001.
 */
#include "editor/RenderTimeScale.h"

#include <algorithm>
#include <cmath>
#include <limits>

extern "C" {
#include <libavutil/mathematics.h>
}

namespace RenderTimeScale {

std::optional<std::int32_t> den(double speed)
{
    // The range is checked before the cast, because converting a double that does not fit the
    // integer is undefined. Speed 0.0004 rounds to 0 and yields 1.
    const double scaled = std::round(speed * 1000);
    if (!std::isfinite(scaled) || scaled < std::numeric_limits<std::int32_t>::min()
        || scaled > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    const auto value = std::int32_t(scaled);
    return value < 2 ? 1 : value;
}

Scaled scale(AVRational sourceTimeBase, std::int32_t den)
{
    int num = 0;
    int denominator = 0;
    const bool exact = av_reduce(&num, &denominator, std::int64_t(sourceTimeBase.num) * 1000,
                                 std::int64_t(sourceTimeBase.den) * den, std::numeric_limits<int>::max());
    if (exact && num > 0)
        return {AVRational{1, denominator}, num};
    // Too fine to write exactly in 32 bits: the nearest time base of the form 1/n, time stamps kept.
    const double ticksPerSecond = std::max(1.0, std::round(double(sourceTimeBase.den) * den / (double(sourceTimeBase.num) * 1000)));
    return {AVRational{1, int(std::min(ticksPerSecond, double(std::numeric_limits<int>::max())))}, 1};
}

} // namespace RenderTimeScale
