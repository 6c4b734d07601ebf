#include "platform/media/PlayerLayer.h"

PlayerLayer::PlayerLayer(QQuickItem* parent)
    : QQuickItem(parent)
{
}

PlayerLayer::~PlayerLayer()
{
    setPlayer(nullptr);
}

void PlayerLayer::setPlayer(std::shared_ptr<LoopPlayer> player)
{
    if (player == m_player)
        return;
    disconnect(m_readyConnection);
    delete m_videoItem.data();
    m_player = std::move(player);
    if (m_player) {
        m_readyConnection = connect(m_player.get(), &LoopPlayer::readyForDisplayChanged,
                                    this, &PlayerLayer::readyForDisplayChanged);
        m_videoItem = m_player->createVideoItem();
        if (m_videoItem) {
            m_videoItem->setParentItem(this);
            m_videoItem->setProperty("cornerRadius", m_cornerRadius);
            fitVideoItem();
        }
    }
    emit readyForDisplayChanged();
}

bool PlayerLayer::isReadyForDisplay() const
{
    return m_player && m_player->isReadyForDisplay();
}

void PlayerLayer::setCornerRadius(qreal radius)
{
    m_cornerRadius = radius;
    if (m_videoItem)
        m_videoItem->setProperty("cornerRadius", radius);
}

void PlayerLayer::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    fitVideoItem();
}

void PlayerLayer::fitVideoItem()
{
    if (m_videoItem) {
        m_videoItem->setPosition(QPointF(0, 0));
        m_videoItem->setSize(size());
    }
}

#include "moc_PlayerLayer.cpp"
