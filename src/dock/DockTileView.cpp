/*
 * Compares tiles and places their parts in a frame whose size depends on the edge alone, never on
 * the current magnification. Side docks get 230 by 148.5, top and bottom docks 264 by 129.375, so
 * there is room to grow along the strip but none across it. tileOrigin(), chipCentre() and hits()
 * all measure from that frame's top-left and have to change together with it.
 */
#include "dock/DockTileView.h"

#include <QRectF>

bool DockTileView::operator==(const DockTileView& other) const
{
    return width == other.width && isSelected == other.isSelected && showsLabel == other.showsLabel && edge == other.edge
        && state.item.id() == other.state.item.id() && state.on == other.state.on && state.checked == other.state.checked
        && thumb == other.thumb && state.item.title() == other.state.item.title();
}

QSizeF DockTileView::layoutFrame(DockEdge edge)
{
    return DockEdges::isVertical(edge) ? QSizeF(restWidth, maximumHeight) : QSizeF(maximumWidth, restHeight);
}

QPointF DockTileView::scaleAnchor(DockEdge edge)
{
    switch (edge) {
    case DockEdge::left:
        return {0, 0.5};
    case DockEdge::right:
        return {1, 0.5};
    case DockEdge::top:
    case DockEdge::bottom:
        break;
    }
    return {0.5, 0};
}

// On side docks the tile starts at y = (148.5 - 129.375) / 2 = 9.5625; on top and bottom docks at
// x = (264 - 230) / 2 = 17.
QPointF DockTileView::tileOrigin(DockEdge edge)
{
    const QSizeF frame = layoutFrame(edge);
    // Side docks: vertically centred, against the frame's leading or trailing side; top and
    // bottom docks: horizontally centred, at the top.
    if (DockEdges::isVertical(edge))
        return {edge == DockEdge::left ? 0.0 : frame.width() - restWidth, (frame.height() - restHeight) / 2};
    return {(frame.width() - restWidth) / 2, 0};
}

// The centre may lie outside the frame. On a right dock at width 264 it is at x = 230 - 264 - 12 =
// -46, less half the chip's width.
QPointF DockTileView::chipCentre(const QSizeF& chipSize) const
{
    const QSizeF frame = layoutFrame(edge);
    // Follows the magnified width at 16:9, so on top and bottom docks the chip moves down as the
    // tile grows: 129.375 at rest, 148.5 at most.
    const double drawnHeight = width * 9 / 16;
    switch (edge) {
    case DockEdge::left:
        return {width + chipGap + chipSize.width() / 2, frame.height() / 2};
    case DockEdge::right:
        return {frame.width() - width - chipGap - chipSize.width() / 2, frame.height() / 2};
    case DockEdge::top:
    case DockEdge::bottom:
        break;
    }
    // The chip's bottom lies chipDrop below the drawn tile's bottom.
    return {frame.width() / 2, drawnHeight + chipDrop - chipSize.height() / 2};
}

bool DockTileView::hits(DockEdge edge, const QPointF& point)
{
    return QRectF(QPointF(0, 0), layoutFrame(edge)).contains(point);
}

bool DockTileView::alwaysShowsChip(const DockItem& item)
{
    return item.as<DockItem::AddImport>() || item.as<DockItem::PlaylistsHome>();
}
