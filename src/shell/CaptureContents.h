#pragma once

#include "telemetry/ScreenCaptureObserver.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// What each display visibly shows, as the screen-capture telemetry counts it: a catalog loop by
// its id, a saved version as "edit:" and its id, anything else (the user's own video) as "import".
namespace CaptureContents {

struct Lookups
{
    // A catalog loop's free flag; none when the catalog lacks the loop.
    std::function<std::optional<bool>(const QString& loopId)> loopIsFree;
    // The saved version shown on a display; none when none is.
    std::function<std::optional<QString>(quint32 displayID)> editOnDisplay;
    // The catalog loop a saved version was made from; none when the library lacks the version.
    std::function<std::optional<QString>(const QString& editId)> editSourceLoop;
};

// One entry per display of `live` (display id → the catalog loop it shows, if any), in its order.
QList<ScreenCaptureObserver::CaptureContent> describe(const QHash<quint32, std::optional<QString>>& live,
                                                      const Lookups& lookups);

} // namespace CaptureContents
