/*
 * Turns a list of scene items into the window region they cover. region() works everything out
 * from the items' present geometry, opacity and clips, so it has to be asked again after these
 * change. The items are not owned: deleted ones are skipped by region() and dropped at the next
 * add() or remove().
 */
#include "platform/window/ContentShape.h"

#include <QPainterPath>
#include <QQuickItem>

#include <algorithm>
#include <optional>

namespace {

qreal effectiveOpacity(const QQuickItem& item)
{
    qreal opacity = 1;
    // Opacity multiplies up the parent chain, so one fully transparent ancestor hides the item.
    for (const QQuickItem* each = &item; each && opacity > 0; each = each->parentItem())
        opacity *= each->opacity();
    return opacity;
}

// The scene rectangle that the clipping ancestors leave, or none when nothing clips.
std::optional<QRectF> clipOf(const QQuickItem& item)
{
    std::optional<QRectF> clip;
    for (const QQuickItem* each = item.parentItem(); each; each = each->parentItem()) {
        if (!each->clip())
            continue;
        const QRectF bounds = each->mapRectToScene(each->clipRect());
        // Clips that don't overlap leave an empty rectangle, which hides the whole part; that
        // differs from no value, which means unclipped.
        clip = clip ? clip->intersected(bounds) : bounds;
    }
    return clip;
}

QRect deviceRect(const QRectF& scene, qreal ratio)
{
    const QRectF device(scene.topLeft() * ratio, scene.size() * ratio);
    // Rounds outward so partly covered pixels are kept: at ratio 1.5, 3 to 8 scales to 4.5 to 12
    // and becomes 4 to 12.
    return device.toAlignedRect();
}

} // namespace

void ContentShape::add(QQuickItem* item, qreal radius)
{
    // Parts deleted with their items leave empty entries behind.
    m_parts.removeIf([](const Part& part) { return !part.item; });
    for (Part& part : m_parts) {
        if (part.item == item) {
            part.radius = radius;
            return;
        }
    }
    m_parts.append({item, radius});
}

void ContentShape::remove(QQuickItem* item)
{
    m_parts.removeIf([item](const Part& part) { return part.item == item || !part.item; });
}

QRegion ContentShape::region(qreal ratio) const
{
    QRegion covered;
    for (const Part& part : m_parts) {
        if (part.item)
            covered += partRegion(*part.item, part.radius, ratio);
    }
    return covered;
}

QRegion ContentShape::partRegion(const QQuickItem& item, qreal radius, qreal ratio)
{
    if (!item.isVisible() || item.width() <= 0 || item.height() <= 0 || effectiveOpacity(item) <= 0)
        return {};
    const QRectF scene = item.mapRectToScene(QRectF(0, 0, item.width(), item.height()));
    const std::optional<QRectF> clip = clipOf(item);
    QRegion drawn;
    if (radius <= 0) {
        drawn = QRegion(deviceRect(scene, ratio));
    } else {
        // Scaled items scale their corners too.
        const qreal scale = scene.width() / item.width();
        // Limited to half the shorter side: radius 10 at scale 2 is 20, but a height of 30 allows
        // 15, which ratio 2 makes 30 pixels.
        const qreal corner = std::min({radius * scale, scene.width() / 2, scene.height() / 2}) * ratio;
        QPainterPath outline;
        outline.addRoundedRect(QRectF(scene.topLeft() * ratio, scene.size() * ratio), corner, corner);
        drawn = QRegion(outline.toFillPolygon().toPolygon(), Qt::WindingFill);
    }
    if (clip)
        drawn &= deviceRect(*clip, ratio);
    return drawn;
}
