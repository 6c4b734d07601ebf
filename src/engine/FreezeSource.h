#pragma once

#include <QString>

// Who froze a display: the user, or the battery policy.
enum class FreezeSource { manual, battery };

// The name used in notifications: "manual" or "battery".
inline QString rawValue(FreezeSource source)
{
    return source == FreezeSource::battery ? QStringLiteral("battery") : QStringLiteral("manual");
}
