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

} // namespace TestMedia
