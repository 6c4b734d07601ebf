#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <QCoro/QCoroTask>

// Stills from video files, decoded with FFmpeg: the frame of a local file at a given time,
// turned upright as the file's display matrix says and fitted within a maximum pixel size.
// Only the named local file is read, never another resource it refers to.
class FrameGrabber
{
public:
    enum class Tolerance {
        // The frame on screen at that time; nothing when the time lies outside the video or that
        // frame cannot be decoded.
        exact,
        // The decodable frame nearest to that time.
        nearest,
    };

    struct Request
    {
        QString filePath;
        double seconds = 0.0;
        // The image fits within this size, aspect ratio kept, never enlarged; an empty size
        // keeps the video's own display size.
        QSize maximumSize;
        Tolerance tolerance = Tolerance::exact;
    };

    // Decodes on the calling thread (for worker code); a null image when no frame can be had.
    static QImage grab(const Request& request);
    // Decodes on a worker thread and resumes the caller on its own thread.
    static QCoro::Task<QImage> grabAsync(Request request);

    // The size of the image for a video whose upright display size is `displaySize`.
    static QSize fittedSize(const QSize& displaySize, const QSize& maximumSize);
};
