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
        // The container opened and its tracks could be read.
        bool readable = false;
        // Frames per second the first video track announces; none when it gives no usable rate.
        std::optional<double> nominalFrameRate;
        std::optional<double> durationSeconds;
        // Coded size of the first video track; empty without one.
        QSize pixelSize;
        // FFmpeg's short codec name ("h264", "hevc", …); empty without a video track.
        QString codecName;
        // The four-character code the container stores for the first video track's sample format
        // ("avc1", "hvc1", "hev1", "apcn", …); empty without a video track or when it stores none.
        QString codecTag;
        // A decoder exists for the first video track and opens on it.
        bool playable = false;
    };

    // Reads the file on the calling thread; for worker code. Only local files are read: any
    // reference the container makes to another protocol is refused.
    static MediaInfo inspect(const QString& filePath);
    // Reads the file on a worker thread and resumes the caller on its own thread.
    static QCoro::Task<MediaInfo> inspectAsync(QString filePath);

    // A codec tag as its four characters; empty for 0 or a tag that is not printable text.
    static QString fourCC(quint32 tag);
};
