/*
 * Each reader opens the file afresh, picks its first video stream and returns an empty or null
 * result when there is none. Stream parameters come from probing, packets are copied without
 * decoding, and a frame passes through a decoder but no pixel conversion. rgbAt() then turns one
 * pixel of such a frame into R′G′B′ by arithmetic alone, with the matrix chosen by the caller and
 * not taken from the frame's colour space tag.
 */
#include "MediaProbe.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace MediaProbe {

namespace {

// FFmpeg's name functions return null for values they don't know; those become a null QString.
QString name(const char* text)
{
    return text ? QString::fromLatin1(text) : QString();
}

FfmpegFile::FormatContext openWithInfo(const QString& path)
{
    FfmpegFile::FormatContext context = FfmpegFile::openLocalFile(path);
    // Some containers carry stream parameters only in their packets, so FFmpeg reads ahead here; a
    // file that fails this counts as unreadable.
    if (context && avformat_find_stream_info(context.get(), nullptr) < 0)
        return nullptr;
    return context;
}

} // namespace

StreamInfo videoStream(const QString& path)
{
    StreamInfo info;
    const FfmpegFile::FormatContext context = openWithInfo(path);
    const AVStream* stream = context ? FfmpegFile::firstVideoStream(*context) : nullptr;
    if (!stream)
        return info;
    const AVCodecParameters& p = *stream->codecpar;
    info.streamCount = int(context->nb_streams);
    info.codecName = name(avcodec_get_name(p.codec_id));
    info.profile = p.profile;
    char tag[AV_FOURCC_MAX_STRING_SIZE] = {};
    info.codecTag = name(av_fourcc_make_string(tag, p.codec_tag));
    info.colorRange = name(av_color_range_name(p.color_range));
    info.colorPrimaries = name(av_color_primaries_name(p.color_primaries));
    info.colorTransfer = name(av_color_transfer_name(p.color_trc));
    info.colorSpace = name(av_color_space_name(p.color_space));
    info.timeBase = stream->time_base;
    info.duration = stream->duration;
    return info;
}

QList<Packet> videoPackets(const QString& path, AVRational* timeBase)
{
    QList<Packet> packets;
    const FfmpegFile::FormatContext context = openWithInfo(path);
    const AVStream* stream = context ? FfmpegFile::firstVideoStream(*context) : nullptr;
    if (!stream)
        return packets;
    *timeBase = stream->time_base;
    FfmpegFile::Packet packet(av_packet_alloc());
    while (av_read_frame(context.get(), packet.get()) >= 0) {
        // The bytes are copied because the unref below releases the packet's data before the next
        // read.
        if (packet->stream_index == stream->index)
            packets.append({QByteArray(reinterpret_cast<const char*>(packet->data), packet->size), packet->pts, packet->dts,
                            packet->duration});
        av_packet_unref(packet.get());
    }
    return packets;
}

FfmpegFile::Frame firstFrame(const QString& path)
{
    const FfmpegFile::FormatContext context = openWithInfo(path);
    const AVStream* stream = context ? FfmpegFile::firstVideoStream(*context) : nullptr;
    if (!stream)
        return nullptr;
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    FfmpegFile::CodecContext decoder(avcodec_alloc_context3(codec));
    if (avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0 || avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return nullptr;
    FfmpegFile::Packet packet(av_packet_alloc());
    FfmpegFile::Frame frame(av_frame_alloc());
    bool draining = false;
    while (true) {
        // A decoder may need several packets before its first frame, so each round asks for a
        // frame first and feeds another packet only when none is ready.
        if (avcodec_receive_frame(decoder.get(), frame.get()) == 0)
            return frame;
        if (draining)
            return nullptr;
        if (av_read_frame(context.get(), packet.get()) < 0) {
            // The null packet tells the decoder that the input has ended, so it hands out frames
            // it was holding back; if the next receive still fails, the file has no frame to give.
            avcodec_send_packet(decoder.get(), nullptr);
            draining = true;
            continue;
        }
        if (packet->stream_index == stream->index)
            avcodec_send_packet(decoder.get(), packet.get());
        av_packet_unref(packet.get());
    }
}

RGB rgbAt(const AVFrame& frame, int x, int y, Matrix matrix)
{
    const AVPixFmtDescriptor* format = av_pix_fmt_desc_get(AVPixelFormat(frame.format));
    const int depth = format->comp[0].depth;
    auto code = [&](int plane, int px, int py) -> double {
        const uint8_t* row = frame.data[plane] + qint64(py) * frame.linesize[plane];
        return depth > 8 ? reinterpret_cast<const uint16_t*>(row)[px] : row[px];
    };
    // Brings codes to the 8-bit scale: at 10 bits it is 4, so limited-range luma 940 becomes 235
    // and then (235 - 16) / 219 = 1.
    const double scale = double(1 << (depth - 8));
    const bool full = frame.color_range == AVCOL_RANGE_JPEG || frame.format == AV_PIX_FMT_YUVJ420P;
    const double luma = full ? code(0, x, y) / (255 * scale) : (code(0, x, y) / scale - 16) / 219;
    const double cb = full ? (code(1, x / 2, y / 2) / scale - 128) / 255 : (code(1, x / 2, y / 2) / scale - 128) / 224;
    const double cr = full ? (code(2, x / 2, y / 2) / scale - 128) / 255 : (code(2, x / 2, y / 2) / scale - 128) / 224;
    const double kg = 1 - matrix.kr - matrix.kb;
    const double red = luma + 2 * (1 - matrix.kr) * cr;
    const double blue = luma + 2 * (1 - matrix.kb) * cb;
    // Solves luma = kr * red + kg * green + kb * blue for green; with neutral chroma all three
    // equal luma.
    const double green = (luma - matrix.kr * red - matrix.kb * blue) / kg;
    return {red, green, blue};
}

} // namespace MediaProbe
