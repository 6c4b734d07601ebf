#pragma once

#include <QString>

#include <memory>

extern "C" {
#include <libavformat/avformat.h>
}

// The MPEG-4 file a render writes: one track, written to a local path.
class Mp4Output
{
public:
    // Removes a file already at the path. Only a regular file (or a link) is removed: a device,
    // folder or other special file is left for opening to fail on or write into.
    static void removeExisting(const QString& path);

    // Opens the path for writing; throws RenderFailure::failed with FFmpeg's text when it cannot.
    explicit Mp4Output(const QString& path);
    ~Mp4Output();
    Mp4Output(const Mp4Output&) = delete;
    Mp4Output& operator=(const Mp4Output&) = delete;

    AVFormatContext* context() const { return m_context; }
    // Adds the file's one track; throws cannotConfigure when the muxer refuses it.
    AVStream* addStream();
    // Writes the header ("writer start" when FFmpeg gives no text); `movflags` as the mp4 muxer takes them.
    void start(const char* movflags = nullptr);
    // Writes one packet (taking its data); throws failed with FFmpeg's text.
    void write(AVPacket* packet);
    // Writes the trailer and closes the file; throws failed with FFmpeg's text, or "finish".
    void finish();

private:
    AVFormatContext* m_context = nullptr;
};
