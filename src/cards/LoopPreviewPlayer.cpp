/*
 * Builds a new player for the address whenever it changes, and swaps it into the preview layer. An
 * address set before the component completes is only stored, and componentComplete() then makes
 * the first player. Each change runs dismantle() first, so an empty address leaves no player.
 */
#include "cards/LoopPreviewPlayer.h"

#include "platform/media/MpvLoopPlayer.h"
#include "platform/media/PlayerLayer.h"

LoopPreviewPlayer::LoopPreviewPlayer(QQuickItem* parent)
    : PreviewLayerView(parent)
{
    connect(&playerLayer(), &PlayerLayer::readyForDisplayChanged, this, &LoopPreviewPlayer::readyForDisplayChanged);
}

LoopPreviewPlayer::~LoopPreviewPlayer()
{
    dismantle();
}

void LoopPreviewPlayer::setUrl(const QUrl& url)
{
    if (url == m_url)
        return;
    m_url = url;
    emit urlChanged();
    if (isComponentComplete())
        makePlayer();
}

bool LoopPreviewPlayer::isReadyForDisplay() const
{
    return playerLayer().isReadyForDisplay();
}

void LoopPreviewPlayer::componentComplete()
{
    PreviewLayerView::componentComplete();
    makePlayer();
}

void LoopPreviewPlayer::makePlayer()
{
    dismantle();
    if (m_url.isEmpty())
        return;
    std::shared_ptr<LoopPlayer> made = MpvLoopPlayer::createForUrl(m_url);
    const QUrl url = m_url;
    const std::weak_ptr<LoopPlayer> weak = made;
    // The weak pointer keeps this connection from holding its own player alive. Connecting before
    // setPlayer() also catches readiness reported during that call.
    m_readyConnection = connect(made.get(), &LoopPlayer::readyForDisplayChanged, this, [this, weak, url] {
        const std::shared_ptr<LoopPlayer> current = weak.lock();
        if (!current || !current->isReadyForDisplay())
            return;
        // Disconnecting does not cancel a call already queued, so the player is compared again on
        // arrival and a replaced one stays silent.
        QMetaObject::invokeMethod(this, [this, weak, url] {
            if (!weak.expired() && weak.lock() == player())
                emit ready(url);
        }, Qt::QueuedConnection);
    });
    setPlayer(std::move(made));
}

void LoopPreviewPlayer::dismantle()
{
    disconnect(m_readyConnection);
    if (const std::shared_ptr<LoopPlayer>& current = player())
        current->pause();
    setPlayer(nullptr);
}
