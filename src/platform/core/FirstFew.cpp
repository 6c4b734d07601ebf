/*
 * Joins names with commas, replacing those past the limit with their count.
 */
#include "platform/core/FirstFew.h"

namespace Log {

QString firstFew(const QStringList& names, qsizetype shown)
{
    // Also keeps first() within the list.
    if (names.size() <= shown)
        return names.join(QStringLiteral(", "));
    return names.first(shown).join(QStringLiteral(", ")) + QStringLiteral(" and %1 more").arg(names.size() - shown);
}

} // namespace Log
