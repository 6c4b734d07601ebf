/*
 * Opens a local video through FFmpeg, picks its first video stream and turns that stream's fields
 * into plain values. The two synchronous readers share the opening and first-frame helpers, and
 * each stops early with default values when a step fails. Their async forms run the same functions
 * on a thread pool.
 */
#include "platform/media/MediaInspector.h"

#include "platform/media/FfmpegFile.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

using namespace FfmpegFile;

namespace {

std::optional<double> nominalFrameRate(const AVStream& stream)
{
    // The average rate wins and r_frame_rate is the fallback; requiring both parts positive skips
    // an unset 0/0. For example, 30000/1001 gives about 29.97.
    for (const AVRational rate : {stream.avg_frame_rate, stream.r_frame_rate}) {
        if (rate.num > 0 && rate.den > 0)
            return av_q2d(rate);
    }
    return std::nullopt;
}

std::optional<double> durationSeconds(const AVFormatContext& context, const AVStream& stream)
{
    // The container counts in AV_TIME_BASE units, the stream in its own time base: 900000 ticks of
    // 1/90000 make 10 seconds.
    if (context.duration != AV_NOPTS_VALUE && context.duration > 0)
        return double(context.duration) / AV_TIME_BASE;
    if (stream.duration != AV_NOPTS_VALUE && stream.duration > 0)
        return double(stream.duration) * av_q2d(stream.time_base);
    return std::nullopt;
}

} // namespace

MediaInspector::MediaInfo MediaInspector::inspect(const QString& filePath, Depth depth)
{
    MediaInfo info;
    // Declared before the context that is given its address, so it is destroyed after it.
    const TimeLimit limit(firstFrameTimeLimit);
    const bool decodes = depth == Depth::firstFrame;
    const FormatContext context = openLocalFile(filePath, nullptr, decodes ? &limit : nullptr);
    if (!context || avformat_find_stream_info(context.get(), nullptr) < 0)
        return info;
    // Stays true for a file without video, whose remaining fields keep their defaults.
    info.readable = true;
    const AVStream* stream = firstVideoStream(*context);
    if (!stream)
        return info;

    info.nominalFrameRate = nominalFrameRate(*stream);
    info.durationSeconds = durationSeconds(*context, *stream);
    info.pixelSize = QSize(stream->codecpar->width, stream->codecpar->height);
    info.codecName = QString::fromLatin1(avcodec_get_name(stream->codecpar->codec_id));
    info.codecTag = fourCC(stream->codecpar->codec_tag);
    info.playable = decodes ? decodesFirstFrame(*context, *stream, limit) : openDecoder(*stream->codecpar) != nullptr;
    return info;
}

QCoro::Task<MediaInspector::MediaInfo> MediaInspector::inspectAsync(QString filePath, Depth depth)
{
    co_return co_await QtConcurrent::run(&MediaInspector::inspect, filePath, depth);
}

MediaInspector::PlaybackStart MediaInspector::playbackStart(const QString& filePath)
{
    const TimeLimit limit(firstFrameTimeLimit);
    const FormatContext context = openLocalFile(filePath, nullptr, &limit);
    const AVStream* stream = context ? firstVideoStream(*context) : nullptr;
    if (!stream)
        return {};
    return {decodesFirstFrame(*context, *stream, limit), VideoOrientation::of(*stream)};
}

QCoro::Task<MediaInspector::PlaybackStart> MediaInspector::playbackStartAsync(QString filePath)
{
    co_return co_await QtConcurrent::run(&MediaInspector::playbackStart, filePath);
}

QString MediaInspector::fourCC(quint32 tag)
{
    QString text;
    // The lowest byte is the first character: 0x31637661 reads "avc1".
    for (int shift = 0; shift < 32; shift += 8) {
        const char c = char((tag >> shift) & 0xFF);
        // One unprintable byte discards the whole text; with signed char, bytes from 0x80 are
        // negative and fail the first test.
        if (c < 0x20 || c > 0x7E)
            return {};
        text.append(QLatin1Char(c));
    }
    return text;
}
