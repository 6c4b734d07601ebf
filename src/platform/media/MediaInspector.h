#pragma once

#include "platform/media/VideoOrientation.h"

#include <QSize>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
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
        // A decoder exists for the first video track and opens on it; with Depth::firstFrame, it
        // also decodes the track's first frame within firstFrameTimeLimit.
        bool playable = false;
    };

    enum class Depth {
        headers,    // the container's headers and what FFmpeg reads to know the tracks
        firstFrame, // besides, the first video frame is decoded
    };

    // What a player needs to know of a local file before it shows it.
    struct PlaybackStart
    {
        // The first video track's first frame decodes within firstFrameTimeLimit.
        bool givesFrame = false;
        VideoOrientation orientation;
    };

    // How long the reading of a file may take when a frame is decoded: a file on a stalled disk or
    // share fails the check rather than holding it up.
    static constexpr std::chrono::seconds firstFrameTimeLimit{15};

    // Reads the file on the calling thread; for worker code. Only local files are read: any
    // reference the container makes to another protocol is refused.
    static MediaInfo inspect(const QString& filePath, Depth depth = Depth::headers);
    // Reads the file on a worker thread and resumes the caller on its own thread.
    static QCoro::Task<MediaInfo> inspectAsync(QString filePath, Depth depth = Depth::headers);

    // Reads the headers and the first packets of the file only, on the calling thread.
    static PlaybackStart playbackStart(const QString& filePath);
    // The same on a worker thread, resuming the caller on its own thread.
    static QCoro::Task<PlaybackStart> playbackStartAsync(QString filePath);

    // A codec tag as its four characters; empty for 0 or a tag that is not printable text.
    static QString fourCC(quint32 tag);
};
