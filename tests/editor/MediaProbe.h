#pragma once

#include "platform/media/FfmpegFile.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>

// Reads back what a render wrote, with FFmpeg directly: stream parameters, compressed packets and
// decoded frames as raw planes (never converted, so 10-bit values stay exact).
namespace MediaProbe {

struct StreamInfo
{
    int streamCount = 0;
    QString codecName;
    int profile = -1;
    QString codecTag;
    QString colorRange;
    QString colorPrimaries;
    QString colorTransfer;
    QString colorSpace;
    AVRational timeBase{0, 1};
    qint64 duration = 0; // in timeBase units
    double durationSeconds() const { return double(duration) * timeBase.num / timeBase.den; }
};
// The first video stream of the file; streamCount 0 when it cannot be read.
StreamInfo videoStream(const QString& path);

struct Packet
{
    QByteArray data;
    qint64 pts = 0;
    qint64 dts = 0;
    qint64 duration = 0;
};
QList<Packet> videoPackets(const QString& path, AVRational* timeBase);

// Y′CbCr → R′G′B′ (0…1) with the equations of a matrix, from codes of the given bit depth.
struct Matrix
{
    double kr;
    double kb;
};
constexpr Matrix bt709{0.2126, 0.0722};
constexpr Matrix bt601{0.299, 0.114};

using RGB = std::array<double, 3>;
// The first decoded frame of the file, kept as decoded (planar YUV 4:2:0, 8 or 10 bits).
FfmpegFile::Frame firstFrame(const QString& path);
// The R′G′B′ at a pixel of a planar 4:2:0 frame in limited or full range.
RGB rgbAt(const AVFrame& frame, int x, int y, Matrix matrix);

} // namespace MediaProbe
