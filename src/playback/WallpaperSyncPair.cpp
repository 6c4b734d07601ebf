/*
 * Chooses by precedence: a playing catalog loop beats a saved version, which beats a stored custom
 * assignment. A loop whose title is unknown is reported with its id in both fields.
 */
#include "playback/WallpaperSyncPair.h"

WallpaperSyncPair WallpaperSyncPair::describe(const MainDisplay& display, const TitleLookup& title)
{
    if (display.playingLoopId) {
        const QString& id = *display.playingLoopId;
        return {id, title ? title(id).value_or(id) : id};
    }
    const QString custom = QStringLiteral("custom");
    if (display.playsSavedVersion)
        return {custom, custom};
    if (display.storedAssignment && display.storedAssignment->isCustom())
        return {custom, custom};
    const QString none = QStringLiteral("none");
    return {none, none};
}
