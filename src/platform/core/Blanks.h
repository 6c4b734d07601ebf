#pragma once

#include <QChar>
#include <QString>

// Blanks on one line: the tab and every Unicode space separator (U+0020, U+00A0, U+3000, …).
// Line breaks are no blanks: a query or name typed with one keeps it.
namespace Blanks {

bool isBlank(QChar character);
// The text without leading and trailing blanks; case and everything inside stay as they are.
QString trimmed(const QString& text);

} // namespace Blanks
