/*
 * Draws a line of text blurred into an image and keeps that image until something it depends on
 * changes. The setters store a new value and call changed, which drops the image, updates the
 * implicit size and schedules a repaint; paint then renders anew on demand. changed and render
 * must measure the text the same way, or the image would be stretched to fit the item.
 */
#include "theme/TextShadow.h"

#include "theme/ImageBlur.h"
#include "theme/ShadowImageProvider.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QQuickWindow>

#include <algorithm>

namespace {

// Blurs beyond this (points) are not asked for and would only cost.
constexpr qreal largestRadius = 64;

qreal clampedRadius(qreal radius)
{
    return std::clamp(radius, 0.0, largestRadius);
}

} // namespace

TextShadow::TextShadow(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void TextShadow::setText(const QString& text)
{
    if (m_text == text)
        return;
    m_text = text;
    changed();
    emit textChanged();
}

void TextShadow::setFont(const QFont& font)
{
    if (m_font == font)
        return;
    m_font = font;
    changed();
    emit fontChanged();
}

void TextShadow::setColor(const QColor& color)
{
    if (m_color == color)
        return;
    m_color = color;
    changed();
    emit colorChanged();
}

void TextShadow::setRadius(qreal radius)
{
    // Clamped before the comparison, so setting 100 while the radius is 64 changes nothing and
    // emits nothing.
    radius = clampedRadius(radius);
    if (qFuzzyCompare(m_radius, radius))
        return;
    m_radius = radius;
    changed();
    emit radiusChanged();
}

int TextShadow::spread() const
{
    return ShadowImageProvider::spread(m_radius);
}

QImage TextShadow::render(const QString& text, const QFont& font, const QColor& color, qreal radius, qreal ratio)
{
    radius = clampedRadius(radius);
    const QFontMetricsF metrics(font);
    const int pad = ShadowImageProvider::spread(radius);
    // An advance of 80, a height of 20 and radius 4 give pad 8 and a box of 96 by 36, or 192 by 72
    // pixels at ratio 2.
    const QSizeF box(metrics.horizontalAdvance(text) + 2 * pad, metrics.height() + 2 * pad);
    // At least one pixel each way, since empty text without blur has no width and QPainter cannot
    // draw on a null image.
    QImage image((box * ratio).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.scale(ratio, ratio);
        painter.setFont(font);
        painter.setPen(color);
        painter.drawText(QPointF(pad, pad + metrics.ascent()), text);
    }
    if (radius > 0)
        ImageBlur::gaussian(image, radius / 2 * ratio);
    // Set last: a painter opened on an image with this ratio would scale by it a second time.
    image.setDevicePixelRatio(ratio);
    return image;
}

void TextShadow::paint(QPainter* painter)
{
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1;
    if (m_image.isNull() || !qFuzzyCompare(m_image.devicePixelRatio(), ratio))
        m_image = render(m_text, m_font, m_color, m_radius, ratio);
    painter->drawImage(QRectF(0, 0, width(), height()), m_image);
}

void TextShadow::itemChange(ItemChange change, const ItemChangeData& value)
{
    if (change == ItemDevicePixelRatioHasChanged)
        m_image = {};
    QQuickPaintedItem::itemChange(change, value);
}

void TextShadow::changed()
{
    m_image = {};
    const QFontMetricsF metrics(m_font);
    setImplicitSize(metrics.horizontalAdvance(m_text) + 2 * spread(), metrics.height() + 2 * spread());
    update();
}
