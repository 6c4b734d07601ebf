#pragma once

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

// How a card fits the room its panel leaves it: its media frame keeps its designed size where that
// fits and otherwise shrinks at the same aspect, so that the parts under the media (action row,
// controls) still show; the card sits in the panel's middle, moved into the room where it stood out.
class CardFit : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(qreal margin READ margin CONSTANT FINAL)
    Q_PROPERTY(QSizeF designedMedia READ designedMedia CONSTANT FINAL)

public:
    using QObject::QObject;

    // Kept free between a card and the room's sides, for its shadow.
    static qreal margin() { return 20; }
    // The media frame's designed size, 16:9.
    static QSizeF designedMedia() { return {880, 495}; }

    // The widest a card's column of controls may be: its designed width, or the room less margins.
    Q_INVOKABLE static qreal columnWidth(qreal designed, const QSizeF& room);
    // The tallest a card of designed height may be with `below` under it in `room` less margins.
    Q_INVOKABLE static qreal columnHeight(qreal designed, const QSizeF& room, qreal below);
    // The media frame that leaves `below` under it inside `room` less margins, in whole points: no
    // smaller than a quarter of its designed size, or an eighth where the rows under it need that
    // room; a quarter where even an eighth leaves them none.
    Q_INVOKABLE static QSizeF mediaSize(const QSizeF& designed, const QSizeF& room, qreal below);
    // Where an overlay that floats over the card (a button's popover) goes: at `preferred`, moved
    // down where it would rise above `highest`, the top of the room its panel leaves the card.
    Q_INVOKABLE static qreal overlayY(qreal preferred, qreal highest);
    // Where a card of size `card` goes in a panel of size `panel`: centred, moved into `room` (less
    // margins) where it stood out; centred on the room where it is larger than the room.
    Q_INVOKABLE static QPointF placed(const QSizeF& card, const QSizeF& panel, const QRectF& room);
};
