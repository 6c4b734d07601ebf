/*
 * Gives each viewer of a video its own pause, looping and cap over a decode that several viewers
 * may share. The factories build an MpvDecode, and make() attaches a player to it before starting
 * or refusing it. Play, pause, looping and cap changes go into m_wish, which is handed to the
 * decode under the player's address; readiness, failure and time are read back from the decode.
 */
#include "platform/media/MpvLoopPlayer.h"

#include "platform/core/AppPaths.h"
#include "platform/core/Log.h"
#include "platform/net/HttpClient.h"

#include <QTimer>

std::shared_ptr<LoopPlayer> MpvLoopPlayer::create(const QString& path)
{
    return create(path, VideoRendererChoice::current());
}

std::shared_ptr<LoopPlayer> MpvLoopPlayer::create(const QString& path, VideoRenderer renderer)
{
    auto decode = std::make_shared<MpvDecode>(path, QUrl::fromLocalFile(path), MpvDecode::Origin::wallpaperFile, renderer);
    return make(std::move(decode));
}

std::shared_ptr<LoopPlayer> MpvLoopPlayer::createForUrl(const QUrl& url)
{
    return createForUrl(url, VideoRendererChoice::current());
}

std::shared_ptr<LoopPlayer> MpvLoopPlayer::createForUrl(const QUrl& url, VideoRenderer renderer)
{
    const bool local = url.isLocalFile();
    // A remote preview has no file path, so its fully encoded address stands in and is what
    // filePath() returns.
    const QString path = local ? url.toLocalFile() : url.toString(QUrl::FullyEncoded);
    auto decode = std::make_shared<MpvDecode>(
        path, url, local ? MpvDecode::Origin::previewFile : MpvDecode::Origin::previewRemote, renderer);
    return make(std::move(decode));
}

std::shared_ptr<LoopPlayer> MpvLoopPlayer::make(std::shared_ptr<MpvDecode> decode)
{
    const bool preview = decode->origin() != MpvDecode::Origin::wallpaperFile;
    // The player connects to the decode in its constructor, so it must exist before start() or
    // refuse(), either of which may report a failure.
    std::shared_ptr<MpvLoopPlayer> player(new MpvLoopPlayer(decode));
    if (preview && !acceptsUrl(decode->url()))
        decode->refuse(QStringLiteral("refused: not a web address the application may contact nor one of its own files"));
    else
        decode->start(player->m_fitMode);
    return player;
}

bool MpvLoopPlayer::acceptsUrl(const QUrl& url)
{
    if (url.isLocalFile())
        return AppPaths::isInsideOwnFolders(url.toLocalFile());
    return HttpClient::isAllowed(url);
}

MpvLoopPlayer::MpvLoopPlayer(std::shared_ptr<MpvDecode> decode)
    : m_decode(std::move(decode))
{
    connect(m_decode.get(), &MpvDecode::readyForDisplayChanged, this, &LoopPlayer::readyForDisplayChanged);
    connect(m_decode.get(), &MpvDecode::failed, this, &MpvLoopPlayer::failLater);
    m_decode->setWish(this, m_wish);
}

MpvLoopPlayer::~MpvLoopPlayer()
{
    // The wish is keyed by this address, so it has to go before the address can belong to another
    // player.
    m_decode->removeWish(this);
}

QString MpvLoopPlayer::filePath() const
{
    return m_decode->path();
}

const QUrl& MpvLoopPlayer::url() const
{
    return m_decode->url();
}

VideoRenderer MpvLoopPlayer::renderer() const
{
    return m_decode->renderer();
}

bool MpvLoopPlayer::isReadyForDisplay() const
{
    return m_decode->isReadyForDisplay();
}

bool MpvLoopPlayer::hasFailed() const
{
    return m_decode->hasFailed();
}

double MpvLoopPlayer::currentTime() const
{
    // Paused while another player of the decode plays on: this one's picture stopped here.
    return m_wish.paused && m_decode->isPlaying() ? m_pausedAt : m_decode->currentTime();
}

void MpvLoopPlayer::play()
{
    m_wish.paused = false;
    wishChanged();
}

void MpvLoopPlayer::pause()
{
    // A repeated pause() keeps the first time; taking it again would jump to wherever the other
    // players have moved the decode.
    if (!m_wish.paused)
        m_pausedAt = m_decode->currentTime();
    m_wish.paused = true;
    wishChanged();
}

void MpvLoopPlayer::disableLooping()
{
    m_wish.looping = false;
    wishChanged();
}

void MpvLoopPlayer::setFrameRateCap(bool capped)
{
    m_wish.capped = capped;
    wishChanged();
}

void MpvLoopPlayer::wishChanged()
{
    m_decode->setWish(this, m_wish);
}

void MpvLoopPlayer::setSpeed(double speed)
{
    m_decode->setSpeed(speed);
}

double MpvLoopPlayer::speed() const
{
    return m_decode->speed();
}

void MpvLoopPlayer::setColorCubeSource(ColorCubeSource source)
{
    m_decode->setColorCubeSource(std::move(source));
}

void MpvLoopPlayer::colorCubeChanged()
{
    m_decode->colorCubeChanged();
}

void MpvLoopPlayer::setFitMode(FitMode mode)
{
    m_fitMode = mode;
    m_decode->setFitMode(mode);
}

QQuickItem* MpvLoopPlayer::createVideoItem()
{
    return m_decode->createVideoItem(this);
}

std::shared_ptr<LoopPlayer> MpvLoopPlayer::shareDecode()
{
    if (!m_decode->canShare() || hasFailed())
        return nullptr;
    // Bypasses make(), because the decode has already been started and must not be started twice.
    // The new player begins paused with its own wish.
    std::shared_ptr<MpvLoopPlayer> player(new MpvLoopPlayer(m_decode));
    player->m_fitMode = m_fitMode;
    player->m_wish.capped = m_wish.capped;
    return player;
}

void MpvLoopPlayer::failLater(const QString& message)
{
    // Deferred, so that a caller connecting right after create() still hears it.
    QTimer::singleShot(0, this, [this, message] { emit failed(message); });
}

#include "moc_MpvLoopPlayer.cpp"
