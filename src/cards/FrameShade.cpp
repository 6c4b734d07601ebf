/*
 * Paints a vertical gradient, clipped to a rounded rectangle, from five look values. Every setter
 * goes through change(), which stores a differing value, notifies and schedules the repaint.
 */
#include "cards/FrameShade.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

FrameShade::FrameShade(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

template<typename T>
void FrameShade::change(T& member, const T& value)
{
    // An equal value ends here, which spares a repaint.
    if (member == value)
        return;
    member = value;
    emit lookChanged();
    update();
}

void FrameShade::setCornerRadius(qreal radius)
{
    change(m_cornerRadius, radius);
}

void FrameShade::setTopColor(const QColor& color)
{
    change(m_topColor, color);
}

void FrameShade::setTopEnd(qreal fraction)
{
    change(m_topEnd, fraction);
}

void FrameShade::setBottomStart(qreal fraction)
{
    change(m_bottomStart, fraction);
}

void FrameShade::setBottomColor(const QColor& color)
{
    change(m_bottomColor, color);
}

void FrameShade::paint(QPainter* painter)
{
    const QRectF area(0, 0, width(), height());
    // Fading to the transparent form of each colour keeps the fade free of grey.
    QColor topClear = m_topColor;
    topClear.setAlpha(0);
    QColor bottomClear = m_bottomColor;
    bottomClear.setAlpha(0);
    // The gradient runs down the full height, so stops are fractions of it and must lie within 0
    // to 1. At height 200 with ends 0.3 and 0.7, the top fades out by 60 and the bottom begins at
    // 140.
    QLinearGradient gradient(area.topLeft(), area.bottomLeft());
    gradient.setColorAt(0, m_topColor);
    gradient.setColorAt(m_topEnd, topClear);
    gradient.setColorAt(m_bottomStart, bottomClear);
    gradient.setColorAt(1, m_bottomColor);
    QPainterPath shape;
    shape.addRoundedRect(area, m_cornerRadius, m_cornerRadius);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(shape, gradient);
}
