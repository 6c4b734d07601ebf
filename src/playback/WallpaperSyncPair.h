#pragma once

#include "engine/DisplayAssignments.h"

#include <QString>

#include <functional>
#include <optional>

// What the user's cloud document is told the main display shows: a catalog loop's id and title,
// "custom" for the user's own video or a saved version, or "none".
struct WallpaperSyncPair
{
    QString loopId;
    QString loopTitle;

    // The main display's state, tested in this order.
    struct MainDisplay
    {
        // The catalog loop the engine plays there.
        std::optional<QString> playingLoopId;
        // A saved version plays there.
        bool playsSavedVersion = false;
        // The display's stored assignment; none without one or without a display UUID.
        std::optional<DisplayAssignments::Assignment> storedAssignment;
    };
    // The catalog title of a loop id; none when the catalog lacks it or is not loaded.
    using TitleLookup = std::function<std::optional<QString>(const QString& loopId)>;

    static WallpaperSyncPair describe(const MainDisplay& display, const TitleLookup& title);

    bool operator==(const WallpaperSyncPair&) const = default;
};
