/*
 * Presents the engine and the catalog as one PlaytimeSource: their change signals are passed
 * straight on as the base class's own, and each getter asks the engine or the catalog at the
 * moment of the call, so no copy kept here can go stale.
 */
#include "shell/EnginePlaytimeSource.h"

#include "catalog/LoopCatalog.h"
#include "engine/WallpaperEngine.h"

// Both objects are held by reference and not owned, so they must outlive any call to the getters.
EnginePlaytimeSource::EnginePlaytimeSource(WallpaperEngine& engine, LoopCatalog& catalog, QObject* parent)
    : PlaytimeSource(parent)
    , m_engine(engine)
    , m_catalog(catalog)
{
    connect(&engine, &WallpaperEngine::renderingDisplaysChanged, this, &PlaytimeSource::renderingDisplaysChanged);
    connect(&engine, &WallpaperEngine::loopIdsPerDisplayChanged, this, &PlaytimeSource::loopIdsPerDisplayChanged);
    connect(&catalog, &LoopCatalog::loopsChanged, this, &PlaytimeSource::catalogLoopsChanged);
}

QSet<quint32> EnginePlaytimeSource::renderingDisplays() const
{
    return m_engine.renderingDisplays();
}

QHash<quint32, QString> EnginePlaytimeSource::loopIdsPerDisplay() const
{
    return m_engine.loopIdsPerDisplay();
}

qsizetype EnginePlaytimeSource::catalogLoopCount() const
{
    return m_catalog.loops().size();
}

std::optional<Loop> EnginePlaytimeSource::catalogLoop(const QString& loopId) const
{
    return m_catalog.loop(loopId);
}

#include "moc_EnginePlaytimeSource.cpp"
