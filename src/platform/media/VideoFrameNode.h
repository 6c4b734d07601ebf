#pragma once

#include "platform/media/InPlaceVideoNode.h"

#include <QImage>
#include <QRectF>
#include <QSGNode>
#include <QSGTexture>
#include <array>
#include <memory>

class QQuickWindow;
class QSGImageNode;

// A video frame in up to three bands: the rows at the top and the bottom that rounded corners leave
// see-through, and the opaque rows between. The middle band's texture says it is opaque, so the
// software scene graph neither draws what lies beneath it nor blends it: a new frame then costs the
// copy of its pixels and whatever is drawn over it, not everything under it as well. Other scene
// graphs get the frame whole, as one band.
class VideoFrameNode : public QSGTransformNode
{
public:
    VideoFrameNode() = default;
    ~VideoFrameNode() override;

    // `sourceRect` is the part of `frame` shown (in its pixels).
    void setFrame(QQuickWindow* window, const QImage& frame, const QRectF& sourceRect, QSGTexture::Filtering filtering);
    // A frame is due to be drawn while the window paints (software scene graph only), in place of
    // the last frame's image; `draw` and `drawn` as InPlaceVideoNode takes them, kept from the first call.
    void setFrameDueInPlace(QQuickWindow* window, InPlaceVideoNode::Draw draw, InPlaceVideoNode::Drawn drawn);
    // Where the shown part is drawn, in the item's coordinates.
    void setRect(const QRectF& rect);

private:
    enum Band { top, middle, bottom };
    void layOut();
    QSGImageNode* band(Band which, QSGTexture* texture);
    void removeBand(Band which);
    void removeInPlace();

    QQuickWindow* m_window = nullptr;
    std::array<QSGImageNode*, 3> m_bands{};
    std::unique_ptr<QSGTexture> m_whole; // the frame as it is
    std::unique_ptr<QSGTexture> m_opaque; // the opaque rows alone, when split
    int m_opaqueFrom = 0; // first opaque row of the frame
    int m_opaqueTo = 0; // one past the last
    QRectF m_sourceRect;
    QSGTexture::Filtering m_filtering = QSGTexture::Linear;
    QRectF m_rect;
    InPlaceVideoNode* m_inPlace = nullptr; // a child, while frames are drawn in place
};
