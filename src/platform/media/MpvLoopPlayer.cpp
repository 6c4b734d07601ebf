#include "platform/media/MpvLoopPlayer.h"

#include "platform/core/AppPaths.h"
#include "platform/core/Log.h"
#include "platform/media/ColorCubeFeed.h"
#include "platform/media/MpvCore.h"
#include "platform/media/OpenGLVideoItem.h"
#include "platform/media/SoftwareVideoItem.h"
#include "platform/net/HttpClient.h"

#include <QFileInfo>
#include <QTimer>
#include <mpv/client.h>

namespace {

enum ObservedProperty : uint64_t { TimePosition = 1 };

// The protocols libavformat may open for a remote preview, nested ones (a playlist's segments)
// included: never a local file or anything but the web.
const QString remoteProtocols = QStringLiteral("protocol_whitelist=[http,https,tcp,tls]");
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
        {"stream-lavf-o", remote ? remoteProtocols : localProtocols},
        {"demuxer-lavf-o", remote ? remoteProtocols : localProtocols},
        // A remote preview reads ahead; a local file needs no cache.
        {"cache", remote ? QStringLiteral("yes") : QStringLiteral("no")},
        {"input-default-bindings", QStringLiteral("no")},
        {"osc", QStringLiteral("no")},
        {"vo", QStringLiteral("libmpv")},
        {"audio", QStringLiteral("no")},
        {"mute", QStringLiteral("yes")},
        {"sid", QStringLiteral("no")},
        {"stop-screensaver", QStringLiteral("no")},
        {"keep-open", QStringLiteral("yes")},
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
        {"hwdec", hardware ? QStringLiteral("auto-safe") : QStringLiteral("no")},
        // Without a hardware decoder the interop probe only costs time (it looks for CUDA and others).
        {"gpu-hwdec-interop", hardware ? QStringLiteral("auto") : QStringLiteral("no")},
        // The software renderer converts every frame on the CPU: swscale's fast path costs about a
        // third less than zimg's exact one at 1080p, trading some quality when it has to scale.
        {"sws-allow-zimg", hardware ? QStringLiteral("yes") : QStringLiteral("no")},
        {"sws-fast", hardware ? QStringLiteral("no") : QStringLiteral("yes")},
    };
}

} // namespace

std::shared_ptr<LoopPlayer> MpvLoopPlayer::create(const QString& path)
{
    return create(path, VideoRendererChoice::current());
}

std::shared_ptr<LoopPlayer> MpvLoopPlayer::create(const QString& path, VideoRenderer renderer)
{
    std::shared_ptr<MpvLoopPlayer> player(
        new MpvLoopPlayer(path, QUrl::fromLocalFile(path), Origin::wallpaperFile, renderer));
    player->start();
    return player;
}

std::shared_ptr<LoopPlayer> MpvLoopPlayer::createForUrl(const QUrl& url)
{
    return createForUrl(url, VideoRendererChoice::current());
}

std::shared_ptr<LoopPlayer> MpvLoopPlayer::createForUrl(const QUrl& url, VideoRenderer renderer)
{
    const bool local = url.isLocalFile();
    const QString path = local ? url.toLocalFile() : url.toString(QUrl::FullyEncoded);
    std::shared_ptr<MpvLoopPlayer> player(
        new MpvLoopPlayer(path, url, local ? Origin::previewFile : Origin::previewRemote, renderer));
    player->start();
    return player;
}

bool MpvLoopPlayer::acceptsUrl(const QUrl& url)
{
    if (url.isLocalFile())
        return AppPaths::isInsideOwnFolders(url.toLocalFile());
    return HttpClient::isAllowed(url);
}

MpvLoopPlayer::MpvLoopPlayer(const QString& path, const QUrl& url, Origin origin, VideoRenderer renderer)
    : m_path(path)
    , m_url(url)
    , m_origin(origin)
    , m_renderer(renderer)
    , m_cubeFeed(std::make_shared<ColorCubeFeed>())
{
}

MpvLoopPlayer::~MpvLoopPlayer()
{
    if (m_core)
        m_core->setOwner(nullptr);
}

// Whether the source may be opened: an existing, non-empty file, and for a preview only the
// addresses acceptsUrl() lets through.
bool MpvLoopPlayer::checkSource()
{
    if (m_origin != Origin::wallpaperFile && !acceptsUrl(m_url)) {
        fail(QStringLiteral("refused: not a web address the application may contact nor one of its own files"));
        return false;
    }
    if (m_origin == Origin::previewRemote)
        return true;
    const QFileInfo file(m_path);
    if (!file.isFile()) {
        fail(QStringLiteral("no such file"));
        return false;
    }
    if (file.size() == 0) {
        fail(QStringLiteral("the file is empty"));
        return false;
    }
    return true;
}

void MpvLoopPlayer::start()
{
    if (!checkSource())
        return;
    QString error;
    m_core = MpvCore::create(mpvOptions(m_renderer, m_origin == Origin::previewRemote, m_fitMode), &error);
    if (!m_core) {
        fail(error);
        return;
    }
    m_core->setOwner(this);
    m_core->setEventHandler([this] { processEvents(); });
    m_core->setRenderContextHandler([this] { loadFile(); });
    m_core->setRenderFailureHandler([this] { fail(QStringLiteral("no video output could be set up")); });
    mpv_observe_property(m_core->handle(), TimePosition, MpvName::timePos, MPV_FORMAT_DOUBLE);
}

void MpvLoopPlayer::play()
{
    m_paused = false;
    setPauseProperty(false);
}

void MpvLoopPlayer::pause()
{
    m_paused = true;
    setPauseProperty(true);
}

void MpvLoopPlayer::setPauseProperty(bool paused)
{
    if (!m_core)
        return;
    int flag = paused ? 1 : 0;
    mpv_set_property_async(m_core->handle(), 0, MpvName::pause, MPV_FORMAT_FLAG, &flag);
}

void MpvLoopPlayer::disableLooping()
{
    m_looping = false;
    if (!m_core)
        return;
    const char* no = "no";
    mpv_set_property_async(m_core->handle(), 0, MpvName::loopFile, MPV_FORMAT_STRING, &no);
}

void MpvLoopPlayer::setFrameRateCap(bool capped)
{
    m_capped = capped;
    if (!m_core)
        return;
    // Dropping frames before they are rendered keeps the rendering work at 30 frames a second.
    const char* filters = capped ? "lavfi=[fps=30]" : "";
    mpv_set_property_async(m_core->handle(), 0, MpvName::videoFilters, MPV_FORMAT_STRING, &filters);
}

void MpvLoopPlayer::setSpeed(double speed)
{
    m_speed = speed;
    if (!m_core)
        return;
    mpv_set_property_async(m_core->handle(), 0, MpvName::speed, MPV_FORMAT_DOUBLE, &speed);
}

void MpvLoopPlayer::setColorCubeSource(ColorCubeSource source)
{
    m_cubeFeed->setSource(std::move(source));
    if (m_liveItem)
        m_liveItem->update();
}

void MpvLoopPlayer::setFitMode(FitMode mode)
{
    m_fitMode = mode;
    if (!m_core)
        return;
    double panscan = mode == FitMode::fill ? 1.0 : 0.0;
    mpv_set_property_async(m_core->handle(), 0, MpvName::panscan, MPV_FORMAT_DOUBLE, &panscan);
}

QQuickItem* MpvLoopPlayer::createVideoItem()
{
    // The previous item gives up its render context on its next frame; the new one takes over then.
    const quint64 ticket = m_core ? m_core->claimRenderSlot() : 0;
    if (m_liveItem)
        m_liveItem->update();
    QQuickItem* item = nullptr;
    if (m_renderer == VideoRenderer::OpenGL)
        item = new OpenGLVideoItem(m_core, ticket, m_cubeFeed);
    else
        item = new SoftwareVideoItem(m_core, ticket, m_cubeFeed);
    m_liveItem = item;
    return item;
}

void MpvLoopPlayer::loadFile()
{
    if (m_failed || !m_core)
        return;
    const QByteArray path = m_origin == Origin::previewRemote ? m_url.toString(QUrl::FullyEncoded).toUtf8()
                                                              : QFileInfo(m_path).absoluteFilePath().toUtf8();
    // A new render context after an earlier one: mpv dropped the video with the old context,
    // so open the file again where it was.
    const QByteArray start = QByteArrayLiteral("start=") + QByteArray::number(m_loaded ? m_time : 0.0, 'f', 3);
    const char* command[] = {MpvName::loadfile, path.constData(), "replace", start.constData(), nullptr};
    mpv_command_async(m_core->handle(), 0, command);
    m_loaded = true;
}

void MpvLoopPlayer::processEvents()
{
    if (!m_core)
        return;
    m_core->eventsTaken();
    const QPointer<MpvLoopPlayer> alive(this);
    while (alive) {
        const mpv_event* event = mpv_wait_event(m_core->handle(), 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        handleEvent(*event);
    }
}

void MpvLoopPlayer::handleEvent(const mpv_event& event)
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
    case MPV_EVENT_END_FILE: {
        const auto* end = static_cast<const mpv_event_end_file*>(event.data);
        // Without a render context (between one video item and the next) mpv drops the video and
        // ends the file; the next item's context opens it again.
        if (end->reason == MPV_END_FILE_REASON_ERROR && end->error != MPV_ERROR_VO_INIT_FAILED)
            fail(QString::fromUtf8(mpv_error_string(end->error)));
        break;
    }
    default:
        break;
    }
}

void MpvLoopPlayer::setReady(bool ready)
{
    if (m_ready == ready)
        return;
    m_ready = ready;
    emit readyForDisplayChanged();
}

void MpvLoopPlayer::fail(const QString& reason)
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
    // Deferred, so that a caller connecting right after create() still hears it.
    QTimer::singleShot(0, this, [this, message] { emit failed(message); });
}

#include "moc_MpvLoopPlayer.cpp"
