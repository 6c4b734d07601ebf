#include "platform/media/ColorCubePass.h"

#include <algorithm>
#include <cstdint>
#include <immintrin.h>
#include <vector>

namespace {

struct Table {
    const float* rgb;
    int size;
    float scale; // from 0…255 to node units
    const uint32_t* packed = nullptr; // the nodes packed for the vector kernel
};

inline int toLevel(float value)
{
    return std::clamp(int(value * 255.0f + 0.5f), 0, 255);
}

// One pixel: the cell's corner below the colour, then the path through the cell that follows the
// colour's fractions from largest to smallest, which splits the cell into six tetrahedra.
inline uint32_t gradePixel(uint32_t pixel, const Table& table)
{
    const int n = table.size;
    const float r = float((pixel >> 16) & 0xFF) * table.scale;
    const float g = float((pixel >> 8) & 0xFF) * table.scale;
    const float b = float(pixel & 0xFF) * table.scale;
    const int r0 = int(r);
    const int g0 = int(g);
    const int b0 = int(b);
    const float dr = r - float(r0);
    const float dg = g - float(g0);
    const float db = b - float(b0);
    // Steps to the next node along each axis, none past the last node.
    const int sr = r0 < n - 1 ? 3 : 0;
    const int sg = g0 < n - 1 ? 3 * n : 0;
    const int sb = b0 < n - 1 ? 3 * n * n : 0;
    const float* c000 = table.rgb + 3 * (r0 + n * (g0 + n * b0));
    const float* c111 = c000 + sr + sg + sb;
    const float* c1;
    const float* c2;
    float w0, w1, w2, w3;
    if (dr > dg) {
        if (dg > db) {
            c1 = c000 + sr, c2 = c000 + sr + sg;
            w0 = 1 - dr, w1 = dr - dg, w2 = dg - db, w3 = db;
        } else if (dr > db) {
            c1 = c000 + sr, c2 = c000 + sr + sb;
            w0 = 1 - dr, w1 = dr - db, w2 = db - dg, w3 = dg;
        } else {
            c1 = c000 + sb, c2 = c000 + sr + sb;
            w0 = 1 - db, w1 = db - dr, w2 = dr - dg, w3 = dg;
        }
    } else {
        if (db > dg) {
            c1 = c000 + sb, c2 = c000 + sg + sb;
            w0 = 1 - db, w1 = db - dg, w2 = dg - dr, w3 = dr;
        } else if (db > dr) {
            c1 = c000 + sg, c2 = c000 + sg + sb;
            w0 = 1 - dg, w1 = dg - db, w2 = db - dr, w3 = dr;
        } else {
            c1 = c000 + sg, c2 = c000 + sr + sg;
            w0 = 1 - dg, w1 = dg - dr, w2 = dr - db, w3 = db;
        }
    }
    uint32_t out = pixel & 0xFF000000u;
    for (int channel = 0; channel < 3; ++channel) {
        const float value = w0 * c000[channel] + w1 * c1[channel] + w2 * c2[channel] + w3 * c111[channel];
        out |= uint32_t(toLevel(value)) << (16 - 8 * channel);
    }
    return out;
}

void gradeRowScalar(uint32_t* row, int width, const Table& table)
{
    for (int x = 0; x < width; ++x)
        row[x] = gradePixel(row[x], table);
}

#if defined(__x86_64__) || defined(__i386__)
#define TAVRO_VECTOR_KERNEL 1

// The vector kernel reads each node as one word, red and green in 11 bits, blue in 10: a third of
// the memory gathers of three floats, for an error of at most 0.13 of an output level.
constexpr int kPackedMax11 = 2047;
constexpr int kPackedMax10 = 1023;

inline uint32_t quantised(float value, int maximum)
{
    return uint32_t(std::clamp(int(value * float(maximum) + 0.5f), 0, maximum));
}

void packNodes(const ColorCube& cube, std::vector<uint32_t>& nodes)
{
    const size_t count = cube.rgb.size() / 3;
    nodes.resize(count);
    const float* rgb = cube.rgb.data();
    for (size_t i = 0; i < count; ++i) {
        nodes[i] = quantised(rgb[3 * i], kPackedMax11) | quantised(rgb[3 * i + 1], kPackedMax11) << 11
            | quantised(rgb[3 * i + 2], kPackedMax10) << 22;
    }
}

// The cube's own packed nodes when prepared, else packed into a buffer each thread reuses, so that
// a frame costs no allocation.
const uint32_t* packedNodes(const ColorCube& cube)
{
    if (cube.packed.size() * 3 == cube.rgb.size())
        return cube.packed.data();
    thread_local std::vector<uint32_t> nodes;
    packNodes(cube, nodes);
    return nodes.data();
}

// Packed node units to whole output levels, rounded and clamped to 0…255.
__attribute__((target("avx2,fma"))) inline __m256i toLevels(__m256 value, __m256 levelsPerUnit)
{
    const __m256i level = _mm256_cvttps_epi32(_mm256_fmadd_ps(value, levelsPerUnit, _mm256_set1_ps(0.5f)));
    return _mm256_min_epi32(_mm256_max_epi32(level, _mm256_setzero_si256()), _mm256_set1_epi32(255));
}

// Eight pixels at a time. The same tetrahedra as gradePixel, found without branches: the path
// leaves the corner below along the axis of the largest fraction and reaches the corner above
// last along the axis of the smallest. Where fractions tie, the corner chosen has weight zero.
__attribute__((target("avx2,fma"))) void gradeRowAvx2(uint32_t* row, int width, const Table& table)
{
    const int n = table.size;
    const __m256 scale = _mm256_set1_ps(table.scale);
    const __m256i byteMask = _mm256_set1_epi32(0xFF);
    const __m256i alphaMask = _mm256_set1_epi32(int(0xFF000000u));
    const __m256i last = _mm256_set1_epi32(n - 1);
    const __m256i stepR = _mm256_set1_epi32(1);
    const __m256i stepG = _mm256_set1_epi32(n);
    const __m256i stepB = _mm256_set1_epi32(n * n);
    const __m256i rowG = _mm256_set1_epi32(n);
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 levels11 = _mm256_set1_ps(255.0f / kPackedMax11);
    const __m256 levels10 = _mm256_set1_ps(255.0f / kPackedMax10);
    const __m256i mask11 = _mm256_set1_epi32(kPackedMax11);
    const __m256 allSet = _mm256_castsi256_ps(_mm256_set1_epi32(-1));
    const int* packed = reinterpret_cast<const int*>(table.packed);

    int x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + x));
        const __m256 r = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(pixels, 16), byteMask)), scale);
        const __m256 g = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(pixels, 8), byteMask)), scale);
        const __m256 b = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(pixels, byteMask)), scale);
        const __m256i r0 = _mm256_cvttps_epi32(r);
        const __m256i g0 = _mm256_cvttps_epi32(g);
        const __m256i b0 = _mm256_cvttps_epi32(b);
        const __m256 dr = _mm256_sub_ps(r, _mm256_cvtepi32_ps(r0));
        const __m256 dg = _mm256_sub_ps(g, _mm256_cvtepi32_ps(g0));
        const __m256 db = _mm256_sub_ps(b, _mm256_cvtepi32_ps(b0));
        const __m256i sr = _mm256_and_si256(_mm256_cmpgt_epi32(last, r0), stepR);
        const __m256i sg = _mm256_and_si256(_mm256_cmpgt_epi32(last, g0), stepG);
        const __m256i sb = _mm256_and_si256(_mm256_cmpgt_epi32(last, b0), stepB);
        const __m256i base =
            _mm256_add_epi32(r0, _mm256_mullo_epi32(rowG, _mm256_add_epi32(g0, _mm256_mullo_epi32(rowG, b0))));
        const __m256i all = _mm256_add_epi32(_mm256_add_epi32(sr, sg), sb);

        // Largest fraction: red when it beats both, else green when it is at least blue, else blue.
        const __m256 redMax = _mm256_and_ps(_mm256_cmp_ps(dr, dg, _CMP_GT_OQ), _mm256_cmp_ps(dr, db, _CMP_GT_OQ));
        const __m256 greenMax = _mm256_andnot_ps(redMax, _mm256_cmp_ps(dg, db, _CMP_GE_OQ));
        const __m256 blueMax = _mm256_andnot_ps(_mm256_or_ps(redMax, greenMax), allSet);
        // Smallest: blue when at most both others, else green when at most red, else red; never
        // the largest, unless all three tie.
        const __m256 blueMin = _mm256_andnot_ps(blueMax, _mm256_and_ps(_mm256_cmp_ps(db, dr, _CMP_LE_OQ), _mm256_cmp_ps(db, dg, _CMP_LE_OQ)));
        const __m256 greenMin = _mm256_andnot_ps(_mm256_or_ps(blueMin, greenMax), _mm256_cmp_ps(dg, dr, _CMP_LE_OQ));

        const __m256 dmax = _mm256_max_ps(dr, _mm256_max_ps(dg, db));
        const __m256 dmin = _mm256_min_ps(dr, _mm256_min_ps(dg, db));
        const __m256 dmid = _mm256_sub_ps(_mm256_add_ps(dr, _mm256_add_ps(dg, db)), _mm256_add_ps(dmax, dmin));

        const __m256i firstStep = _mm256_or_si256(
            _mm256_or_si256(_mm256_and_si256(_mm256_castps_si256(redMax), sr), _mm256_and_si256(_mm256_castps_si256(greenMax), sg)),
            _mm256_and_si256(_mm256_castps_si256(blueMax), sb));
        const __m256i lastStep = _mm256_or_si256(
            _mm256_or_si256(_mm256_and_si256(_mm256_castps_si256(blueMin), sb), _mm256_and_si256(_mm256_castps_si256(greenMin), sg)),
            _mm256_andnot_si256(_mm256_castps_si256(_mm256_or_ps(blueMin, greenMin)), sr));
        const __m256i i0 = base;
        const __m256i i1 = _mm256_add_epi32(base, firstStep);
        const __m256i i2 = _mm256_sub_epi32(_mm256_add_epi32(base, all), lastStep);
        const __m256i i3 = _mm256_add_epi32(base, all);

        const __m256 w0 = _mm256_sub_ps(one, dmax);
        const __m256 w1 = _mm256_sub_ps(dmax, dmid);
        const __m256 w2 = _mm256_sub_ps(dmid, dmin);
        const __m256 w3 = dmin;

        // One gather per corner: the three channels come packed in one word.
        const __m256i corners[4] = {_mm256_i32gather_epi32(packed, i0, 4), _mm256_i32gather_epi32(packed, i1, 4),
                                    _mm256_i32gather_epi32(packed, i2, 4), _mm256_i32gather_epi32(packed, i3, 4)};
        const __m256 weights[4] = {w0, w1, w2, w3};
        __m256 red = _mm256_setzero_ps();
        __m256 green = _mm256_setzero_ps();
        __m256 blue = _mm256_setzero_ps();
        for (int corner = 0; corner < 4; ++corner) {
            const __m256i word = corners[corner];
            red = _mm256_fmadd_ps(weights[corner], _mm256_cvtepi32_ps(_mm256_and_si256(word, mask11)), red);
            green = _mm256_fmadd_ps(weights[corner],
                                    _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(word, 11), mask11)), green);
            blue = _mm256_fmadd_ps(weights[corner], _mm256_cvtepi32_ps(_mm256_srli_epi32(word, 22)), blue);
        }
        __m256i out = _mm256_and_si256(pixels, alphaMask);
        out = _mm256_or_si256(out, _mm256_slli_epi32(toLevels(red, levels11), 16));
        out = _mm256_or_si256(out, _mm256_slli_epi32(toLevels(green, levels11), 8));
        out = _mm256_or_si256(out, toLevels(blue, levels10));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + x), out);
    }
    gradeRowScalar(row + x, width - x, table);
}

bool cpuHasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return has;
}
#endif

} // namespace

namespace ColorCubePass {

bool hasVectorKernel()
{
#ifdef TAVRO_VECTOR_KERNEL
    return cpuHasAvx2();
#else
    return false;
#endif
}

void prepare(ColorCube& cube)
{
#ifdef TAVRO_VECTOR_KERNEL
    if (cpuHasAvx2())
        packNodes(cube, cube.packed);
#else
    (void)cube;
#endif
}

void apply(uchar* bits, int width, int height, qsizetype bytesPerLine, const ColorCube& cube, Kernel kernel)
{
    if (!bits || width <= 0 || height <= 0 || cube.size < 2
        || cube.rgb.size() != size_t(cube.size) * cube.size * cube.size * 3)
        return;
    Table table{cube.rgb.data(), cube.size, float(cube.size - 1) / 255.0f};
    auto gradeRow = &gradeRowScalar;
#ifdef TAVRO_VECTOR_KERNEL
    if (kernel == Kernel::fastest && cpuHasAvx2()) {
        table.packed = packedNodes(cube);
        gradeRow = &gradeRowAvx2;
    }
#else
    (void)kernel;
#endif
    for (int y = 0; y < height; ++y)
        gradeRow(reinterpret_cast<uint32_t*>(bits + qsizetype(y) * bytesPerLine), width, table);
}

void apply(QImage& image, const ColorCube& cube, Kernel kernel)
{
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        apply(image.bits(), image.width(), image.height(), image.bytesPerLine(), cube, kernel);
        break;
    default:
        break;
    }
}

} // namespace ColorCubePass
