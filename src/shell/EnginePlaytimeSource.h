#pragma once

#include "telemetry/PlaytimeSource.h"

class LoopCatalog;
class WallpaperEngine;

// The play-time tracker's view of the wallpaper engine and the live catalog.
class EnginePlaytimeSource final : public PlaytimeSource
{
    Q_OBJECT
public:
    EnginePlaytimeSource(WallpaperEngine& engine, LoopCatalog& catalog, QObject* parent = nullptr);

    QSet<quint32> renderingDisplays() const override;
    QHash<quint32, QString> loopIdsPerDisplay() const override;
    qsizetype catalogLoopCount() const override;
    std::optional<Loop> catalogLoop(const QString& loopId) const override;

private:
    WallpaperEngine& m_engine;
    LoopCatalog& m_catalog;
};
