#pragma once

#include <QString>

namespace ReleaseVersion {

// Orders two dotted versions part by part ("1.10" after "1.9"), a missing part counting as "0",
// so "1.2" and "1.2.0" are the same release. Within a part, runs of digits compare by value and
// other characters one by one. Negative, zero or positive as a is before, equal to or after b.
int compare(const QString& a, const QString& b);

// Whether `offered` is a later release than `running`.
inline bool isNewer(const QString& offered, const QString& running) { return compare(offered, running) > 0; }

} // namespace ReleaseVersion
