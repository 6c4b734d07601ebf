#pragma once

#include "dock/DockMagnifyModel.h"

// The strip's fixed lengths along its axis: a vertical strip (left and right docks) lays 16:9
// tiles of the full magnified width end to end by their height.
namespace DockStripMetrics {

inline constexpr double spacing = 10;
inline constexpr int tilesPerPage = 4;

inline double slot(bool vertical)
{
    const double full = DockMagnifyModel::pointerCascade.at(0);
    return vertical ? full * 9 / 16 : full;
}
inline double pitch(bool vertical) { return slot(vertical) + spacing; }
inline double pageDistance(bool vertical) { return tilesPerPage * pitch(vertical); }

} // namespace DockStripMetrics
