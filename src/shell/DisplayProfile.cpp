/*
 * Builds the parameters of the display profile event in two steps: read() gathers modes and
 * refresh rates from RandR and the toolkit's screens, and parameters() turns such a reading into
 * the event's values. The second step touches no window system, so it works on any Reading.
 */
#include "shell/DisplayProfile.h"

#include "platform/display/RandrDisplayModes.h"
#include "platform/display/X11Connection.h"
#include "platform/display/X11ScreenSource.h"

#include <QScreen>
#include <QStringList>

#include <cmath>

namespace DisplayProfile {

namespace {

// Halves away from zero, as the event has always reported them.
int roundedHz(double hz)
{
    return static_cast<int>(std::lround(hz));
}

} // namespace

std::optional<QVariantMap> parameters(const Reading& reading)
{
    const QList<std::optional<QSize>> modes = reading.modes.mid(0, maxDisplays);
    if (modes.isEmpty())
        return std::nullopt;
    QStringList resolutions;
    // An unreadable mode keeps its place as 0x0, so the number of resolutions still equals
    // display_count.
    for (const std::optional<QSize>& mode : modes)
        resolutions << (mode ? QStringLiteral("%1x%2").arg(mode->width()).arg(mode->height()) : QStringLiteral("0x0"));
    QVariantMap parameters{
        {QStringLiteral("display_count"), int(modes.size())},
        {QStringLiteral("resolutions"), resolutions.join(QLatin1Char(','))},
    };
    int refreshHz = reading.mainModeRefreshHz ? roundedHz(*reading.mainModeRefreshHz) : 0;
    // Zero stands for a missing rate and for one that rounds to nothing, such as 0.4; both fall
    // back to the toolkit's rate. A mode rate of 59.94 gives 60 and needs no fallback.
    if (refreshHz == 0) {
        if (!reading.mainScreenRefreshHz)
            return parameters;
        refreshHz = roundedHz(*reading.mainScreenRefreshHz);
    }
    if (refreshHz > 0)
        parameters.insert(QStringLiteral("primary_refresh_hz"), refreshHz);
    return parameters;
}

Reading read()
{
    Reading reading;
    const X11ScreenSource& screens = X11ScreenSource::shared();
    const quint32 mainDisplayId = screens.mainDisplayId();
    for (const RandrDisplayMode& mode : RandrDisplayModes::query(X11Connection::current())) {
        reading.modes.append(mode.pixelSize);
        if (mode.displayId == mainDisplayId)
            reading.mainModeRefreshHz = mode.refreshHz;
    }
    for (const ScreenDescriptor& screen : screens.screens()) {
        // An id of 0 means no main display, so it must not match a screen whose own id is 0.
        if (mainDisplayId != 0 && screen.displayId == mainDisplayId && screen.screen)
            reading.mainScreenRefreshHz = screen.screen->refreshRate();
    }
    return reading;
}

} // namespace DisplayProfile
