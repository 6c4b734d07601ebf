/*
 * Works out which kind of change a version makes from its look, strength and speed, and maps kinds
 * to and from their text.
 */
#include "editor/LoopEditKind.h"

#include "editor/ColorLook.h"

namespace {

LoopEditKind::Value kindFor(const QString& lookId, double strength, std::optional<double> speed)
{
    if (!LoopEditKind::isColorChange(lookId, strength))
        return LoopEditKind::speed;
    // Speed is compared exactly: with a look other than the original at strength 0.5, speed 1.0 or
    // none gives color and 1.25 gives speedColor.
    if (!speed || *speed == 1.0)
        return LoopEditKind::color;
    return LoopEditKind::speedColor;
}

} // namespace

LoopEditKind::LoopEditKind(const QString& lookId, double strength, std::optional<double> speed)
    : m_value(kindFor(lookId, strength, speed))
{
}

bool LoopEditKind::isColorChange(const QString& lookId, double strength)
{
    return lookId != ColorLook::original().id && strength > 0;
}

QString LoopEditKind::rawValue() const
{
    switch (m_value) {
    case speed: return QStringLiteral("speed");
    case color: return QStringLiteral("color");
    case speedColor: return QStringLiteral("speedColor");
    }
    return {};
}

std::optional<LoopEditKind> LoopEditKind::fromRawValue(const QString& rawValue)
{
    // Searches through rawValue() so both directions share one spelling; a new kind must be added
    // to this list too.
    for (Value value : {speed, color, speedColor}) {
        if (LoopEditKind(value).rawValue() == rawValue)
            return LoopEditKind(value);
    }
    return std::nullopt;
}
