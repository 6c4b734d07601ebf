#pragma once

#include "platform/media/FfmpegFile.h"

#include <QString>

// The local video file a render reads: its container and first video track.
class RenderSource
{
public:
    // Throws RenderFailure: failed with FFmpeg's text when the file cannot be read, noVideoTrack
    // when it has no video track.
    explicit RenderSource(const QString& filePath);

    AVFormatContext* context() const { return m_context.get(); }
    AVStream* video() const { return m_video; }

    // Frames the track should hold: duration × nominal rate, rounded; 0 when either is unknown.
    // Only for progress.
    qint64 expectedFrameCount() const;

    // The next packet of the video track into `packet`; false at the end. Throws failed with
    // FFmpeg's text (or "read") when reading fails.
    bool readVideoPacket(AVPacket* packet);

private:
    FfmpegFile::FormatContext m_context;
    AVStream* m_video = nullptr;
};
