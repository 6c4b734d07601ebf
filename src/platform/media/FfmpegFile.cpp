#include "platform/media/FfmpegFile.h"

#include "platform/core/RegularFile.h"

#include <QByteArray>
#include <QFile>

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/error.h>
}

namespace FfmpegFile {

FormatContext openLocalFile(const QString& filePath, int* error)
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
    AVFormatContext* context = nullptr;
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

QString errorText(int error)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return QString::fromUtf8(text);
}

} // namespace FfmpegFile
