/*
 * Translates a dock edge to and from the text kept in the user defaults. Reading searches the same
 * switch that writing uses, so the two directions cannot drift apart.
 */
#include "dock/DockEdge.h"

#include "platform/core/UserDefaults.h"

namespace DockEdges {

QString rawValue(DockEdge edge)
{
    switch (edge) {
    case DockEdge::left:
        return QStringLiteral("left");
    case DockEdge::right:
        return QStringLiteral("right");
    case DockEdge::top:
        return QStringLiteral("top");
    case DockEdge::bottom:
        return QStringLiteral("bottom");
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return QStringLiteral("left");
}

std::optional<DockEdge> fromRawValue(const QString& raw)
{
    for (DockEdge edge : all()) {
        if (rawValue(edge) == raw)
            return edge;
    }
    return std::nullopt;
}

bool isVertical(DockEdge edge)
{
    return edge == DockEdge::left || edge == DockEdge::right;
}

DockEdge load(const UserDefaults& defaults)
{
    return fromRawValue(defaults.stringValue(QLatin1String(storageKey))).value_or(DockEdge::left);
}

void save(DockEdge edge, UserDefaults& defaults)
{
    defaults.setValue(QLatin1String(storageKey), rawValue(edge));
}

} // namespace DockEdges
