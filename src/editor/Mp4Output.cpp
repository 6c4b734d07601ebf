/*
 * Muxes one MP4 through FFmpeg, with the calls due in a fixed order: construct, addStream(),
 * start(), write() for each packet, finish(). Negative FFmpeg codes become RenderFailure::failed
 * through failure(), whose fixed fallback word is used when errorText() is empty. Destruction
 * without finish() frees the muxer but writes no trailer and leaves the partial file on disk.
 */
#include "editor/Mp4Output.h"

#include "editor/RenderError.h"
#include "platform/media/FfmpegFile.h"

#include <QFile>
#include <QFileInfo>

namespace {

RenderFailure failure(int error, const char* fallback)
{
    const QString text = FfmpegFile::errorText(error);
    return RenderFailure::failed(text.isEmpty() ? QString::fromLatin1(fallback) : text);
}

} // namespace

void Mp4Output::removeExisting(const QString& path)
{
    const QFileInfo info(path);
    // isFile() follows links, so isSymLink() is asked as well: it also catches a dangling link,
    // and remove() then takes the link, not its target.
    if (info.isSymLink() || info.isFile())
        QFile::remove(path);
}

Mp4Output::Mp4Output(const QString& path)
{
    // The "file:" prefix keeps a path that looks like another protocol a plain path.
    const QByteArray url = QByteArrayLiteral("file:") + QFile::encodeName(path);
    int error = avformat_alloc_output_context2(&m_context, nullptr, "mp4", url.constData());
    if (error < 0 || !m_context)
        throw failure(error, "writer start");
    error = avio_open(&m_context->pb, url.constData(), AVIO_FLAG_WRITE);
    if (error < 0) {
        avformat_free_context(m_context); // the destructor does not run for a throwing constructor
        throw failure(error, "writer start");
    }
}

Mp4Output::~Mp4Output()
{
    if (!m_context)
        return;
    avio_closep(&m_context->pb);
    avformat_free_context(m_context);
}

AVStream* Mp4Output::addStream()
{
    AVStream* stream = avformat_new_stream(m_context, nullptr);
    if (!stream)
        throw RenderFailure::cannotConfigure();
    return stream;
}

void Mp4Output::start(const char* movflags)
{
    AVDictionary* options = nullptr;
    if (movflags)
        av_dict_set(&options, "movflags", movflags, 0);
    // The muxer may replace a stream's time_base here, so packets must be rescaled to the stream's
    // value after this call.
    const int error = avformat_write_header(m_context, &options);
    av_dict_free(&options);
    if (error < 0)
        throw failure(error, "writer start");
}

void Mp4Output::write(AVPacket* packet)
{
    const int error = av_interleaved_write_frame(m_context, packet);
    if (error < 0)
        throw failure(error, "finish");
}

void Mp4Output::finish()
{
    int error = av_write_trailer(m_context);
    // An earlier failed write may show only in pb->error, which must be read before avio_closep()
    // sets pb to null. The first error found is the one reported.
    if (error >= 0 && m_context->pb->error < 0)
        error = m_context->pb->error;
    const int closeError = avio_closep(&m_context->pb);
    if (error >= 0 && closeError < 0)
        error = closeError;
    if (error < 0)
        throw failure(error, "finish");
}
