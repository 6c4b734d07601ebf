#pragma once

#include <QList>
#include <QSize>
#include <QVariantMap>

#include <optional>

// The launch's display profile event: how many displays, their resolutions and the main
// display's refresh rate.
namespace DisplayProfile {

constexpr const char* eventName = "tavro_display_profile";
// The most displays listed.
constexpr int maxDisplays = 16;

// What the window system reports at launch.
struct Reading
{
    // Each active display's current mode in pixels, in the window system's order; none when
    // the mode cannot be read.
    QList<std::optional<QSize>> modes;
    // The main display's mode refresh rate; none without a readable mode.
    std::optional<double> mainModeRefreshHz;
    // The refresh rate of the toolkit screen showing the main display; none without one.
    std::optional<double> mainScreenRefreshHz;
};

// The event's parameters; none when no display is listed.
std::optional<QVariantMap> parameters(const Reading& reading);

// Reads the displays from RandR and the toolkit's screens.
Reading read();

} // namespace DisplayProfile
