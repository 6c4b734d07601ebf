#include "platform/media/FrameGrabber.h"

#include "platform/media/FfmpegFile.h"
#include "platform/media/VideoOrientation.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <optional>

extern "C" {
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

using namespace FfmpegFile;

namespace {

// One decoding thread: a still is one frame, and every further thread holds frames of its own (a
// freeze grabs while the paused player still holds its decoder).
constexpr int decoderThreads = 1;

struct SwsContextFreer
{
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};

// The coded size stretched by the sample aspect ratio, before any rotation.
QSize storedDisplaySize(const AVCodecParameters& parameters)
{
    const AVRational aspect = parameters.sample_aspect_ratio;
    if (aspect.num > 0 && aspect.den > 0 && aspect.num != aspect.den)
        return QSize(int(std::lround(parameters.width * av_q2d(aspect))), parameters.height);
    return QSize(parameters.width, parameters.height);
}

// Decodes from the key frame before `target` (stream time) and keeps the frame that answers the request.
class FrameSearch
{
public:
    FrameSearch(AVFormatContext& format, AVStream& stream, AVCodecContext& decoder, FrameGrabber::Tolerance tolerance)
        : m_format(format)
        , m_stream(stream)
        , m_decoder(decoder)
        , m_tolerance(tolerance)
    {
    }

    Frame find(int64_t target)
    {
        m_target = target;
        if (av_seek_frame(&m_format, m_stream.index, target, AVSEEK_FLAG_BACKWARD) < 0)
            av_seek_frame(&m_format, m_stream.index, 0, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
        Packet packet(av_packet_alloc());
        Frame frame(av_frame_alloc());
        if (!packet || !frame)
            return nullptr;
        while (!m_done && av_read_frame(&m_format, packet.get()) >= 0) {
            if (packet->stream_index == m_stream.index && avcodec_send_packet(&m_decoder, packet.get()) >= 0)
                receiveFrames(frame.get());
            av_packet_unref(packet.get());
        }
        if (!m_done && avcodec_send_packet(&m_decoder, nullptr) >= 0)
            receiveFrames(frame.get());
        return finish();
    }

private:
    void receiveFrames(AVFrame* frame)
    {
        while (!m_done && avcodec_receive_frame(&m_decoder, frame) >= 0) {
            consider(frame);
            av_frame_unref(frame);
        }
    }

    void consider(AVFrame* frame)
    {
        const int64_t pts = frame->best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE)
            return;
        if (pts <= m_target) {
            keep(m_atOrBefore, frame);
            return;
        }
        // The first frame after the target ends the search.
        if (m_tolerance == FrameGrabber::Tolerance::nearest)
            keep(m_after, frame);
        m_done = true;
    }

    static void keep(Frame& slot, AVFrame* frame)
    {
        if (!slot)
            slot.reset(av_frame_alloc());
        av_frame_unref(slot.get());
        if (av_frame_ref(slot.get(), frame) < 0)
            slot.reset();
    }

    Frame finish()
    {
        if (m_tolerance == FrameGrabber::Tolerance::exact) {
            // The video ended before the target: no frame is on screen then.
            if (!m_done && m_atOrBefore && m_target >= m_atOrBefore->best_effort_timestamp + frameDuration(*m_atOrBefore))
                return nullptr;
            return std::move(m_atOrBefore);
        }
        if (!m_atOrBefore)
            return std::move(m_after);
        if (!m_after)
            return std::move(m_atOrBefore);
        const bool afterIsNearer = m_after->best_effort_timestamp - m_target < m_target - m_atOrBefore->best_effort_timestamp;
        return std::move(afterIsNearer ? m_after : m_atOrBefore);
    }

    int64_t frameDuration(const AVFrame& frame) const
    {
        if (frame.pkt_duration > 0)
            return frame.pkt_duration;
        const AVRational rate = m_stream.avg_frame_rate;
        if (rate.num > 0 && rate.den > 0)
            return std::max<int64_t>(1, av_rescale_q(1, av_inv_q(rate), m_stream.time_base));
        return 1;
    }

    AVFormatContext& m_format;
    AVStream& m_stream;
    AVCodecContext& m_decoder;
    FrameGrabber::Tolerance m_tolerance;
    int64_t m_target = 0;
    bool m_done = false;
    Frame m_atOrBefore;
    Frame m_after;
};

// Scales the decoded frame straight to `size` (before rotation), opaque.
QImage toImage(const AVFrame& frame, const QSize& size)
{
    std::unique_ptr<SwsContext, SwsContextFreer> scaler(
        sws_getContext(frame.width, frame.height, AVPixelFormat(frame.format), size.width(), size.height(),
                       AV_PIX_FMT_RGB32, SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr));
    if (!scaler)
        return {};
    // Untagged video: BT.709 from 720 lines up, else BT.601, as players assume.
    int colorspace = frame.colorspace;
    if (colorspace == AVCOL_SPC_UNSPECIFIED || colorspace == AVCOL_SPC_RGB)
        colorspace = frame.height >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601;
    const int fullRange = frame.color_range == AVCOL_RANGE_JPEG ? 1 : 0;
    sws_setColorspaceDetails(scaler.get(), sws_getCoefficients(colorspace), fullRange,
                             sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);

    // FFmpeg's native-endian RGB32 is QImage's RGB32 layout: scaled straight into it, no second copy.
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    const int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    if (sws_scale(scaler.get(), frame.data, frame.linesize, 0, frame.height, planes, strides) <= 0)
        return {};
    return image;
}

} // namespace

QSize FrameGrabber::fittedSize(const QSize& displaySize, const QSize& maximumSize)
{
    if (displaySize.isEmpty())
        return {};
    QSize size = displaySize;
    if (!maximumSize.isEmpty() && (size.width() > maximumSize.width() || size.height() > maximumSize.height()))
        size = displaySize.scaled(maximumSize, Qt::KeepAspectRatio);
    return size.expandedTo(QSize(1, 1));
}

QImage FrameGrabber::grab(const Request& request)
{
    if (!std::isfinite(request.seconds) || request.seconds < 0)
        return {};
    Frame frame;
    VideoOrientation orientation;
    QSize stored;
    {
        // The file and the decoder, with every other frame it holds, go before the picture is made.
        const FormatContext format = openLocalFile(request.filePath);
        if (!format || avformat_find_stream_info(format.get(), nullptr) < 0)
            return {};
        AVStream* stream = firstVideoStream(*format);
        if (!stream)
            return {};
        const CodecContext decoder = openDecoder(*stream->codecpar, decoderThreads);
        if (!decoder)
            return {};
        const int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
        const int64_t target =
            start + av_rescale_q(std::llround(request.seconds * AV_TIME_BASE), AV_TIME_BASE_Q, stream->time_base);
        frame = FrameSearch(*format, *stream, *decoder, request.tolerance).find(target);
        if (!frame)
            return {};
        orientation = VideoOrientation::of(*stream);
        stored = storedDisplaySize(*stream->codecpar);
    }
    const QSize uprightSize = orientation.swapsSides() ? stored.transposed() : stored;
    const QSize fitted = fittedSize(uprightSize, request.maximumSize);
    if (fitted.isEmpty())
        return {};
    const QImage image = toImage(*frame, orientation.swapsSides() ? fitted.transposed() : fitted);
    return image.isNull() ? QImage() : orientation.applied(image);
}

QCoro::Task<QImage> FrameGrabber::grabAsync(Request request)
{
    // A function and its argument rather than a capturing lambda: GCC 12 destroys a lambda temporary
    // inside a co_await expression twice.
    QImage image = co_await QtConcurrent::run(&FrameGrabber::grab, request);
    co_return image;
}
