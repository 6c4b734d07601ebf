#pragma once

#include <QSizeF>
#include <QUuid>

// The laid-out size of one alert's card, as the card reported it.
struct AlertCardMeasurement
{
    QUuid id;
    QSizeF size;

    bool operator==(const AlertCardMeasurement&) const = default;
};
