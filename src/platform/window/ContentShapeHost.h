#pragma once

#include <QtGlobal>

class QQuickItem;

// A window that, without a compositing manager, draws only the parts of its content that PanelShape
// marks, so that the see-through pixels around them show the desktop instead of black.
class ContentShapeHost
{
public:
    virtual ~ContentShapeHost() = default;

    // A part of the content that draws opaque pixels over its whole rectangle, its corners rounded
    // by `radius` points; it counts while visible. Adding it again changes its radius.
    virtual void addShapePart(QQuickItem* item, qreal radius) = 0;
    virtual void removeShapePart(QQuickItem* item) = 0;
    // Whether the window shows only those parts now: it is shaped to them and no compositing
    // manager draws its see-through pixels. Asked again each time the window shows.
    virtual bool drawsPartsOnly() const { return false; }
};
