#pragma once

#include "engine/DisplayAssignments.h"
#include "playback/PlayRequestGenerations.h"
#include "playback/PlaySource.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

class WallpaperEngine;
struct LoopEdit;

// The user's explicit choices of what the displays show: a catalog loop, an own video or a saved
// version on one display or on all, and stopping them again. Each path ends the play sessions it
// replaces, records what the displays now show and brings the breadcrumb and sync up to date. The
// coordinator and the dock reach the application's paths through this. Main thread only.
class PlayPaths
{
public:
    virtual ~PlayPaths() = default;

    // The engine the paths play on; null before launch made it.
    virtual WallpaperEngine* engine() const = 0;

    // A catalog loop (cached) on every connected display, or on one.
    virtual void playLoop(const QUrl& fileURL, const QString& loopId, PlaySource source) = 0;
    virtual void playLoop(const QUrl& fileURL, const QString& loopId, quint32 displayID, PlaySource source) = 0;
    // One of the user's own videos on every display.
    virtual void playCustomWallpaper(const QUrl& fileURL) = 0;
    // The stored file of a saved version on one display, or on every display without one.
    virtual void playEdit(const LoopEdit& edit, const QUrl& fileURL, std::optional<quint32> displayID) = 0;
    // Ends every play session with the reason and stops playback on every display; what is
    // stored for the displays stays.
    virtual void stopLoop(const QString& reason) = 0;
    // Stops one display and forgets its stored choice and manual freeze.
    virtual void stopLoop(quint32 displayID, const QString& reason) = 0;
    // The generation of the latest request per display; the paths above move it.
    virtual PlayRequestGenerations& playRequests() = 0;
    // What is stored for the display by its UUID; none without a UUID or an entry of its own.
    virtual std::optional<DisplayAssignments::Assignment> storedAssignment(quint32 displayID) const = 0;
};
