#pragma once

#include <QString>

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

// Owners of FFmpeg objects, so every exit path frees them, and the few helpers every reader of
// local media files shares.
namespace FFmpeg {

struct InputCloser
{
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
using InputContext = std::unique_ptr<AVFormatContext, InputCloser>;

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

// Opens a local file for reading. Only the file protocol is allowed, so a crafted container
// (a playlist, a reference movie) cannot make FFmpeg open network or other resources.
// On failure returns null and FFmpeg's error code in `error` when given.
InputContext openLocalFile(const QString& filePath, int* error = nullptr);

// The first video stream that is not an attached picture (cover art), or null.
AVStream* firstVideoStream(const AVFormatContext& context);

// FFmpeg's text for an error code.
QString errorText(int error);

} // namespace FFmpeg
