#pragma once

#include <QString>
#include <QtGlobal>

#include <charconv>

// Numbers as the cards show them: decimal digits in the C locale, whatever the user's locale says.
namespace CLocaleNumber {

inline QString decimal(qint64 value)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return QString::fromLatin1(digits, int(end - digits));
}

} // namespace CLocaleNumber
