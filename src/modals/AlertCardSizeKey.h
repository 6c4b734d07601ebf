#pragma once

#include "modals/AlertCardMeasurement.h"

#include <optional>

// How the alert card's size reports combine: an empty report, or one of zero width and height,
// keeps the current value; any other report replaces it.
struct AlertCardSizeKey
{
    static void reduce(std::optional<AlertCardMeasurement>& value, const std::optional<AlertCardMeasurement>& next)
    {
        if (!next || (next->size.width() == 0 && next->size.height() == 0))
            return;
        value = next;
    }
};
