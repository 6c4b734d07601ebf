#pragma once

#include <QString>

#include <charconv>

// Decimal digits in the C locale, whatever the user's locale says: the cards' counts and minutes.
inline QString decimal(qint64 value)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return QString::fromLatin1(digits, end - digits);
}
