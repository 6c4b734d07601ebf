#pragma once

#include <QString>
#include <QStringList>

// Video clips made by ffmpeg for tests, once per build folder and shared by every test.
namespace TestMedia {

// The folder the clips go to (TAVRO_TEST_MEDIA_DIR, else a temporary folder).
QString directory();

// Makes `fileName` with `ffmpeg -y <inputArgs> <file>` unless it exists; returns its path,
// or an empty string (with a warning) when ffmpeg fails.
QString generate(const QString& fileName, const QStringList& ffmpegArgs);

// A testsrc2 clip of the given size, rate and length in seconds, H.264 in MP4.
QString testPattern(int width, int height, double fps, double seconds = 2.0);

// A clip of one solid colour ("red", "0x2060C0", …), H.264 in MP4.
QString solidColor(const QString& color, int width, int height, double fps = 30, double seconds = 2.0);

// One second of red then one second of blue (30 fps, H.264 in MP4, one key frame at the start), so
// that the colour tells which second a frame comes from.
QString redThenBlue(int width = 160, int height = 90);

// A clip whose left half is red and right half blue, stored with the display matrix of
// `rotation` degrees as ffmpeg's "rotate" tag gives it (0 stores no matrix).
QString leftRedRightBlue(int rotation, int width = 160, int height = 90);

// A one-second clip that, seen upright, shows four quadrants: red top left, lime top right, blue
// bottom left, yellow bottom right, `width` × `height` pixels. It is stored turned, with the display
// matrix that turns it back: ffmpeg's "rotate" tag of `rotation` degrees (0, 90, 180 or 270), or,
// when `mirrored` (rotation 0 only), a matrix that mirrors it left to right. `codec` is "h264" or
// "hevc", `container` "mp4" or "mov"; "avc3" as codec stores H.264 with its parameter sets in the
// stream and tagged so.
QString uprightQuadrants(int rotation, bool mirrored = false, const QString& codec = QStringLiteral("h264"),
                         const QString& container = QStringLiteral("mp4"), int width = 160, int height = 90);

// The first `bytes` bytes of `clip` after its index: an MP4 with its index at the front whose media
// data was cut short, as an interrupted download leaves it. Empty when the clip has no index at the front.
QString cutAfterIndex(const QString& clip, const QString& fileName, qint64 bytes = 300);

} // namespace TestMedia
