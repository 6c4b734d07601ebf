/*
 * Opens local media for demuxing, picks the stream to decode and turns FFmpeg's error codes into
 * text.
 */
#include "platform/media/FFmpegHandles.h"

#include <QFile>

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/error.h>
}

namespace FFmpeg {

InputContext openLocalFile(const QString& filePath, int* error)
{
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVFormatContext* context = nullptr;
    // With the explicit prefix, a name such as "a:b.mp4" is taken as a path, not as protocol "a".
    const QByteArray url = QByteArrayLiteral("file:") + QFile::encodeName(filePath);
    const int result = avformat_open_input(&context, url.constData(), nullptr, &options);
    // FFmpeg leaves the entries it did not use here, on success and failure alike.
    av_dict_free(&options);
    if (error)
        *error = result;
    // A failed open has already freed the context.
    if (result < 0)
        return nullptr;
    return InputContext(context);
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

QString errorText(int error)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    // Unknown codes still get a generic text.
    av_strerror(error, text, sizeof text);
    return QString::fromUtf8(text);
}

} // namespace FFmpeg
