#pragma once

#include "platform/media/LoopPlayer.h"

#include <QPointer>
#include <QQuickItem>
#include <memory>

class PlayerLayer;
class QQuickWindow;

// The host of an inline video preview: one player layer over the whole item, clicks passed to
// whatever lies beneath, and the player playing exactly while the item's window is shown on screen
// (paused while it is hidden or minimised). A player paused by its owner starts again
// when the window comes back. Taken out of its window, the item leaves its player as it is.
class PreviewLayerView : public QQuickItem
{
    Q_OBJECT
    // Rounds the video's corners (logical pixels).
    Q_PROPERTY(qreal cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY cornerRadiusChanged FINAL)

public:
    explicit PreviewLayerView(QQuickItem* parent = nullptr);
    ~PreviewLayerView() override;

    PlayerLayer& playerLayer() const { return *m_layer; }
    void setPlayer(std::shared_ptr<LoopPlayer> player);
    const std::shared_ptr<LoopPlayer>& player() const;

    qreal cornerRadius() const;
    void setCornerRadius(qreal radius);

    // Plays or pauses the player after whether the window can be seen; nothing without a player
    // or a window.
    void syncPlaybackToVisibility();

signals:
    void cornerRadiusChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followWindow(QQuickWindow* window);

    PlayerLayer* m_layer;
    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_visibilityConnection;
};
