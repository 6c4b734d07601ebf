#include "platform/media/MpvDecode.h"

#include "platform/core/Log.h"
#include "platform/core/RegularFile.h"
#include "platform/media/ColorCubeFeed.h"
#include "platform/media/MediaInspector.h"
#include "platform/media/MpvCore.h"
#include "platform/media/OpenGLVideoItem.h"
#include "platform/media/SoftwareFrameRenderer.h"
#include "platform/media/SoftwareVideoItem.h"
#include "platform/net/HttpClient.h"

#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <mpv/client.h>

namespace {

enum ObservedProperty : uint64_t { TimePosition = 1 };
enum CommandReply : uint64_t { LoadFileReply = 2 };

// A remote preview is read from the one address that HttpClient resolved and allowed: the web
// only, no redirect followed (another server could lie anywhere), and nothing the file refers to
// (a playlist's segments, which may name any address) is opened at all.
const QString remoteStreamOptions = QStringLiteral("protocol_whitelist=[http,https,tcp,tls],max_redirects=0");
const QString remoteNestedOptions = QStringLiteral("protocol_whitelist=[none]");
// A local file is opened by mpv itself; whatever the file refers to may only be another file.
const QString localProtocols = QStringLiteral("protocol_whitelist=[file]");

std::vector<std::pair<const char*, QString>> mpvOptions(VideoRenderer renderer, bool remote, LoopPlayer::FitMode fit)
{
    const bool hardware = renderer == VideoRenderer::OpenGL;
    return {
        // Nothing of the user's own mpv set-up may change a wallpaper.
        {"config", QStringLiteral("no")},
        {"load-scripts", QStringLiteral("no")},
        // An address is played as a video or not at all: no downloader for web pages, no
        // references out of the file, no playlist entries beyond what mpv deems safe.
        {"ytdl", QStringLiteral("no")},
        {"access-references", QStringLiteral("no")},
        {"load-unsafe-playlists", QStringLiteral("no")},
        {"stream-lavf-o", remote ? remoteStreamOptions : localProtocols},
        {"demuxer-lavf-o", remote ? remoteNestedOptions : localProtocols},
        // https only to a server whose certificate the system trusts, as HttpClient does.
        {"tls-verify", QStringLiteral("yes")},
        // A remote preview reads ahead; a local file needs no cache. The demuxer still buffers
        // packets ahead of the decoder: for a short local loop a few megabytes are plenty (its
        // default is sized for the network, 150 MiB forward).
        {"cache", remote ? QStringLiteral("yes") : QStringLiteral("no")},
        {"demuxer-max-bytes", remote ? QStringLiteral("150MiB") : QStringLiteral("8MiB")},
        {"demuxer-max-back-bytes", remote ? QStringLiteral("50MiB") : QStringLiteral("0")},
        {"input-default-bindings", QStringLiteral("no")},
        {"osc", QStringLiteral("no")},
        {"vo", QStringLiteral("libmpv")},
        {"audio", QStringLiteral("no")},
        {"mute", QStringLiteral("yes")},
        {"sid", QStringLiteral("no")},
        {"stop-screensaver", QStringLiteral("no")},
        {"keep-open", QStringLiteral("yes")},
        // mpv never turns frames itself: its video output claims quarter turns that the software
        // renderer cannot draw (it aborts on them). The filters turn them upright instead, on every
        // render path alike, mirrored pictures too (see videoFilters()).
        {"video-rotate", QStringLiteral("no")},
        // Frames reach the render context at their display time, so rendering never has to wait
        // for it (a render call that waits can block the renderer's thread for good).
        {"video-timing-offset", QStringLiteral("0")},
        {"pause", QStringLiteral("yes")},
        // Seamless with frames handed over at their display time (above): the last frame stays a
        // few milliseconds longer, nothing black or repeated. An a-b loop over the whole file did
        // no better and needs the duration first.
        {"loop-file", QStringLiteral("inf")},
        // Fill the item and crop the overflow; the fit mode letterboxes instead.
        {"keepaspect", QStringLiteral("yes")},
        {"panscan", fit == LoopPlayer::FitMode::fill ? QStringLiteral("1.0") : QStringLiteral("0.0")},
        // Each decoding thread holds frames of its own: a few threads decode a wallpaper in time
        // and keep the frame pool small (the default is one per core, plus one).
        {"vd-lavc-threads", QStringLiteral("4")},
        {"hwdec", hardware ? QStringLiteral("auto-safe") : QStringLiteral("no")},
        // Without a hardware decoder the interop probe only costs time (it looks for CUDA and others).
        {"gpu-hwdec-interop", hardware ? QStringLiteral("auto") : QStringLiteral("no")},
        // The software renderer converts every frame on the CPU: swscale's fast path costs about a
        // third less than zimg's exact one at 1080p, trading some quality when it has to scale.
        {"sws-allow-zimg", hardware ? QStringLiteral("yes") : QStringLiteral("no")},
        {"sws-fast", hardware ? QStringLiteral("no") : QStringLiteral("yes")},
    };
}

// mpv's filter list for a local file: the filters that turn its frames upright, then the frame-rate
// cap's; empty for none.
QByteArray videoFilters(const VideoOrientation& orientation, bool capped)
{
    QByteArray chain = orientation.filters();
    // Dropping frames before they are rendered keeps the rendering work at 30 frames a second.
    if (capped)
        chain += chain.isEmpty() ? "fps=30" : ",fps=30";
    return chain.isEmpty() ? QByteArray() : "lavfi=[" + chain + "]";
}

// The playlist entry mpv made for a load; 0 when it refused the load.
qint64 loadedEntry(const mpv_event& reply)
{
    const auto* result = static_cast<const mpv_event_command*>(reply.data);
    if (reply.error < 0 || !result || result->result.format != MPV_FORMAT_NODE_MAP)
        return 0;
    const mpv_node_list* map = result->result.u.list;
    for (int i = 0; i < map->num; ++i) {
        if (qstrcmp(map->keys[i], "playlist_entry_id") == 0 && map->values[i].format == MPV_FORMAT_INT64)
            return map->values[i].u.int64;
    }
    return 0;
}

} // namespace

MpvDecode::MpvDecode(const QString& path, const QUrl& url, Origin origin, VideoRenderer renderer)
    : m_path(path)
    , m_url(url)
    , m_origin(origin)
    , m_renderer(renderer)
    , m_cubeFeed(std::make_shared<ColorCubeFeed>())
{
}

MpvDecode::~MpvDecode()
{
    if (m_core)
        m_core->setOwner(nullptr);
}

// Whether the source may be opened: an existing, non-empty regular file (mpv would wait for good
// on a FIFO, and hold up the quit with it). Which addresses a preview may play is the player's
// decision, before it starts a decode.
bool MpvDecode::checkSource()
{
    if (m_origin == Origin::previewRemote)
        return true;
    RegularFile::Status status = RegularFile::Status::failed;
    const RegularFile::Descriptor file = RegularFile::open(m_path, &status);
    if (!file.isOpen()) {
        fail(status == RegularFile::Status::notRegular ? QStringLiteral("not a regular file") : QStringLiteral("no such file"));
        return false;
    }
    if (file.size() == 0) {
        fail(QStringLiteral("the file is empty"));
        return false;
    }
    return true;
}

void MpvDecode::start(LoopPlayer::FitMode fit)
{
    if (!checkSource())
        return;
    QString error;
    m_core = MpvCore::create(mpvOptions(m_renderer, m_origin == Origin::previewRemote, fit), &error);
    if (!m_core) {
        fail(error);
        return;
    }
    m_core->setOwner(this);
    m_core->setEventHandler([this] { processEvents(); });
    m_core->setRenderContextHandler([this](quint64 context) { loadFile(context); });
    m_core->setRenderFailureHandler([this] { fail(QStringLiteral("no video output could be set up")); });
    mpv_observe_property(m_core->handle(), TimePosition, MpvName::timePos, MPV_FORMAT_DOUBLE);
    if (m_origin == Origin::previewRemote)
        resolveAddress();
    else
        readPlaybackStart();
}

// A local file is opened once FFmpeg decoded its first frame, and with the filters that turn its
// frames upright. A file that gives no frame (cut short, or its video damaged throughout) fails as
// one that cannot be opened: mpv would show nothing and say nothing.
QCoro::Task<void> MpvDecode::readPlaybackStart()
{
    const QPointer<MpvDecode> alive(this);
    // The task is made in a statement of its own: GCC 12 destroys temporaries of a co_await
    // expression twice.
    QCoro::Task<MediaInspector::PlaybackStart> reading = MediaInspector::playbackStartAsync(m_path);
    const MediaInspector::PlaybackStart start = co_await std::move(reading);
    if (!alive)
        co_return;
    if (!start.givesFrame) {
        fail(QStringLiteral("no video frame could be decoded"));
        co_return;
    }
    m_orientation = start.orientation;
    sourceReady();
}

void MpvDecode::sourceReady()
{
    m_sourceReady = true;
    if (const std::optional<quint64> context = std::exchange(m_contextAwaitingSource, std::nullopt))
        loadFile(*context);
}

// mpv follows no redirect of a remote preview: HttpClient follows them first, each held to its
// rule, and mpv reads from where they end.
QCoro::Task<void> MpvDecode::resolveAddress()
{
    const QPointer<MpvDecode> alive(this);
    const QUrl asked = m_url;
    std::optional<QUrl> address;
    QString refusal;
    try {
        address = co_await HttpClient::shared().finalAddress(asked);
    } catch (const NetworkError& error) {
        refusal = error.message();
    }
    if (!alive)
        co_return;
    if (!address) {
        fail(refusal);
        co_return;
    }
    m_remoteAddress = *address;
    sourceReady();
}

void MpvDecode::setWish(const void* player, const Wish& wish)
{
    const auto it = std::find_if(m_wishes.begin(), m_wishes.end(), [player](const auto& entry) { return entry.first == player; });
    if (it == m_wishes.end())
        m_wishes.append({player, wish});
    else
        it->second = wish;
    apply();
}

void MpvDecode::removeWish(const void* player)
{
    m_wishes.removeIf([player](const auto& entry) { return entry.first == player; });
    apply();
}

void MpvDecode::apply()
{
    if (!m_core)
        return;
    const auto any = [this](auto test) {
        return std::any_of(m_wishes.cbegin(), m_wishes.cend(), [&](const auto& entry) { return test(entry.second); });
    };
    const bool playing = any([](const Wish& wish) { return !wish.paused; });
    const bool looping = m_wishes.isEmpty() || any([](const Wish& wish) { return wish.looping; });
    const bool capped = !m_wishes.isEmpty() && !any([](const Wish& wish) { return !wish.capped; });
    m_playing = playing;
    holdItems();

    // Sent every time: mpv pauses by itself at the end of a pass that does not loop.
    int pauseFlag = playing ? 0 : 1;
    mpv_set_property_async(m_core->handle(), 0, MpvName::pause, MPV_FORMAT_FLAG, &pauseFlag);
    if (looping != m_loopingApplied) {
        m_loopingApplied = looping;
        const char* loop = looping ? "inf" : "no";
        mpv_set_property_async(m_core->handle(), 0, MpvName::loopFile, MPV_FORMAT_STRING, &loop);
    }
    m_capped = capped;
    applyFilters();
}

void MpvDecode::applyFilters()
{
    const QByteArray filters = videoFilters(m_orientation, m_capped);
    if (filters == m_filtersApplied)
        return;
    m_filtersApplied = filters;
    const char* value = m_filtersApplied.constData();
    mpv_set_property_async(m_core->handle(), 0, MpvName::videoFilters, MPV_FORMAT_STRING, &value);
}

void MpvDecode::holdItems()
{
    m_softwareItems.removeIf([](const auto& entry) { return entry.second.isNull(); });
    for (const auto& [player, item] : std::as_const(m_softwareItems)) {
        const auto wish = std::find_if(m_wishes.cbegin(), m_wishes.cend(), [player](const auto& entry) { return entry.first == player; });
        item->setHeld(m_playing && (wish == m_wishes.cend() || wish->second.paused));
    }
}

void MpvDecode::setFitMode(LoopPlayer::FitMode mode)
{
    if (!m_core)
        return;
    double panscan = mode == LoopPlayer::FitMode::fill ? 1.0 : 0.0;
    mpv_set_property_async(m_core->handle(), 0, MpvName::panscan, MPV_FORMAT_DOUBLE, &panscan);
}

void MpvDecode::setSpeed(double speed)
{
    m_speed = speed;
    if (!m_core)
        return;
    mpv_set_property_async(m_core->handle(), 0, MpvName::speed, MPV_FORMAT_DOUBLE, &speed);
}

void MpvDecode::setColorCubeSource(ColorCubeSource source)
{
    m_cubeFeed->setSource(std::move(source));
    colorCubeChanged();
}

void MpvDecode::colorCubeChanged()
{
    if (m_liveItem)
        m_liveItem->update();
    // A playing decode grades its next frame anyway; a paused one has no next frame.
    if (m_playing)
        return;
    if (const std::shared_ptr<SoftwareFrameRenderer> renderer = m_softwareRenderer.lock())
        renderer->redrawCurrentFrame();
}

QQuickItem* MpvDecode::createVideoItem(const void* player)
{
    if (m_renderer == VideoRenderer::Software) {
        // Every item of the decode shows the frames of one renderer, which lives while any item does.
        std::shared_ptr<SoftwareFrameRenderer> renderer = m_softwareRenderer.lock();
        if (!renderer) {
            renderer = std::make_shared<SoftwareFrameRenderer>(m_core, m_core ? m_core->claimRenderSlot() : 0, m_cubeFeed);
            m_softwareRenderer = renderer;
        }
        auto* item = new SoftwareVideoItem(renderer);
        m_softwareItems.append({player, item});
        holdItems();
        return item;
    }
    // The previous item gives up its render context on its next frame; the new one takes over then.
    const quint64 ticket = m_core ? m_core->claimRenderSlot() : 0;
    if (m_liveItem)
        m_liveItem->update();
    QQuickItem* item = new OpenGLVideoItem(m_core, ticket, m_cubeFeed);
    m_liveItem = item;
    return item;
}

void MpvDecode::loadFile(quint64 context)
{
    if (m_failed || !m_core)
        return;
    if (!m_sourceReady) {
        m_contextAwaitingSource = context;
        return;
    }
    const bool remote = m_origin == Origin::previewRemote;
    // mpv takes requests in the order they were sent: the file opens with its filters in place.
    applyFilters();
    if (!m_orientation.isUpright() && m_renderer == VideoRenderer::OpenGL) {
        // Frames in GPU memory cannot pass through the filters that turn them upright.
        const char* decoding = "no";
        mpv_set_property_async(m_core->handle(), 0, MpvName::hardwareDecoding, MPV_FORMAT_STRING, &decoding);
    }
    const QByteArray path = remote ? m_remoteAddress.toString(QUrl::FullyEncoded).toUtf8()
                                   : QFileInfo(m_path).absoluteFilePath().toUtf8();
    // A new render context after an earlier one: mpv dropped the video with the old context,
    // so open the file again where it was.
    const QByteArray start = QByteArrayLiteral("start=") + QByteArray::number(m_loaded ? m_time : 0.0, 'f', 3);
    const char* command[] = {MpvName::loadfile, path.constData(), "replace", start.constData(), nullptr};
    mpv_command_async(m_core->handle(), LoadFileReply, command);
    m_loads.loadSent(context);
    m_loaded = true;
}

void MpvDecode::processEvents()
{
    if (!m_core)
        return;
    m_core->eventsTaken();
    const QPointer<MpvDecode> alive(this);
    while (alive) {
        const mpv_event* event = mpv_wait_event(m_core->handle(), 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        handleEvent(*event);
    }
}

void MpvDecode::handleEvent(const mpv_event& event)
{
    switch (event.event_id) {
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto* property = static_cast<const mpv_event_property*>(event.data);
        if (event.reply_userdata == TimePosition && property->format == MPV_FORMAT_DOUBLE)
            m_time = *static_cast<const double*>(property->data);
        break;
    }
    case MPV_EVENT_PLAYBACK_RESTART:
        setReady(true);
        break;
    case MPV_EVENT_COMMAND_REPLY:
        if (event.reply_userdata == LoadFileReply)
            m_loads.loadAnswered(loadedEntry(event));
        break;
    case MPV_EVENT_END_FILE: {
        const auto* end = static_cast<const mpv_event_end_file*>(event.data);
        // Without a render context (between one video item and the next) mpv drops the video and
        // ends the file; the next item's context opens it again.
        if (end->reason == MPV_END_FILE_REASON_ERROR
            && m_loads.endIsFailure(end->playlist_entry_id, end->error, m_core->liveRenderContext()))
            fail(QString::fromUtf8(mpv_error_string(end->error)));
        break;
    }
    default:
        break;
    }
}

void MpvDecode::setReady(bool ready)
{
    if (m_ready == ready)
        return;
    m_ready = ready;
    emit readyForDisplayChanged();
}

void MpvDecode::fail(const QString& reason)
{
    if (m_failed)
        return;
    m_failed = true;
    // A remote address may carry a signed query: it stays out of the log.
    const QString shown = m_origin == Origin::previewRemote
        ? m_url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment)
        : m_path;
    const QString message = QStringLiteral("cannot play %1: %2").arg(shown, reason);
    Log::warning(lcMedia(), "LoopPlayer", message);
    emit failed(message);
}

#include "moc_MpvDecode.cpp"
