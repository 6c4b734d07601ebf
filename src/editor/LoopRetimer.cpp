#include "editor/LoopRetimer.h"

#include "editor/Mp4Output.h"
#include "editor/RenderProgress.h"
#include "editor/RenderSource.h"
#include "editor/RenderThreads.h"
#include "editor/RenderTimeScale.h"
#include "platform/core/Log.h"

#include <cstring>

namespace {

void scaleTimes(AVPacket* packet, std::int64_t multiplier)
{
    if (packet->pts != AV_NOPTS_VALUE)
        packet->pts *= multiplier;
    if (packet->dts != AV_NOPTS_VALUE)
        packet->dts *= multiplier;
    packet->duration *= multiplier;
}

// The copied packets keep their orientation: the output carries the source's display matrix.
void copyDisplayMatrix(const AVStream& input, AVStream& output)
{
    size_t size = 0;
    const uint8_t* matrix = av_stream_get_side_data(&input, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!matrix || size == 0)
        return;
    uint8_t* copy = av_stream_new_side_data(&output, AV_PKT_DATA_DISPLAYMATRIX, size);
    if (!copy)
        throw RenderFailure::cannotConfigure();
    std::memcpy(copy, matrix, size);
}

// Keeps the source's codec tag when MP4 knows it for this codec (hvc1 stays hvc1), else lets the
// muxer choose.
unsigned int mp4CodecTag(const AVFormatContext& output, const AVCodecParameters& source)
{
    const AVCodecTag* const* tags = output.oformat->codec_tag;
    if (source.codec_tag && tags && av_codec_get_id(tags, source.codec_tag) == source.codec_id)
        return source.codec_tag;
    return 0;
}

void retimeNow(const QString& sourcePath, double speed, const QString& destination, const LoopRetimer::Progress& progress)
{
    const auto den = RenderTimeScale::den(speed);
    if (!den)
        throw RenderFailure::failed(QStringLiteral("speed"));
    Mp4Output::removeExisting(destination);

    RenderSource source(sourcePath);
    const AVStream* input = source.video();
    RenderProgress counter(source.expectedFrameCount(), progress);
    const RenderTimeScale::Scaled timeScale = RenderTimeScale::scale(input->time_base, *den);

    Mp4Output output(destination);
    AVStream* stream = output.addStream();
    if (avcodec_parameters_copy(stream->codecpar, input->codecpar) < 0)
        throw RenderFailure::cannotConfigure();
    stream->codecpar->codec_tag = mp4CodecTag(*output.context(), *input->codecpar);
    stream->time_base = timeScale.timeBase;
    copyDisplayMatrix(*input, *stream);
    output.start();

    FfmpegFile::Packet packet(av_packet_alloc());
    while (source.readVideoPacket(packet.get())) {
        RenderThreads::throwIfStopRequested();
        scaleTimes(packet.get(), timeScale.multiplier);
        packet->stream_index = stream->index;
        packet->pos = -1;
        av_packet_rescale_ts(packet.get(), timeScale.timeBase, stream->time_base);
        output.write(packet.get());
        counter.frameWritten();
    }
    if (counter.written() == 0)
        throw RenderFailure::failed(QStringLiteral("no frames"));
    output.finish();
    RenderThreads::throwIfStopRequested();
}

} // namespace

namespace LoopRetimer {

QCoro::Task<void> retime(QString source, double speed, QString destination, Progress progress)
{
    std::function<void()> job = [=] {
        try {
            retimeNow(source, speed, destination, progress);
        } catch (const RenderFailure& failure) {
            // Stopped at quit, the caller may never resume to clear what was written.
            if (failure.kind == RenderError::Kind::stopped)
                Mp4Output::removeExisting(destination);
            throw RetimeError(failure.kind, failure.detail);
        }
    };
    // The task is made in a statement of its own: GCC 12 destroys temporaries of a co_await
    // expression twice, which would release the captured strings twice.
    QCoro::Task<void> render = RenderThreads::shared().run(QStringLiteral("com.vxj.zizivezizodov.retimer"), std::move(job));
    co_await std::move(render);
}

} // namespace LoopRetimer
