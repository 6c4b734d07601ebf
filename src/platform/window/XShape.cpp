/*
 * Turns an optional region into one SHAPE request for a window's drawn or input outline, queued on
 * the caller's connection.
 */
#include "platform/window/XShape.h"

#include <QList>

#include <xcb/shape.h>
#include <xcb/xcb.h>

void XShape::give(xcb_connection_t* connection, std::uint32_t window, Kind kind, const std::optional<QRegion>& region)
{
    const xcb_shape_kind_t shapeKind = kind == Kind::drawn ? XCB_SHAPE_SK_BOUNDING : XCB_SHAPE_SK_INPUT;
    if (!region) {
        xcb_shape_mask(connection, XCB_SHAPE_SO_SET, shapeKind, window, 0, 0, XCB_NONE);
        return;
    }
    QList<xcb_rectangle_t> rectangles;
    for (const QRect& each : *region)
        rectangles.append({qint16(each.x()), qint16(each.y()), quint16(each.width()), quint16(each.height())});
    // An empty region sends no rectangles and leaves the window no area of this kind, whereas a
    // missing region lifts the restriction.
    xcb_shape_rectangles(connection, XCB_SHAPE_SO_SET, shapeKind, XCB_CLIP_ORDERING_UNSORTED, window, 0, 0,
                         quint32(rectangles.size()), rectangles.constData());
}
