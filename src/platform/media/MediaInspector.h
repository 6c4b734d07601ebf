#pragma once

#include <QSize>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

// What a video file holds, read with FFmpeg from the file's headers and its first video track.
class MediaInspector
{
public:
    struct MediaInfo
    {
        // Frames per second the first video track announces; none when it gives no usable rate.
        std::optional<double> nominalFrameRate;
        std::optional<double> durationSeconds;
        // Coded size of the first video track; empty without one.
        QSize pixelSize;
        // FFmpeg's short codec name ("h264", "hevc", …); empty without a video track.
        QString codecName;
        // A decoder exists for the first video track and opens on it.
        bool playable = false;
    };

    // Reads the file on the calling thread; for worker code. Only local files are read: any
    // reference the container makes to another protocol is refused.
    static MediaInfo inspect(const QString& filePath);
    // Reads the file on a worker thread and resumes the caller on its own thread.
    static QCoro::Task<MediaInfo> inspectAsync(QString filePath);
};
