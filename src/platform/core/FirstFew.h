#pragma once

#include <QStringList>

namespace Log {

// For a line about many files: the first few names, then how many more ("a, b, c and 2497 more").
QString firstFew(const QStringList& names, qsizetype shown = 3);

} // namespace Log
