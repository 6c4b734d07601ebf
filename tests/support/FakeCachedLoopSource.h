#pragma once

#include "engine/CachedLoopSource.h"
#include "platform/core/Error.h"

#include <QHash>
#include <QSet>
#include <QStringList>

// A download cache and catalog that the test fills: which loops are on disk, which of them cannot
// be handed out, and each loop's hero still address.
class FakeCachedLoopSource : public CachedLoopSource
{
public:
    // Loop id → the cached file.
    QHash<QString, QUrl> files;
    // Cached loops whose file the cache fails to hand out.
    QSet<QString> failing;
    // Loop id → hero still address as the catalog gives it.
    QHash<QString, QString> heroStills;
    int playbackRequests = 0;
    // The loops discarded as unplayable, in order.
    QStringList discarded;

    bool isCached(const QString& loopId) const override { return files.contains(loopId) || failing.contains(loopId); }

    QCoro::Task<QUrl> playbackURL(QString loopId) override
    {
        ++playbackRequests;
        if (failing.contains(loopId))
            throw Error(QStringLiteral("The cached file of this loop is missing."));
        co_return files.value(loopId);
    }

    void discardUnplayable(const QString& loopId, const QUrl& file) override
    {
        if (files.value(loopId) != file)
            return;
        files.remove(loopId);
        discarded.append(loopId);
    }

    std::optional<QString> heroStillUrl(const QString& loopId) const override
    {
        const auto it = heroStills.constFind(loopId);
        return it == heroStills.cend() ? std::nullopt : std::optional<QString>(*it);
    }
};
