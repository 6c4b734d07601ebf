/*
 * Re-encodes a video with a colour look applied and its playback speed changed, writing a
 * video-only MP4. grade() moves the work to a render thread, where gradeNow() checks the speed and
 * builds a GradeJob. The job's constructor sets up decoder, filters and encoder in that order, as
 * each reads the settings of the one before. run() then pulls packets through decode(),
 * filterAndEncode(), drainFilters(), encode() and drainEncoder(), each stage emptying the next
 * before it takes more. Speed is changed purely by scaling time stamps, so no frame is added or
 * removed for it.
 */
#include "editor/ColorGrader.h"

#include "editor/LookLUT.h"
#include "editor/Mp4Output.h"
#include "editor/RenderProgress.h"
#include "editor/RenderSource.h"
#include "editor/RenderThreads.h"
#include "editor/RenderTimeScale.h"
#include "platform/core/Log.h"
#include "platform/media/VideoOrientation.h"

#include <QTemporaryDir>

#include <unordered_map>
#include <utility>
#include <vector>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace {

using Options = std::initializer_list<std::pair<const char*, QByteArray>>;

// The YCbCr matrix of the source as the scale filter names it. Untagged video is read as HD
// video usually is: BT.709 from 720 lines, BT.601 below.
const char* matrixName(const AVCodecParameters& parameters)
{
    switch (parameters.color_space) {
    case AVCOL_SPC_BT709: return "bt709";
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M: return "bt601";
    case AVCOL_SPC_SMPTE240M: return "smpte240m";
    case AVCOL_SPC_FCC: return "fcc";
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL: return "bt2020";
    default: return parameters.height >= 720 ? "bt709" : "bt601";
    }
}

bool isFullRange(const AVCodecParameters& parameters)
{
    // The YUVJ formats mean full range by themselves, whatever the range tag says; for other
    // formats the tag decides, and an untagged source counts as limited.
    switch (parameters.format) {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_YUVJ440P:
    case AV_PIX_FMT_YUVJ411P: return true;
    default: return parameters.color_range == AVCOL_RANGE_JPEG;
    }
}

// Colour tags are carried over only when the source names all three.
bool hasColorTags(const AVCodecParameters& parameters)
{
    return parameters.color_primaries != AVCOL_PRI_UNSPECIFIED && parameters.color_trc != AVCOL_TRC_UNSPECIFIED
        && parameters.color_space != AVCOL_SPC_UNSPECIFIED;
}

QByteArray rational(AVRational value)
{
    return QByteArray::number(value.num) + '/' + QByteArray::number(value.den);
}

// Options travel in a dictionary rather than as filter text, so a file path containing a colon or
// comma needs no escaping. The graph owns the new filter, so throwing here leaks nothing.
AVFilterContext* addFilter(AVFilterGraph* graph, const char* name, Options options)
{
    const AVFilter* filter = avfilter_get_by_name(name);
    AVFilterContext* context = filter ? avfilter_graph_alloc_filter(graph, filter, nullptr) : nullptr;
    if (!context)
        throw RenderFailure::cannotConfigure();
    AVDictionary* dictionary = nullptr;
    for (const auto& [key, value] : options)
        av_dict_set(&dictionary, key, value.constData(), 0);
    const int error = avfilter_init_dict(context, &dictionary);
    // Entries the filter did not recognise remain in the dictionary, so it is freed before the
    // error check, on both outcomes.
    av_dict_free(&dictionary);
    if (error < 0)
        throw RenderFailure::cannotConfigure();
    return context;
}

// The filters, as a chain of FFmpeg's text ("transpose=clock,…"), each made with its arguments.
std::vector<AVFilterContext*> addFilterChain(AVFilterGraph* graph, const QByteArray& chain)
{
    std::vector<AVFilterContext*> filters;
    // "transpose=clock" splits into the name "transpose" and the argument "clock"; a step without
    // "=" gets no arguments. Empty text yields one empty step, which is skipped, so the result is
    // an empty list. The filters are not linked here; the caller does that. As commas separate
    // steps, an argument cannot contain one.
    for (const QByteArray& step : chain.split(',')) {
        if (step.isEmpty())
            continue;
        const qsizetype equals = step.indexOf('=');
        const QByteArray name = equals < 0 ? step : step.left(equals);
        const QByteArray arguments = equals < 0 ? QByteArray() : step.mid(equals + 1);
        const AVFilter* filter = avfilter_get_by_name(name.constData());
        AVFilterContext* context = filter ? avfilter_graph_alloc_filter(graph, filter, nullptr) : nullptr;
        if (!context || avfilter_init_str(context, arguments.isEmpty() ? nullptr : arguments.constData()) < 0)
            throw RenderFailure::cannotConfigure();
        filters.push_back(context);
    }
    return filters;
}

// One export: decoder → colour table → HEVC Main10 encoder → MP4, all on the calling thread.
class GradeJob
{
public:
    GradeJob(const QString& sourcePath, const ColorLook& look, double strength, std::int32_t den,
             const QString& destination, const ColorGrader::Progress& progress);
    void run();

private:
    void openDecoder();
    void buildFilters(const QString& cubePath);
    void openEncoder();
    void openOutput();
    void decode(const AVPacket* packet);
    void filterAndEncode(AVFrame* frame);
    void drainFilters();
    void encode(AVFrame* frame);
    void drainEncoder();
    void keepDecodeTimeUsable(AVPacket* packet);

    // m_parameters refers into the stream owned by m_source, and the time scale and progress read
    // it too, so m_source must stay declared first.
    RenderSource m_source;
    const AVCodecParameters& m_parameters;
    std::int32_t m_den;
    RenderTimeScale::Scaled m_timeScale;
    RenderProgress m_progress;
    QString m_destination;
    // Holds the look table as a file, because the lut3d filter loads it from a path; the folder
    // goes away with the job.
    QTemporaryDir m_workFolder;

    FfmpegFile::CodecContext m_decoder;
    FfmpegFile::FilterGraph m_graph;
    AVFilterContext* m_graphInput = nullptr;
    AVFilterContext* m_graphOutput = nullptr;
    FfmpegFile::CodecContext m_encoder;
    std::unique_ptr<Mp4Output> m_output;
    AVStream* m_stream = nullptr;

    FfmpegFile::Frame m_frame{av_frame_alloc()};
    FfmpegFile::Frame m_filtered{av_frame_alloc()};
    FfmpegFile::Packet m_packet{av_packet_alloc()};
    FfmpegFile::Packet m_encoded{av_packet_alloc()};
    // Frame durations by encoder time stamp: the encoder does not carry them to its packets.
    std::unordered_map<std::int64_t, std::int64_t> m_durations;
    // The time stamp given to a decoded frame that carries none, in source time base units.
    std::int64_t m_nextPts = 0;
    // The decode time of the last packet, in encoder time base units; AV_NOPTS_VALUE until the
    // first packet has passed.
    std::int64_t m_lastDts = AV_NOPTS_VALUE;
    qint64 m_dropped = 0;
};

GradeJob::GradeJob(const QString& sourcePath, const ColorLook& look, double strength, std::int32_t den,
                   const QString& destination, const ColorGrader::Progress& progress)
    : m_source(sourcePath)
    , m_parameters(*m_source.video()->codecpar)
    , m_den(den)
    , m_timeScale(RenderTimeScale::scale(m_source.video()->time_base, den))
    , m_progress(m_source.expectedFrameCount(), progress)
    , m_destination(destination)
{
    // The table has to be on disk before buildFilters() runs, since the filter is initialised with
    // its path.
    const QString cubePath = m_workFolder.filePath(QStringLiteral("look.cube"));
    if (!m_workFolder.isValid() || !LookLUT::filter(look, strength).writeCube(cubePath))
        throw RenderFailure::cannotConfigure();
    openDecoder();
    buildFilters(cubePath);
    openEncoder();
}

void GradeJob::openDecoder()
{
    const AVCodec* codec = avcodec_find_decoder(m_parameters.codec_id);
    m_decoder.reset(codec ? avcodec_alloc_context3(codec) : nullptr);
    if (!m_decoder || avcodec_parameters_to_context(m_decoder.get(), &m_parameters) < 0)
        throw RenderFailure::cannotConfigure();
    // Lets the decoder interpret packet times, on which its best-effort time stamps rest.
    m_decoder->pkt_timebase = m_source.video()->time_base;
    // Zero lets libavcodec choose the number of threads.
    m_decoder->thread_count = 0;
    // The graph's input is declared with the decoder's pixel format before any frame is decoded,
    // so an unknown format has to fail here.
    if (avcodec_open2(m_decoder.get(), codec, nullptr) < 0 || m_decoder->pix_fmt == AV_PIX_FMT_NONE)
        throw RenderFailure::cannotConfigure();
}

// YCbCr → 16-bit planar RGB at full range → turned upright as the display matrix says (the export
// carries no matrix) → the look's table → the same matrix at 10 bits in limited (video) range.
// Turned in planar RGB, where every plane has the full size: 4:2:2 chroma cannot be transposed.
void GradeJob::buildFilters(const QString& cubePath)
{
    m_graph.reset(avfilter_graph_alloc());
    if (!m_graph)
        throw RenderFailure::cannotConfigure();
    AVFilterGraph* graph = m_graph.get();
    const QByteArray matrix(matrixName(m_parameters));
    // FFmpeg writes an unknown pixel shape with a numerator of 0; such video is treated as having
    // square pixels.
    const AVRational aspect = m_decoder->sample_aspect_ratio.num > 0 ? m_decoder->sample_aspect_ratio : AVRational{1, 1};

    m_graphInput = addFilter(graph, "buffer", {
        {"video_size", QByteArray::number(m_decoder->width) + 'x' + QByteArray::number(m_decoder->height)},
        {"pix_fmt", av_get_pix_fmt_name(m_decoder->pix_fmt)},
        {"time_base", rational(m_source.video()->time_base)},
        {"pixel_aspect", rational(aspect)},
    });
    std::vector<AVFilterContext*> chain = {
        m_graphInput,
        addFilter(graph, "scale", {{"in_color_matrix", matrix}, {"in_range", isFullRange(m_parameters) ? "full" : "limited"},
                                   {"out_range", "full"}}),
        addFilter(graph, "format", {{"pix_fmts", "gbrp16le"}}),
    };
    for (AVFilterContext* turn : addFilterChain(graph, VideoOrientation::of(*m_source.video()).filters()))
        chain.push_back(turn);
    chain.push_back(addFilter(graph, "lut3d", {{"file", cubePath.toUtf8()}}));
    chain.push_back(addFilter(graph, "scale", {{"out_color_matrix", matrix}, {"in_range", "full"}, {"out_range", "limited"}}));
    chain.push_back(addFilter(graph, "format", {{"pix_fmts", "yuv420p10le"}}));
    chain.push_back(addFilter(graph, "buffersink", {}));
    // Each filter's first output feeds the next one's first input. An upright source adds no
    // turning filters, and the format filter then links straight to the table.
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
        if (avfilter_link(chain[i], 0, chain[i + 1], 0) < 0)
            throw RenderFailure::cannotConfigure();
    }
    m_graphOutput = chain.back();
    // Configuring settles the sizes and formats along the chain, which openEncoder() reads from
    // the sink.
    if (avfilter_graph_config(graph, nullptr) < 0)
        throw RenderFailure::cannotConfigure();
}

void GradeJob::openEncoder()
{
    const AVCodec* codec = avcodec_find_encoder_by_name("libx265");
    m_encoder.reset(codec ? avcodec_alloc_context3(codec) : nullptr);
    if (!m_encoder)
        throw RenderFailure::cannotConfigure();
    AVCodecContext* encoder = m_encoder.get();
    // Size and format come from the sink rather than the decoder because turning can swap the
    // sides: 1920x1080 turned by a quarter leaves as 1080x1920.
    encoder->width = av_buffersink_get_w(m_graphOutput);
    encoder->height = av_buffersink_get_h(m_graphOutput);
    encoder->pix_fmt = AVPixelFormat(av_buffersink_get_format(m_graphOutput));
    encoder->sample_aspect_ratio = av_buffersink_get_sample_aspect_ratio(m_graphOutput);
    encoder->time_base = m_timeScale.timeBase;
    // The rate the output plays at; the encoder spreads the bit rate over it.
    const AVStream* input = m_source.video();
    AVRational rate = input->avg_frame_rate.num > 0 ? input->avg_frame_rate : input->r_frame_rate;
    if (rate.num <= 0 || rate.den <= 0)
        rate = AVRational{25, 1};
    // The frame count stays the same, so the rate scales with the speed: 30 frames per second with
    // a den of 500 gives 30 × 500 / 1000 = 15.
    encoder->framerate = av_mul_q(rate, AVRational{m_den, 1000});
    encoder->bit_rate = ColorGrader::bitRate(QSize(encoder->width, encoder->height), float(m_parameters.bit_rate));
    // 0 lets x265 use its frame threads; libavcodec's default of 1 would hold it to one of three.
    encoder->thread_count = 0;
    // Must agree with the limited range the last scale filter produces, or players would show
    // wrong contrast.
    encoder->color_range = AVCOL_RANGE_MPEG;
    if (hasColorTags(m_parameters)) {
        encoder->color_primaries = m_parameters.color_primaries;
        encoder->color_trc = m_parameters.color_trc;
        encoder->colorspace = m_parameters.color_space;
    }
    // MP4 keeps the codec's parameter sets in the file header, so the encoder must supply them as
    // extra data instead of only in the stream.
    encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(encoder->priv_data, "profile", "main10", 0);
    av_opt_set(encoder->priv_data, "x265-params", "log-level=error", 0);
    if (avcodec_open2(encoder, codec, nullptr) < 0)
        throw RenderFailure::cannotConfigure();
}

void GradeJob::openOutput()
{
    m_output = std::make_unique<Mp4Output>(m_destination);
    m_stream = m_output->addStream();
    if (avcodec_parameters_from_context(m_stream->codecpar, m_encoder.get()) < 0)
        throw RenderFailure::cannotConfigure();
    // Apple's players expect HEVC in MP4 under this tag; the other common one, "hev1", is often
    // refused there.
    m_stream->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');
    // This is a proposal: the muxer may choose another time base when it starts, which is why
    // drainEncoder() rescales each packet to the stream's.
    m_stream->time_base = m_encoder->time_base;
    m_output->start("+faststart");
}

void GradeJob::run()
{
    // The output is opened only now, after the constructor has set up every stage, because the
    // stream copies its parameters from the opened encoder.
    openOutput();
    while (m_source.readVideoPacket(m_packet.get())) {
        RenderThreads::throwIfStopRequested();
        decode(m_packet.get());
        av_packet_unref(m_packet.get());
    }
    // Null marks the end of input for each stage. The order matters: the decoder's held frames
    // must reach the filters before those are closed, and the filters' last frames must reach the
    // encoder before it is flushed.
    decode(nullptr);
    filterAndEncode(nullptr);
    encode(nullptr);

    if (m_dropped > 0)
        Log::info(lcEditor, "ColorGrader", QStringLiteral("dropped %1 frames that could not be decoded or converted").arg(m_dropped));
    // An export in which every frame was dropped is reported as a failure instead of being
    // finished as an empty video.
    if (m_progress.written() == 0)
        throw RenderFailure::failed(QStringLiteral("no frames"));
    m_output->finish();
    // A stop during the file's last pass still leaves nothing.
    RenderThreads::throwIfStopRequested();
}

// A packet the decoder refuses, or a frame it cannot make, is dropped; the export goes on.
void GradeJob::decode(const AVPacket* packet)
{
    if (avcodec_send_packet(m_decoder.get(), packet) < 0) {
        ++m_dropped;
        return;
    }
    // One packet may yield no frame or several, so the decoder is emptied until it asks for more
    // input or reports its end.
    for (;;) {
        const int result = avcodec_receive_frame(m_decoder.get(), m_frame.get());
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return;
        if (result < 0) {
            ++m_dropped;
            return;
        }
        filterAndEncode(m_frame.get());
        av_frame_unref(m_frame.get());
    }
}

void GradeJob::filterAndEncode(AVFrame* frame)
{
    if (frame) {
        // A frame without a time stamp continues from the one before: after a frame at 1000
        // lasting 512 it gets 1512. An unknown duration of 0 still advances by 1, so that time
        // stamps do not repeat.
        frame->pts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : m_nextPts;
        const std::int64_t duration = frame->pkt_duration;
        m_nextPts = frame->pts + std::max<std::int64_t>(duration, 1);
        // The key is scaled exactly as drainFilters() scales the time stamp, so the encoder's
        // packet can be matched to it later.
        m_durations[frame->pts * m_timeScale.multiplier] = duration * m_timeScale.multiplier;
    }
    // The flag leaves the caller's reference intact; decode() releases the frame itself. A null
    // frame closes the graph's input.
    if (av_buffersrc_add_frame_flags(m_graphInput, frame, AV_BUFFERSRC_FLAG_KEEP_REF) < 0) {
        ++m_dropped;
        return;
    }
    drainFilters();
}

void GradeJob::drainFilters()
{
    while (av_buffersink_get_frame(m_graphOutput, m_filtered.get()) >= 0) {
        RenderThreads::throwIfStopRequested();
        m_filtered->pts *= m_timeScale.multiplier;
        // The source's picture type is cleared, otherwise the encoder would take it as a request
        // instead of choosing its own key frames.
        m_filtered->pict_type = AV_PICTURE_TYPE_NONE;
        encode(m_filtered.get());
        av_frame_unref(m_filtered.get());
    }
}

void GradeJob::encode(AVFrame* frame)
{
    // Unlike a frame that cannot be decoded, an encoder error ends the export.
    const int result = avcodec_send_frame(m_encoder.get(), frame);
    if (result < 0)
        throw RenderFailure::failed(FfmpegFile::errorText(result));
    // Counts frames the encoder has accepted, not packets written; the encoder may hold several
    // back. The flushing null is not counted.
    if (frame)
        m_progress.frameWritten();
    drainEncoder();
}

void GradeJob::drainEncoder()
{
    for (;;) {
        const int result = avcodec_receive_packet(m_encoder.get(), m_encoded.get());
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return;
        if (result < 0)
            throw RenderFailure::failed(FfmpegFile::errorText(result));
        // Packets come out in decode order, so durations are looked up by presentation time rather
        // than taken in sequence. Used entries are erased, which keeps the map about as small as
        // the encoder's delay.
        if (const auto known = m_durations.find(m_encoded->pts); known != m_durations.end()) {
            if (m_encoded->duration <= 0)
                m_encoded->duration = known->second;
            m_durations.erase(known);
        }
        // This runs after the duration is filled in, which its limit depends on, and before
        // rescaling, as it compares times in encoder units.
        keepDecodeTimeUsable(m_encoded.get());
        m_encoded->stream_index = m_stream->index;
        av_packet_rescale_ts(m_encoded.get(), m_encoder->time_base, m_stream->time_base);
        m_output->write(m_encoded.get());
    }
}

// x265 derives its first decode times from the gaps between the first presentation times; with
// fewer frames than its reorder delay (a one-frame clip) they are undefined. A decode time after
// the presentation time, far before it, or not after the previous one is replaced.
void GradeJob::keepDecodeTimeUsable(AVPacket* packet)
{
    constexpr int reorderLimit = 32;
    const std::int64_t pts = packet->pts;
    const std::int64_t dts = packet->dts;
    if (pts == AV_NOPTS_VALUE)
        return;
    // The first packet has no predecessor, so it is checked against a window instead: with a
    // duration of 512 and a presentation time of 0, decode times from -16384 to 0 pass. Later
    // packets must come after the previous one.
    const bool usable = m_lastDts == AV_NOPTS_VALUE
        ? dts != AV_NOPTS_VALUE && dts <= pts && dts >= pts - reorderLimit * std::max<std::int64_t>(packet->duration, 1)
        : dts != AV_NOPTS_VALUE && dts <= pts && dts > m_lastDts;
    // A first packet takes its presentation time. Later ones take the next free tick: with the
    // previous decode time at 2000 and a presentation time of 5000, the result is 2001.
    if (!usable)
        packet->dts = m_lastDts == AV_NOPTS_VALUE ? pts : std::min(pts, m_lastDts + 1);
    m_lastDts = packet->dts;
}

void gradeNow(const QString& source, const ColorLook& look, double strength, double speed, const QString& destination,
              const ColorGrader::Progress& progress)
{
    // A speed without a usable den fails before the existing destination is removed, so that file
    // stays.
    const auto den = RenderTimeScale::den(speed);
    if (!den)
        throw RenderFailure::failed(QStringLiteral("speed"));
    Mp4Output::removeExisting(destination);
    GradeJob(source, look, strength, *den, destination, progress).run();
}

} // namespace

namespace ColorGrader {

QCoro::Task<void> grade(QString source, ColorLook look, double strength, double speed, QString destination, Progress progress)
{
    // The job copies all it needs, since it runs on another thread and the captured values must
    // outlast this call's arguments.
    std::function<void()> job = [=] {
        try {
            gradeNow(source, look, strength, speed, destination, progress);
        } catch (const RenderFailure& failure) {
            // Stopped at quit, the caller may never resume to clear what was written.
            if (failure.kind == RenderError::Kind::stopped)
                Mp4Output::removeExisting(destination);
            // Only RenderFailure is translated for the caller; other exceptions leave the job as
            // they are.
            throw GradeError(failure.kind, failure.detail);
        }
    };
    // The task is made in a statement of its own: GCC 12 destroys temporaries of a co_await
    // expression twice, which would release the captured strings twice.
    QCoro::Task<void> render = RenderThreads::shared().run(QStringLiteral("com.vxj.zizivezizodov.colorgrader"), std::move(job));
    co_await std::move(render);
}

// The larger of two estimates, so detail survives the second encoding. At 1920x1080 the size gives
// 9,953,280 bits per second; a source of 6,000,000 gives 7,500,000 and the size wins, while
// 12,000,000 gives 15,000,000 and the source wins. An unknown source rate of 0 leaves the size to
// decide.
qint64 bitRate(QSize size, float sourceRate)
{
    const auto fromSize = qint64(double(size.width()) * size.height() * 4.8);
    const auto fromSource = qint64(double(sourceRate) * 1.25);
    return std::max(fromSize, fromSource);
}

} // namespace ColorGrader
