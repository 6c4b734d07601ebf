#pragma once

#include <QImage>
#include <QRectF>
#include <QSGRenderNode>
#include <functional>

class QQuickWindow;

// The software scene graph's node for a video whose frames are drawn while the window paints: where
// the node is opaque, unscaled, wholly in need of paint and spans whole rows of the window's image,
// the frame is drawn straight into that image (for an X11 window, the shared memory the server
// reads), with no copy in between; anywhere else (fading, scaled, partly covered) it is drawn into an
// image of its own and painted from there, which repaints without a new frame reuse.
class InPlaceVideoNode : public QSGRenderNode
{
public:
    // Draws the current picture into the image at the image's size; true when it is a new frame.
    using Draw = std::function<bool(QImage& target)>;
    // Told of each new frame drawn, with the pixels it was drawn into (valid during the call only).
    using Drawn = std::function<void(const QImage& frame)>;

    InPlaceVideoNode(QQuickWindow* window, Draw draw, Drawn drawn);

    void setRect(const QRectF& rect);
    // The next paint draws a new frame.
    void frameDue()
    {
        m_frameDue = true;
        markDirty(QSGNode::DirtyMaterial);
    }

    void render(const RenderState* state) override;
    StateFlags changedStates() const override { return {}; }
    RenderingFlags flags() const override { return BoundedRectRendering | OpaqueRendering; }
    QRectF rect() const override { return m_rect; }

private:
    // The rows of `device` the node covers, as an image over the same pixels, when mpv may draw there.
    QImage inPlaceTarget(QImage* device, const QRect& target, const RenderState* state) const;

    QQuickWindow* m_window;
    Draw m_draw;
    Drawn m_drawn;
    QRectF m_rect;
    QImage m_own; // where frames are drawn when they cannot be drawn in place
    bool m_frameDue = false;
};
