/*
 * Opens a local file, picks its first video stream and hands out that stream's packets in file
 * order. The constructor throws unless both container and stream are there, so the other methods
 * use them unchecked. Failures leave as RenderFailure.
 */
#include "editor/RenderSource.h"

#include "editor/RenderError.h"

#include <cmath>

RenderSource::RenderSource(const QString& filePath)
{
    int error = 0;
    m_context = FfmpegFile::openLocalFile(filePath, &error);
    if (!m_context)
        throw RenderFailure::failed(FfmpegFile::errorText(error));
    error = avformat_find_stream_info(m_context.get(), nullptr);
    if (error < 0)
        throw RenderFailure::failed(FfmpegFile::errorText(error));
    m_video = FfmpegFile::firstVideoStream(*m_context);
    if (!m_video)
        throw RenderFailure::noVideoTrack();
}

qint64 RenderSource::expectedFrameCount() const
{
    const AVRational rate = m_video->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0)
        return 0;
    // Stays NaN when neither duration is known; the NaN carries into `count` and isfinite() turns
    // it into 0. With 10 s at 30000/1001, 299.7 rounds to 300.
    double seconds = NAN;
    if (m_context->duration != AV_NOPTS_VALUE)
        seconds = double(m_context->duration) / AV_TIME_BASE;
    else if (m_video->duration != AV_NOPTS_VALUE)
        seconds = double(m_video->duration) * av_q2d(m_video->time_base);
    const double count = std::round(seconds * av_q2d(rate));
    if (!std::isfinite(count) || count <= 0 || count > 1e15)
        return 0;
    return qint64(count);
}

bool RenderSource::readVideoPacket(AVPacket* packet)
{
    for (;;) {
        const int result = av_read_frame(m_context.get(), packet);
        if (result == AVERROR_EOF)
            return false;
        if (result < 0) {
            const QString text = FfmpegFile::errorText(result);
            throw RenderFailure::failed(text.isEmpty() ? QStringLiteral("read") : text);
        }
        if (packet->stream_index == m_video->index)
            return true;
        // A packet of another stream must release its data before av_read_frame() fills the same
        // packet again.
        av_packet_unref(packet);
    }
}
