#pragma once

#include <QImage>
#include <QQuickItem>
#include <memory>

class ColorCubeFeed;
class MpvCore;
class SoftwareFrameRenderer;
class VideoItemLink;

// Draws a player with mpv's software renderer into an image shown as a texture. Works with every
// Qt Quick backend; mpv scales and crops the video to the item's pixel size.
class SoftwareVideoItem : public QQuickItem
{
    Q_OBJECT
    // Rounds the picture's corners (logical pixels); 0 draws it square.
    Q_PROPERTY(qreal cornerRadius READ cornerRadius WRITE setCornerRadius FINAL)
public:
    // `ticket` is this item's claim on the player's render slot (MpvCore::claimRenderSlot);
    // `cubes` the player's colour tables, or null to draw frames as they are.
    SoftwareVideoItem(std::shared_ptr<MpvCore> core, quint64 ticket, std::shared_ptr<ColorCubeFeed> cubes = {},
                      QQuickItem* parent = nullptr);
    ~SoftwareVideoItem() override;

    qreal cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(qreal radius);

signals:
    // mpv drew a new frame into `frame`, at the frame's display time (on the drawing thread).
    // The image's buffer is reused: connect directly and copy() what you keep.
    void frameRendered(const QImage& frame);

protected:
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override;

private:
    std::shared_ptr<VideoItemLink> m_link;
    std::unique_ptr<SoftwareFrameRenderer> m_renderer;
    qreal m_cornerRadius = 0;
};
