/*
 * Lets QML ask for DockTileView's geometry with the edge given as a string, which edgeOf() turns
 * into a DockEdge before each edge-dependent call is passed on.
 */
#include "dock/DockTileGeometry.h"

#include "dock/DockTileView.h"

namespace {

// A string that names no edge counts as the left edge instead of failing.
DockEdge edgeOf(const QString& raw)
{
    return DockEdges::fromRawValue(raw).value_or(DockEdge::left);
}

} // namespace

qreal DockTileGeometry::restWidth() { return DockTileView::restWidth; }
qreal DockTileGeometry::restHeight() { return DockTileView::restHeight; }
qreal DockTileGeometry::maximumWidth() { return DockTileView::maximumWidth; }
qreal DockTileGeometry::cornerRadius() { return DockTileView::cornerRadius; }

QSizeF DockTileGeometry::layoutFrame(const QString& edge)
{
    return DockTileView::layoutFrame(edgeOf(edge));
}

QPointF DockTileGeometry::scaleAnchor(const QString& edge)
{
    return DockTileView::scaleAnchor(edgeOf(edge));
}

QPointF DockTileGeometry::tileOrigin(const QString& edge)
{
    return DockTileView::tileOrigin(edgeOf(edge));
}

QPointF DockTileGeometry::chipPosition(const QString& edge, qreal width, qreal chipWidth, qreal chipHeight)
{
    DockTileView tile;
    tile.edge = edgeOf(edge);
    tile.width = width;
    // chipCentre() gives the middle, but the result is the top-left corner: a 40 by 20 chip
    // centred at (60, 50) goes to (40, 40).
    const QPointF centre = tile.chipCentre(QSizeF(chipWidth, chipHeight));
    return {centre.x() - chipWidth / 2, centre.y() - chipHeight / 2};
}
