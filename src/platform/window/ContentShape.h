#pragma once

#include <QList>
#include <QPointer>
#include <QRegion>

class QQuickItem;

// The parts of a Qt Quick scene that draw opaque pixels, each an item's rectangle with rounded
// corners, and the region of the window they cover. Without a compositing manager a panel is cut
// to that region, so its see-through pixels show the desktop instead of black. A part counts while
// it is visible with some opacity, as its transforms place it and as the items that clip it cut it.
class ContentShape
{
public:
    void add(QQuickItem* item, qreal radius);
    void remove(QQuickItem* item);
    bool isEmpty() const { return m_parts.isEmpty(); }

    // What the parts cover now, in the window's device pixels (`ratio` of them a point).
    QRegion region(qreal ratio) const;

    // One item's drawn area in device pixels: its scene rectangle with corners of `radius` points,
    // cut by every ancestor that clips; empty when it draws nothing.
    static QRegion partRegion(const QQuickItem& item, qreal radius, qreal ratio);

private:
    struct Part
    {
        QPointer<QQuickItem> item;
        qreal radius = 0;
    };
    QList<Part> m_parts;
};
