#include "platform/media/InPlaceVideoNode.h"

#include "platform/media/FramePixels.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <utility>

InPlaceVideoNode::InPlaceVideoNode(QQuickWindow* window, Draw draw, Drawn drawn)
    : m_window(window)
    , m_draw(std::move(draw))
    , m_drawn(std::move(drawn))
{
}

void InPlaceVideoNode::setRect(const QRectF& rect)
{
    if (rect == m_rect)
        return;
    m_rect = rect;
    markDirty(QSGNode::DirtyGeometry);
}

QImage InPlaceVideoNode::inPlaceTarget(QImage* device, const QRect& target, const RenderState* state) const
{
    // An opaque window's image may say premultiplied alpha (Qt paints faster so) while the X server
    // and everything drawn over the video read only its colours: mpv's undefined fourth byte is fine.
    const bool colours = device && (device->format() == QImage::Format_RGB32
                                    || (device->format() == QImage::Format_ARGB32_Premultiplied
                                        && !m_window->format().hasAlpha()));
    if (!colours || inheritedOpacity() < 1.0)
        return {};
    // Whole rows only: the converter may write the padding between a row's end and the next row.
    if (target.left() != 0 || target.width() != device->width() || !device->rect().contains(target))
        return {};
    const QRegion* paint = state->clipRegion();
    if (paint && !(QRegion(target) - *paint).isEmpty())
        return {};
    const qsizetype stride = device->bytesPerLine();
    // Writes go to the image's memory as it is, never to a detached copy.
    auto* first = const_cast<uchar*>(device->constBits()) + target.top() * stride;
    // Below 64-byte alignment mpv's converter takes a slow path or copies the frame.
    if (quintptr(first) % FramePixels::alignment || stride % FramePixels::alignment)
        return {};
    return QImage(first, target.width(), target.height(), stride, QImage::Format_RGB32);
}

void InPlaceVideoNode::render(const RenderState* state)
{
    auto* painter = static_cast<QPainter*>(
        m_window->rendererInterface()->getResource(m_window, QSGRendererInterface::PainterResource));
    if (!painter || !painter->device())
        return;
    const QTransform transform = matrix()->toTransform();
    // In the device's pixels (the painter scales by the device pixel ratio on its own).
    const QRectF mapped = (transform * painter->deviceTransform()).mapRect(m_rect);
    const QRect target = mapped.toAlignedRect();
    if (target.isEmpty())
        return;
    QPaintDevice* device = painter->device();
    const bool unscaled = painter->deviceTransform().isIdentity() && transform.type() <= QTransform::TxScale
        && QRectF(target) == mapped;
    QImage inPlace = unscaled && device->devType() == QInternal::Image
        ? inPlaceTarget(static_cast<QImage*>(device), target, state)
        : QImage();
    const bool due = std::exchange(m_frameDue, false);
    if (!inPlace.isNull()) {
        m_own = QImage();
        if (m_draw(inPlace) && m_drawn)
            m_drawn(inPlace);
        return;
    }
    bool fresh = false;
    const bool resized = m_own.size() != target.size();
    if (resized)
        m_own = FramePixels::alignedImage(target.size());
    if ((due || resized) && !m_own.isNull()) {
        fresh = m_draw(m_own);
        FramePixels::makeOpaque(m_own);
    }
    painter->save();
    if (const QRegion* paint = state->clipRegion(); paint && !paint->isEmpty())
        painter->setClipRegion(*paint);
    painter->setTransform(transform);
    painter->setOpacity(inheritedOpacity());
    painter->drawImage(m_rect, m_own);
    painter->restore();
    if (fresh && m_drawn)
        m_drawn(m_own);
}
