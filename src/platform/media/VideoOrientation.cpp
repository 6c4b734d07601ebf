/*
 * Reads a track's display matrix into a mirror flag and a clockwise quarter turn, then expresses
 * that pair either as FFmpeg filters for decoded frames or as a direct change to a QImage. Both
 * outputs mirror first and turn second, and must stay in step.
 */
#include "platform/media/VideoOrientation.h"

#include <QTransform>

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

VideoOrientation VideoOrientation::fromDisplayMatrix(const int32_t matrix[9])
{
    VideoOrientation orientation;
    // A negative determinant means the picture is mirrored besides being turned.
    const double determinant = double(matrix[0]) * matrix[4] - double(matrix[1]) * matrix[3];
    int32_t turned[9];
    // A copy, because the flip rewrites the matrix in place.
    std::copy(matrix, matrix + 9, turned);
    if (determinant < 0) {
        orientation.mirrored = true;
        av_display_matrix_flip(turned, 1, 0);
    }
    const double counterClockwise = av_display_rotation_get(turned);
    // Caught before lround(), whose result for NaN is unspecified.
    if (std::isnan(counterClockwise))
        return orientation;
    // A turn of 90 counter-clockwise gives -1, then -90, and finally 270; % keeps the sign, hence
    // the addition.
    const int degrees = int(std::lround(-counterClockwise / 90.0)) * 90 % 360;
    orientation.clockwiseDegrees = degrees < 0 ? degrees + 360 : degrees;
    return orientation;
}

VideoOrientation VideoOrientation::of(const AVStream& stream)
{
    size_t size = 0;
    const auto* matrix = reinterpret_cast<const int32_t*>(av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, &size));
    // A shorter block would be read past its end.
    if (!matrix || size < 9 * sizeof(int32_t))
        return {};
    return fromDisplayMatrix(matrix);
}

QByteArray VideoOrientation::filters() const
{
    // transpose's clock_flip and cclock_flip are a quarter turn of the mirrored picture in one pass.
    switch (clockwiseDegrees) {
    case 90: return mirrored ? "transpose=clock_flip" : "transpose=clock";
    // A half turn flips both ways; mirroring cancels the horizontal flip and leaves vflip.
    case 180: return mirrored ? "vflip" : "hflip,vflip";
    case 270: return mirrored ? "transpose=cclock_flip" : "transpose=cclock";
    default: return mirrored ? "hflip" : "";
    }
}

QImage VideoOrientation::applied(const QImage& image) const
{
    // Order matters: turning by 90 before mirroring would give the picture meant for 270.
    QImage upright = mirrored ? image.mirrored(true, false) : image;
    if (clockwiseDegrees != 0)
        upright = upright.transformed(QTransform().rotate(clockwiseDegrees));
    return upright;
}
