#include "platform/media/FfmpegFile.h"

#include "platform/core/RegularFile.h"

#include <QByteArray>
#include <QFile>

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/error.h>
}

namespace FfmpegFile {

namespace {

// Packets read in search of the first frame: a decoder that has given none after these never will
// (H.264 and HEVC hold back at most 16), and other tracks' packets in between count too.
constexpr int mostPacketsBeforeAFrame = 512;

} // namespace

TimeLimit::TimeLimit(std::chrono::milliseconds limit)
    : m_end(std::chrono::steady_clock::now() + limit)
    , m_interrupt{&TimeLimit::check, this}
{
}

int TimeLimit::check(void* limit)
{
    return static_cast<const TimeLimit*>(limit)->expired() ? 1 : 0;
}

FormatContext openLocalFile(const QString& filePath, int* error, const TimeLimit* limit)
{
    // Only a regular file: FFmpeg would wait for good on a FIFO and read a device without end.
    // It opens the file checked here, whatever has taken the path's place since.
    RegularFile::Status status = RegularFile::Status::failed;
    const RegularFile::Descriptor file = RegularFile::open(filePath, &status);
    if (!file.isOpen()) {
        if (error)
            *error = status == RegularFile::Status::missing ? AVERROR(ENOENT)
                   : status == RegularFile::Status::notRegular ? AVERROR_INVALIDDATA
                                                              : AVERROR(EIO);
        return nullptr;
    }
    // The "file:" prefix and the whitelist keep a crafted container (a playlist, a reference
    // movie) from making FFmpeg open network or other resources.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVFormatContext* context = avformat_alloc_context();
    if (!context) {
        av_dict_free(&options);
        if (error)
            *error = AVERROR(ENOMEM);
        return nullptr;
    }
    if (limit)
        context->interrupt_callback = limit->interrupt();
    const QByteArray url = QByteArrayLiteral("file:") + QFile::encodeName(file.procPath());
    const int result = avformat_open_input(&context, url.constData(), nullptr, &options);
    av_dict_free(&options);
    if (error)
        *error = result;
    if (result < 0)
        return nullptr;
    return FormatContext(context);
}

AVStream* firstVideoStream(const AVFormatContext& context)
{
    for (unsigned i = 0; i < context.nb_streams; ++i) {
        AVStream* stream = context.streams[i];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            return stream;
    }
    return nullptr;
}

CodecContext openDecoder(const AVCodecParameters& parameters, int threads)
{
    const AVCodec* decoder = avcodec_find_decoder(parameters.codec_id);
    if (!decoder)
        return nullptr;
    CodecContext context(avcodec_alloc_context3(decoder));
    if (!context || avcodec_parameters_to_context(context.get(), &parameters) < 0)
        return nullptr;
    context->thread_count = threads;
    if (avcodec_open2(context.get(), decoder, nullptr) < 0)
        return nullptr;
    return context;
}

bool decodesFirstFrame(AVFormatContext& context, const AVStream& stream, const TimeLimit& limit)
{
    const CodecContext decoder = openDecoder(*stream.codecpar);
    const Packet packet(av_packet_alloc());
    const Frame frame(av_frame_alloc());
    if (!decoder || !packet || !frame)
        return false;
    const auto received = [&] { return avcodec_receive_frame(decoder.get(), frame.get()) >= 0; };
    for (int read = 0; read < mostPacketsBeforeAFrame && !limit.expired(); ++read) {
        if (av_read_frame(&context, packet.get()) < 0)
            break;
        const bool ours = packet->stream_index == stream.index;
        const bool sent = ours && avcodec_send_packet(decoder.get(), packet.get()) >= 0;
        av_packet_unref(packet.get());
        if (sent && received())
            return true;
    }
    // Whatever the decoder still holds back.
    return !limit.expired() && avcodec_send_packet(decoder.get(), nullptr) >= 0 && received();
}

QString errorText(int error)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return QString::fromUtf8(text);
}

} // namespace FfmpegFile
