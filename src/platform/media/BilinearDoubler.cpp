#include "platform/media/BilinearDoubler.h"

#include <algorithm>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr quint32 kOpaque = 0xFF000000u;

// ¾ of `near` and ¼ of `far` per byte, as the average of `near` and their average (both rounded up,
// as the vector instruction does, so both paths give the same pixels).
quint32 nearWeighted(quint32 near, quint32 far)
{
    quint32 result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const quint32 a = (near >> shift) & 0xFFu;
        const quint32 b = (far >> shift) & 0xFFu;
        result |= ((a + ((a + b + 1) >> 1) + 1) >> 1) << shift;
    }
    return result;
}

#if defined(__SSE2__)
__m128i nearWeighted(__m128i near, __m128i far)
{
    return _mm_avg_epu8(near, _mm_avg_epu8(near, far));
}

__m128i load(const quint32* pixels)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels));
}

void store(quint32* pixels, __m128i value)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels), value);
}
#endif

// A source row weighted with the row above or below it, into line[1..width]; line[0] and
// line[width + 1] repeat the edge pixels so that the pass across needs no bounds checks.
void blendDown(const quint32* near, const quint32* far, int width, quint32* line)
{
    int x = 0;
#if defined(__SSE2__)
    for (; x + 4 <= width; x += 4)
        store(line + 1 + x, nearWeighted(load(near + x), load(far + x)));
#endif
    for (; x < width; ++x)
        line[1 + x] = nearWeighted(near[x], far[x]);
    line[0] = line[1];
    line[width + 1] = line[width];
}

// Each pixel of a weighted line becomes two: one leaning to its left neighbour, one to its right.
void doubleAcross(const quint32* line, int width, quint32* out, int outWidth)
{
    const quint32* pixels = line + 1;
    int x = 0;
#if defined(__SSE2__)
    const __m128i opaque = _mm_set1_epi32(int(kOpaque));
    for (; x + 4 <= width && 2 * x + 8 <= outWidth; x += 4) {
        const __m128i centre = load(pixels + x);
        const __m128i towardsLeft = nearWeighted(centre, load(pixels + x - 1));
        const __m128i towardsRight = nearWeighted(centre, load(pixels + x + 1));
        store(out + 2 * x, _mm_or_si128(_mm_unpacklo_epi32(towardsLeft, towardsRight), opaque));
        store(out + 2 * x + 4, _mm_or_si128(_mm_unpackhi_epi32(towardsLeft, towardsRight), opaque));
    }
#endif
    for (; 2 * x < outWidth; ++x) {
        out[2 * x] = nearWeighted(pixels[x], pixels[x - 1]) | kOpaque;
        if (2 * x + 1 < outWidth)
            out[2 * x + 1] = nearWeighted(pixels[x], pixels[x + 1]) | kOpaque;
    }
}

} // namespace

void BilinearDoubler::apply(const QImage& source, QImage& target)
{
    const int width = source.width();
    const int height = source.height();
    if (width == 0 || height == 0 || source.depth() != 32 || target.depth() != 32)
        return;
    const int outWidth = std::min(target.width(), 2 * width);
    const int outHeight = std::min(target.height(), 2 * height);
    std::vector<quint32> line(size_t(width) + 2);
    uchar* out = target.bits();
    const qsizetype outStride = target.bytesPerLine();
    for (int y = 0; y < outHeight; ++y) {
        // Even output rows lean to the source row above, odd ones to the row below.
        const int row = y / 2;
        const int neighbour = std::clamp(y % 2 == 0 ? row - 1 : row + 1, 0, height - 1);
        blendDown(reinterpret_cast<const quint32*>(source.constScanLine(row)),
                  reinterpret_cast<const quint32*>(source.constScanLine(neighbour)), width, line.data());
        doubleAcross(line.data(), width, reinterpret_cast<quint32*>(out + y * outStride), outWidth);
    }
}
