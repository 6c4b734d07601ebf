#pragma once

#include "platform/media/SoftwareFrameRenderer.h"

#include <QImage>
#include <QQuickItem>
#include <atomic>
#include <memory>

class VideoItemLink;

// Draws a player with mpv's software renderer into an image shown as a texture. Works with every
// Qt Quick backend; mpv scales and crops the video to the item's pixel size (or to a larger item's
// of the same player, which this one scales and crops further).
class SoftwareVideoItem : public QQuickItem
{
    Q_OBJECT
    // Rounds the picture's corners (logical pixels); 0 draws it square.
    Q_PROPERTY(qreal cornerRadius READ cornerRadius WRITE setCornerRadius FINAL)
    // True once a frame arrived: until then the item draws nothing and what lies beneath shows.
    Q_PROPERTY(bool hasPicture READ hasPicture NOTIFY pictureArrived FINAL)
public:
    explicit SoftwareVideoItem(std::shared_ptr<SoftwareFrameRenderer> renderer, QQuickItem* parent = nullptr);
    ~SoftwareVideoItem() override;

    qreal cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(qreal radius);
    // A held item keeps showing the frame it has while the player goes on for other items.
    void setHeld(bool held);
    bool hasPicture() const { return m_hasPicture; }

signals:
    // mpv drew a new frame into `frame`, at the frame's display time (on the drawing thread: the
    // renderer's, or the window's while it paints when the frame is drawn in place).
    // The image's buffer is reused: connect directly and copy() what you keep.
    void frameRendered(const QImage& frame);
    // Once, when the first frame is in the scene (on the thread that synchronises the scene).
    void pictureArrived();

protected:
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override;

private:
    std::shared_ptr<VideoItemLink> m_link;
    std::shared_ptr<SoftwareFrameRenderer> m_renderer;
    SoftwareFrameRenderer::SinkId m_sink;
    qreal m_cornerRadius = 0;
    std::atomic<bool> m_hasPicture = false;
};
