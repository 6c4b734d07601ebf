#pragma once

#include "platform/media/LoopPlayer.h"

#include <QPointer>
#include <QQuickItem>
#include <memory>

// An item that shows one LoopPlayer's video over its whole area (aspect-fill).
// The video item inside comes from the player, so the renderer it uses stays the player's business.
class PlayerLayer : public QQuickItem
{
    Q_OBJECT
public:
    explicit PlayerLayer(QQuickItem* parent = nullptr);
    ~PlayerLayer() override;

    void setPlayer(std::shared_ptr<LoopPlayer> player);
    const std::shared_ptr<LoopPlayer>& player() const { return m_player; }
    bool hasPlayer() const { return m_player != nullptr; }

    // True when a player is set and its first frame can be shown.
    bool isReadyForDisplay() const;

    // Rounds the video's corners where the video item can (logical pixels); 0 draws it square.
    qreal cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(qreal radius);

signals:
    void readyForDisplayChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void fitVideoItem();

    std::shared_ptr<LoopPlayer> m_player;
    QPointer<QQuickItem> m_videoItem;
    QMetaObject::Connection m_readyConnection;
    qreal m_cornerRadius = 0;
};
