#include "cards/CardFit.h"

#include <algorithm>
#include <cmath>

namespace {

// The smallest share of its designed size a media frame shrinks to, and the share it gives way to
// where that would push the rows under it out of the room (a card under a strip on a small display).
constexpr qreal smallestScale = 0.25;
constexpr qreal leastScale = 0.125;

// The start of a `length` centred in `whole`, moved into [first, last - length]; centred on that
// span where it is longer.
qreal placedStart(qreal length, qreal whole, qreal first, qreal last)
{
    if (length > last - first)
        return (first + last - length) / 2;
    return std::clamp((whole - length) / 2, first, last - length);
}

} // namespace

qreal CardFit::columnWidth(qreal designed, const QSizeF& room)
{
    return std::floor(std::max<qreal>(0, std::min(designed, room.width() - 2 * margin())));
}

qreal CardFit::columnHeight(qreal designed, const QSizeF& room, qreal below)
{
    return std::floor(std::max<qreal>(0, std::min(designed, room.height() - 2 * margin() - below)));
}

QSizeF CardFit::mediaSize(const QSizeF& designed, const QSizeF& room, qreal below)
{
    if (designed.isEmpty())
        return designed;
    const qreal aspect = designed.height() / designed.width();
    const qreal widest = std::min(room.width() - 2 * margin(), (room.height() - 2 * margin() - below) / aspect);
    if (widest >= designed.width())
        return designed;
    // A hair over, so that a width the room gives exactly is not floored one short.
    constexpr qreal hair = 1e-6;
    // Below a quarter only so far that the rows under it show; where nothing would, a quarter.
    const qreal least = designed.width() * (widest >= designed.width() * leastScale ? leastScale : smallestScale);
    const qreal width = std::floor(std::max(widest, least) + hair);
    return {width, std::floor(width * aspect + hair)};
}

qreal CardFit::overlayY(qreal preferred, qreal highest)
{
    return std::max(preferred, highest);
}

QPointF CardFit::placed(const QSizeF& card, const QSizeF& panel, const QRectF& room)
{
    const QRectF inside = room.isEmpty() ? QRectF(QPointF(), panel) : room;
    const QRectF free = inside.adjusted(margin(), margin(), -margin(), -margin());
    return {placedStart(card.width(), panel.width(), free.left(), free.right()),
            placedStart(card.height(), panel.height(), free.top(), free.bottom())};
}
