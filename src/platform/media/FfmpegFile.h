#pragma once

#include <QString>

#include <chrono>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
}

// Owners of FFmpeg's objects and the one way media code opens a file, shared by the readers of
// src/platform/media.
namespace FfmpegFile {

struct FormatContextCloser
{
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
using FormatContext = std::unique_ptr<AVFormatContext, FormatContextCloser>;

struct CodecContextFreer
{
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
using CodecContext = std::unique_ptr<AVCodecContext, CodecContextFreer>;

struct FrameFreer
{
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using Frame = std::unique_ptr<AVFrame, FrameFreer>;

struct PacketFreer
{
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using Packet = std::unique_ptr<AVPacket, PacketFreer>;

struct FilterGraphFreer
{
    void operator()(AVFilterGraph* graph) const { avfilter_graph_free(&graph); }
};
using FilterGraph = std::unique_ptr<AVFilterGraph, FilterGraphFreer>;

// Ends FFmpeg's reads of a file once its time is up (as the file's interrupt callback), so that a
// slow or stalled file holds a check up for no longer. Stays where it was made while a file uses it.
class TimeLimit
{
public:
    explicit TimeLimit(std::chrono::milliseconds limit);
    TimeLimit(const TimeLimit&) = delete;
    TimeLimit& operator=(const TimeLimit&) = delete;

    bool expired() const { return std::chrono::steady_clock::now() >= m_end; }
    const AVIOInterruptCB& interrupt() const { return m_interrupt; }

private:
    static int check(void* limit);
    const std::chrono::steady_clock::time_point m_end;
    AVIOInterruptCB m_interrupt;
};

// Opens a local file only: a URL given as the path, or any reference the container makes to
// another protocol, is refused. Null when the file cannot be opened, with FFmpeg's error code in
// `error` when given. With a `limit`, reading the file fails once it is up.
FormatContext openLocalFile(const QString& filePath, int* error = nullptr, const TimeLimit* limit = nullptr);

// The first video track that is not a cover picture; null without one.
AVStream* firstVideoStream(const AVFormatContext& context);

// A decoder opened on the track's parameters (`threads` as FFmpeg's thread_count, 0 = automatic);
// null when there is no decoder or it does not open.
CodecContext openDecoder(const AVCodecParameters& parameters, int threads = 1);

// Whether the track gives a decoded frame, reading on from where the file stands (its start, when
// just opened), within `limit`.
bool decodesFirstFrame(AVFormatContext& context, const AVStream& stream, const TimeLimit& limit);

// FFmpeg's text for an error code.
QString errorText(int error);

} // namespace FfmpegFile
