#pragma once

#include "engine/CachedLoopSource.h"

#include <QObject>

class CacheManager;
class LoopCatalog;

// What the engine may play of the catalog: loops already in the download cache, and the
// catalog's hero stills for frozen displays.
class CatalogLoopSource : public QObject, public CachedLoopSource
{
    Q_OBJECT

public:
    CatalogLoopSource(CacheManager& cache, LoopCatalog& catalog, QObject* parent = nullptr);

    bool isCached(const QString& loopId) const override;
    QCoro::Task<QUrl> playbackURL(QString loopId) override;
    void discardUnplayable(const QString& loopId, const QUrl& file) override;
    std::optional<QString> heroStillUrl(const QString& loopId) const override;

private:
    CacheManager& m_cache;
    LoopCatalog& m_catalog;
};
