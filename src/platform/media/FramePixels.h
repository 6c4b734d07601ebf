#pragma once

#include <QImage>
#include <QSize>
#include <cstdlib>

// Images that mpv's software renderer draws frames into.
namespace FramePixels {

inline constexpr qsizetype alignment = 64; // mpv's fast paths want 64-byte aligned rows and buffer

// An RGB32 image whose buffer and rows start on 64-byte boundaries.
inline QImage alignedImage(const QSize& size)
{
    const qsizetype stride = (qsizetype(size.width()) * 4 + alignment - 1) / alignment * alignment;
    void* buffer = std::aligned_alloc(alignment, size_t(stride) * size_t(size.height()));
    if (!buffer)
        return {};
    return QImage(static_cast<uchar*>(buffer), size.width(), size.height(), stride, QImage::Format_RGB32,
                  [](void* data) { std::free(data); }, buffer);
}

// mpv leaves the fourth byte of each pixel undefined; RGB32 needs it at 0xFF wherever the frame is
// blended or copied into a picture with alpha (rounded corners, a translucent window, opacity).
inline void makeOpaque(QImage& image)
{
    const int width = image.width();
    const int height = image.height();
    const qsizetype stride = image.bytesPerLine();
    uchar* bits = image.bits();
    for (int y = 0; y < height; ++y) {
        auto* pixel = reinterpret_cast<quint32*>(bits + y * stride);
        for (int x = 0; x < width; ++x) // a loop the compiler vectorises
            pixel[x] |= 0xFF000000u;
    }
}

} // namespace FramePixels
