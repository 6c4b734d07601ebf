#pragma once

#include "catalog/Loop.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

// What the play-time tracker follows: the displays that render, the catalog loop each display
// shows, and the catalog. The wallpaper engine and the live catalog in the application
// (EnginePlaytimeSource). Main thread.
class PlaytimeSource : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Displays whose player is actually playing.
    virtual QSet<quint32> renderingDisplays() const = 0;
    // Display id to the catalog loop id it shows; displays without a catalog loop have no entry.
    virtual QHash<quint32, QString> loopIdsPerDisplay() const = 0;
    virtual qsizetype catalogLoopCount() const = 0;
    // The loop with that id in the current catalog.
    virtual std::optional<Loop> catalogLoop(const QString& loopId) const = 0;

signals:
    void renderingDisplaysChanged();
    void loopIdsPerDisplayChanged();
    void catalogLoopsChanged();
};
