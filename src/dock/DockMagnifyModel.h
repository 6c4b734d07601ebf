#pragma once

#include <QList>

#include <optional>

// The strip's width rule: a raised-cosine bump that follows the pointer, and minimum widths for
// the selected tile and its two neighbours. Widths are in points along the tile's long side.
namespace DockMagnifyModel {

inline constexpr double baseWidth = 230;
inline constexpr double bumpHeight = 34;
// Distance from the pointer at which the bump is back to baseWidth.
inline constexpr double bumpHalfWidth = 163;
// Minimum width of the selected tile (0) and of each neighbour (1).
inline const QList<double> selectedCascade{264, 241};
// Element 0 is the full magnified width, the slot a horizontal strip gives each tile.
inline const QList<double> pointerCascade{264};

// One width per centre, in order; centres are positions along the strip's axis.
QList<double> continuousWidths(const QList<double>& centers, std::optional<double> pointer,
                               std::optional<int> selectedIndex);

} // namespace DockMagnifyModel
