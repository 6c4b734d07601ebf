#pragma once

#include "support/TestMedia.h"

#include <QPoint>
#include <QStringList>

// Small clips for the renderers, made once per build folder: six flat colour patches so every
// patch centre has a known, uniform colour after 4:2:0 subsampling and compression.
namespace RenderClips {

constexpr int width = 320;
constexpr int height = 180;

// Centres of the six patches (3 columns × 2 rows).
inline QList<QPoint> patchCentres()
{
    QList<QPoint> centres;
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 3; ++column)
            centres << QPoint(column * 106 + 53, row * 90 + 45);
    return centres;
}

inline QString patchFilter()
{
    const char* colours[] = {"0xC03020", "0x20A040", "0x3050D0", "0xF0E0C0", "0x181818", "0x8090A0"};
    QStringList boxes;
    for (int i = 0; i < 6; ++i)
        boxes << QStringLiteral("drawbox=x=%1:y=%2:w=%3:h=90:c=%4:t=fill")
                     .arg((i % 3) * 106).arg((i / 3) * 90).arg(i % 3 == 2 ? 108 : 106).arg(QLatin1String(colours[i]));
    return boxes.join(QLatin1Char(','));
}

// `extraInputs` come before the output options, as ffmpeg wants them.
inline QStringList patchInput(double seconds, const QStringList& extraInputs = {})
{
    return QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                       QStringLiteral("color=c=black:s=%1x%2:r=30:d=%3").arg(width).arg(height).arg(seconds)}
        + extraInputs
        + QStringList{QStringLiteral("-vf"), patchFilter(), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                      QStringLiteral("-preset"), QStringLiteral("ultrafast")};
}

// Tagged BT.709 (primaries, transfer, matrix), limited range.
inline QString taggedPatches(double seconds = 1)
{
    return TestMedia::generate(QStringLiteral("patches-bt709-%1s.mp4").arg(seconds),
                               patchInput(seconds) + QStringList{"-pix_fmt", "yuv420p", "-colorspace", "bt709", "-color_primaries",
                                                                 "bt709", "-color_trc", "bt709", "-color_range", "tv"});
}

// No colour tags at all: 180 lines are read as BT.601.
inline QString untaggedPatches(double seconds = 1)
{
    return TestMedia::generate(QStringLiteral("patches-untagged-%1s.mp4").arg(seconds),
                               patchInput(seconds) + QStringList{"-pix_fmt", "yuv420p"});
}

// Full range (yuvj420p), matrix tagged BT.709 only: the three tags are incomplete.
inline QString fullRangePatches()
{
    return TestMedia::generate(QStringLiteral("patches-full-range.mp4"),
                               patchInput(1) + QStringList{"-pix_fmt", "yuvj420p", "-colorspace", "bt709", "-color_range", "pc"});
}

// One frame in MPEG-TS: the container gives no average frame rate (0/0).
inline QString oneFrameTransportStream()
{
    return TestMedia::generate(QStringLiteral("patches-one-frame.ts"),
                               patchInput(1) + QStringList{"-frames:v", "1", "-pix_fmt", "yuv420p", "-f", "mpegts"});
}

inline QString withAudio()
{
    return TestMedia::generate(QStringLiteral("patches-with-audio.mp4"),
                               patchInput(1, {"-f", "lavfi", "-i", "sine=frequency=440:duration=1"})
                                   + QStringList{"-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"});
}

inline QString audioOnly()
{
    return TestMedia::generate(QStringLiteral("audio-only.m4a"),
                               {"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:a", "aac"});
}

} // namespace RenderClips
