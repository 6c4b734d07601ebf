#pragma once

#include <QByteArray>
#include <QImage>

#include <cstdint>

struct AVStream;

// How a video's frames are turned to be seen upright, as its track's display matrix says: mirrored
// left to right (first), then turned clockwise by quarters. Phones store portrait video this way.
struct VideoOrientation
{
    int clockwiseDegrees = 0; // 0, 90, 180 or 270
    bool mirrored = false;

    // A display matrix as FFmpeg gives it (nine 16.16 and 2.30 fixed-point numbers); turns that are
    // not quarters round to the nearest quarter, a matrix without a rotation leaves the frame as it is.
    static VideoOrientation fromDisplayMatrix(const int32_t matrix[9]);
    // The orientation of the track's frames; upright without a display matrix.
    static VideoOrientation of(const AVStream& stream);

    bool isUpright() const { return clockwiseDegrees == 0 && !mirrored; }
    bool swapsSides() const { return clockwiseDegrees == 90 || clockwiseDegrees == 270; }

    // The FFmpeg filters (a comma-separated chain of transpose, hflip and vflip) that turn a decoded
    // frame upright; empty when it is upright already.
    QByteArray filters() const;
    // The image turned upright.
    QImage applied(const QImage& image) const;

    bool operator==(const VideoOrientation&) const = default;
};
