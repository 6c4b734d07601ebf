#pragma once

#include "catalog/LoopCatalog.h"

#include <QStringList>

// Season groups as one line, "Dunes: a b | Other: c", for comparisons.
inline QString seasonText(const QList<LoopCatalog::SeasonGroup>& groups)
{
    QStringList parts;
    for (const auto& [season, loops] : groups) {
        QStringList ids;
        for (const Loop& loop : loops)
            ids.append(loop.id);
        parts.append(season + QStringLiteral(": ") + ids.join(QLatin1Char(' ')));
    }
    return parts.join(QStringLiteral(" | "));
}
