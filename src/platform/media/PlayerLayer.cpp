/*
 * Puts a player's video item inside a Qt Quick item and relays the player's signals. setPlayer()
 * takes the old item down, then connects, creates and fits the new one. Whether there is a picture
 * depends on the player's readiness and on the item's own property, looked up by name at run time;
 * an item without it counts as showing a picture once the player is ready. The corner radius is
 * kept here, so that it also reaches items created later.
 */
#include "platform/media/PlayerLayer.h"

#include <QMetaProperty>

namespace {

// Video items that draw nothing until their first frame arrives have this property.
constexpr const char* hasPictureProperty = "hasPicture";

} // namespace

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
    disconnect(m_failedConnection);
    // The old item goes before its player is released. The QPointer then turns null by itself, so
    // a null player leaves no item behind.
    delete m_videoItem.data();
    m_player = std::move(player);
    if (m_player) {
        m_readyConnection = connect(m_player.get(), &LoopPlayer::readyForDisplayChanged, this, [this] {
            emit readyForDisplayChanged();
            emit pictureChanged();
        });
        // The item is hidden first, so whoever handles failed() already finds the layer empty.
        m_failedConnection = connect(m_player.get(), &LoopPlayer::failed, this, [this] {
            hideVideo();
            emit failed();
        });
        m_videoItem = m_player->createVideoItem();
        m_itemReportsPicture = false;
        if (m_videoItem) {
            // An unknown name gives index -1 and with it an invalid property, which the test below
            // turns away.
            const QMetaProperty property =
                m_videoItem->metaObject()->property(m_videoItem->metaObject()->indexOfProperty(hasPictureProperty));
            if (property.isValid() && property.hasNotifySignal()) {
                m_itemReportsPicture = true;
                // The notify signal is known only as a QMetaMethod, so the slot must be one too.
                // It is found by its text: renaming the slot breaks this at run time, not when
                // compiling.
                connect(m_videoItem, property.notifySignal(), this,
                        staticMetaObject.method(staticMetaObject.indexOfSlot("itemPictureChanged()")), Qt::QueuedConnection);
            }
            m_videoItem->setParentItem(this);
            m_videoItem->setProperty("cornerRadius", m_cornerRadius);
            fitVideoItem();
            // The player may have failed before the connection above was made.
            if (m_player->hasFailed())
                hideVideo();
        }
    }
    emit readyForDisplayChanged();
    emit pictureChanged();
}

bool PlayerLayer::isReadyForDisplay() const
{
    return m_player && m_player->isReadyForDisplay();
}

bool PlayerLayer::hasPicture() const
{
    if (!isReadyForDisplay() || !m_videoItem)
        return false;
    return !m_itemReportsPicture || m_videoItem->property(hasPictureProperty).toBool();
}

void PlayerLayer::itemPictureChanged()
{
    emit pictureChanged();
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

// A file that cannot be played shows what lies beneath (the window's surface colour), not the
// video item's empty black picture.
void PlayerLayer::hideVideo()
{
    if (m_videoItem)
        m_videoItem->setVisible(false);
}

void PlayerLayer::fitVideoItem()
{
    if (m_videoItem) {
        m_videoItem->setPosition(QPointF(0, 0));
        m_videoItem->setSize(size());
    }
}

#include "moc_PlayerLayer.cpp"
