#pragma once

#include "platform/media/LoopPlayer.h"

#include <QPointer>
#include <QQuickItem>
#include <memory>

// An item that shows one LoopPlayer's video over its whole area (aspect-fill), and nothing once the
// player has failed.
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
    // True once the layer would draw a picture rather than nothing: its player is ready and its
    // video item, where it draws nothing until its first frame arrives, holds that frame.
    bool hasPicture() const;
    // True once the player turned out not to play; the layer then shows nothing.
    bool hasFailed() const { return m_player && m_player->hasFailed(); }

    // Rounds the video's corners where the video item can (logical pixels); 0 draws it square.
    qreal cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(qreal radius);

signals:
    void readyForDisplayChanged();
    void pictureChanged();
    void failed();

private slots:
    // Queued from the item, which may tell while the scene synchronises, when no item may change.
    void itemPictureChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void fitVideoItem();
    void hideVideo();

    std::shared_ptr<LoopPlayer> m_player;
    QPointer<QQuickItem> m_videoItem;
    QMetaObject::Connection m_readyConnection;
    QMetaObject::Connection m_failedConnection;
    // The video item tells whether its first frame arrived (until then it draws nothing).
    bool m_itemReportsPicture = false;
    qreal m_cornerRadius = 0;
};
