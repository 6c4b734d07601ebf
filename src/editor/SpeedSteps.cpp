#include "editor/SpeedSteps.h"

#include <charconv>
#include <cmath>

double SpeedSteps::snapped(double speed)
{
    // A division gives the double nearest to the hundredth; a product with `step` may miss it.
    return std::round(speed * stepsPerUnit) / stepsPerUnit;
}

QString SpeedSteps::twoDecimals(double speed)
{
    // std::to_chars ignores the locale (printf would write "0,5" under a comma LC_NUMERIC).
    char buffer[64];
    const std::to_chars_result result =
        std::to_chars(buffer, buffer + sizeof buffer, snapped(speed), std::chars_format::fixed, 2);
    return QString::fromLatin1(buffer, int(result.ptr - buffer));
}

QString SpeedSteps::shortText(double speed)
{
    QString text = twoDecimals(speed);
    while (text.endsWith(QLatin1Char('0')) && text.indexOf(QLatin1Char('.')) < text.size() - 2)
        text.chop(1);
    return text;
}
