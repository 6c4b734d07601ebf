/*
 * Adapts the download cache and the catalog to the loop source interface the engine plays from,
 * mostly by forwarding. Both are held by reference and not owned, so they must outlive this
 * object.
 */
#include "shell/CatalogLoopSource.h"

#include "catalog/CacheManager.h"
#include "catalog/LoopCatalog.h"

CatalogLoopSource::CatalogLoopSource(CacheManager& cache, LoopCatalog& catalog, QObject* parent)
    : QObject(parent)
    , m_cache(cache)
    , m_catalog(catalog)
{
}

bool CatalogLoopSource::isCached(const QString& loopId) const
{
    return m_cache.isCached(loopId);
}

QCoro::Task<QUrl> CatalogLoopSource::playbackURL(QString loopId)
{
    return m_cache.playbackURL(std::move(loopId));
}

void CatalogLoopSource::discardUnplayable(const QString& loopId, const QUrl& file)
{
    // The cache is given a local path here, so a URL that is not a local file arrives as an empty
    // string.
    m_cache.discardUnplayable(loopId, file.toLocalFile());
}

std::optional<QString> CatalogLoopSource::heroStillUrl(const QString& loopId) const
{
    const std::optional<Loop> loop = m_catalog.loop(loopId);
    if (!loop)
        return std::nullopt;
    return loop->heroStillUrl;
}

#include "moc_CatalogLoopSource.cpp"
