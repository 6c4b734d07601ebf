#pragma once

#include <QList>
#include <QSize>

#include <optional>

struct xcb_connection_t;

// The current video mode of one active RandR monitor.
struct RandrDisplayMode
{
    // The monitor's name atom, the display id the rest of the application uses.
    quint32 displayId = 0;
    bool isPrimary = false;
    // None when the monitor has no output driven by a mode (a monitor set on no output).
    std::optional<QSize> pixelSize;
    std::optional<double> refreshHz;
};

namespace RandrDisplayModes {

// The active monitors of every X screen in the server's order, each with its first output's
// current mode; empty without an X server or RandR 1.5.
QList<RandrDisplayMode> query(xcb_connection_t* connection);

} // namespace RandrDisplayModes
