#pragma once

#include <QPointF>

class QWindow;

// The scrolling view a glide drives, along one axis at a time: its origin is the scroll position
// from the start of its content (0 … extent − visible length).
class GlideScrollTarget
{
public:
    virtual ~GlideScrollTarget() = default;

    // The view still exists.
    virtual bool alive() const = 0;
    // The window showing the view, or none.
    virtual QWindow* window() const = 0;
    // Whether a point of the window's coordinates lies on the view.
    virtual bool contains(const QPointF& windowPoint) const = 0;
    virtual double origin(bool vertical) const = 0;
    // The content's length.
    virtual double extent(bool vertical) const = 0;
    // The view's own length.
    virtual double visibleLength(bool vertical) const = 0;
    virtual void setOrigin(bool vertical, double origin, bool animated) = 0;
};
