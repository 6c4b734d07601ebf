#pragma once

#include <QRegion>

#include <cstdint>
#include <optional>

struct xcb_connection_t;

// The X SHAPE extension's two shapes of a window, in its device pixels.
namespace XShape {

enum class Kind { drawn, input };

// Sets the window's shape of that kind to `region`; none gives the window its whole rectangle back.
void give(xcb_connection_t* connection, std::uint32_t window, Kind kind, const std::optional<QRegion>& region);

} // namespace XShape
