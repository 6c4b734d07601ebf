#pragma once

#include "editor/RenderError.h"
#include "platform/media/FrameGrabber.h"
#include "support/AwaitTask.h"
#include "support/TestMedia.h"

#include <QImage>
#include <QString>

#include <algorithm>
#include <cmath>

// What the renderer tests share.
namespace RenderChecks {

// Runs a render to its end: an empty string on success, else the error's text (and its case).
template<typename ErrorType>
QString failureOf(QCoro::Task<void> task, RenderError::Kind* kind = nullptr)
{
    try {
        awaitTask(std::move(task));
    } catch (const ErrorType& error) {
        if (kind)
            *kind = error.kind();
        return error.message();
    }
    return {};
}

// The sRGB transfer curve, written out independently of the code under test.
inline double srgbDecode(double coded)
{
    coded = std::clamp(coded, 0.0, 1.0);
    return coded <= 0.04045 ? coded / 12.92 : std::pow((coded + 0.055) / 1.055, 2.4);
}

inline double srgbEncode(double linear)
{
    return linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

// A phone's portrait clip (TestMedia::uprightQuadrants(), 90 × 160 seen upright) stored landscape
// and turned a quarter by its display matrix.
inline QString portraitPhoneClip()
{
    return TestMedia::uprightQuadrants(90, false, QStringLiteral("h264"), QStringLiteral("mp4"), 90, 160);
}

// What is wrong with a rendered version of portraitPhoneClip() as players and thumbnails show it:
// empty when it stands upright, 90 × 160, its quadrants red, lime, blue and yellow.
inline QString uprightProblem(const QString& rendered)
{
    const QImage frame = FrameGrabber::grab({rendered, 0.5, {}, FrameGrabber::Tolerance::nearest});
    if (frame.size() != QSize(90, 160))
        return QStringLiteral("a frame of %1x%2").arg(frame.width()).arg(frame.height());
    const struct { QPoint at; QRgb expected; } quadrants[] = {
        {{22, 40}, 0xff0000}, {{67, 40}, 0x00ff00}, {{22, 120}, 0x0000ff}, {{67, 120}, 0xffff00}};
    for (const auto& quadrant : quadrants) {
        const QRgb seen = frame.pixel(quadrant.at);
        const bool near = std::abs(qRed(seen) - qRed(quadrant.expected)) < 64 && std::abs(qGreen(seen) - qGreen(quadrant.expected)) < 64
            && std::abs(qBlue(seen) - qBlue(quadrant.expected)) < 64;
        if (!near)
            return QStringLiteral("#%1 at %2,%3").arg(seen & 0xffffff, 6, 16, QLatin1Char('0')).arg(quadrant.at.x()).arg(quadrant.at.y());
    }
    return {};
}

} // namespace RenderChecks
