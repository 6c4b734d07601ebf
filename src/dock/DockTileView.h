#pragma once

#include "dock/DockEdge.h"
#include "dock/DockThumb.h"
#include "dock/DockTileState.h"

#include <QPointF>
#include <QSizeF>

#include <functional>

// One tile of the strip as a value: what it shows, how wide the strip magnifies it, the edge, its
// selection and label flags, and its tap action. The tile's look depends only on the fields its
// equality compares, so an equal tile is never redrawn, whatever its tap action. The geometry below
// is what the tile's view draws with.
struct DockTileView
{
    DockTileState state;
    DockThumb thumb;
    // The magnified width: restWidth at rest, at most maximumWidth.
    double width = restWidth;
    DockEdge edge = DockEdge::left;
    bool isSelected = false;
    bool showsLabel = false;
    std::function<void()> onTap;

    static constexpr double restWidth = 230;
    static constexpr double restHeight = 129.375;
    static constexpr double maximumWidth = 264;
    static constexpr double maximumHeight = maximumWidth * 9 / 16;
    static constexpr double cornerRadius = 8;
    // Between the drawn tile and its title chip.
    static constexpr double chipGap = 12;
    // Below the drawn tile's bottom on top and bottom docks.
    static constexpr double chipDrop = 30;

    // Width, selection, label, edge, item id, on, checked, thumbnail and title, in that order;
    // never the tap action.
    bool operator==(const DockTileView& other) const;

    // The magnification.
    double scale() const { return width / restWidth; }
    // The fixed frame the tile takes in the strip: it reserves the largest magnified size across
    // the strip, so a growing tile never moves its neighbours.
    static QSizeF layoutFrame(DockEdge edge);
    // The point the tile scales about, as fractions of the drawn tile (0,0 top-left): the side
    // toward the dock's edge, the top for top and bottom docks.
    static QPointF scaleAnchor(DockEdge edge);
    // Where the drawn tile lies in its layout frame, at rest.
    static QPointF tileOrigin(DockEdge edge);
    // The title chip's centre, relative to the layout frame's top-left, for a chip of `chipSize`.
    QPointF chipCentre(const QSizeF& chipSize) const;
    // Whether a point of the layout frame's coordinates takes the tap: the frame, never the part
    // of a magnified drawing beyond it.
    static bool hits(DockEdge edge, const QPointF& point);
    // Whether the title chip shows: when asked, and always for "Add Your Own" and "Playlists".
    bool chipShown() const { return showsLabel || alwaysShowsChip(state.item); }
    static bool alwaysShowsChip(const DockItem& item);
};
