#pragma once

#include <QList>
#include <QString>

#include <optional>

class UserDefaults;

// The screen edge the dock sits along. The user's choice is kept across launches as its raw value.
enum class DockEdge { left, right, top, bottom };

namespace DockEdges {

inline constexpr const char* storageKey = "tavro.dock.edge.v1";

// Every edge, in the order menus list them.
inline const QList<DockEdge>& all()
{
    static const QList<DockEdge> edges{DockEdge::left, DockEdge::right, DockEdge::top, DockEdge::bottom};
    return edges;
}

QString rawValue(DockEdge edge);
// Exactly the four raw values, case-sensitive; anything else is none.
std::optional<DockEdge> fromRawValue(const QString& raw);
bool isVertical(DockEdge edge);

// The stored edge; left when nothing usable is stored.
DockEdge load(const UserDefaults& defaults);
void save(DockEdge edge, UserDefaults& defaults);

} // namespace DockEdges
