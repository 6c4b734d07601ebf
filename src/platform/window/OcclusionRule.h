#pragma once

#include <QHash>
#include <QList>
#include <QRect>
#include <QSet>

#include <cstdint>
#include <optional>

// What the window manager says about one top-level client window.
struct ClientWindowState
{
    static constexpr quint32 allDesktops = 0xFFFFFFFF;

    quint32 window = 0;
    // Client geometry in root coordinates.
    QRect geometry;
    // _NET_WM_DESKTOP; none when the window does not say (treated as on the current desktop).
    std::optional<quint32> desktop;
    bool fullscreen = false;
    bool maximizedVertically = false;
    bool maximizedHorizontally = false;
    bool hidden = false;
    // Desktop and dock windows are part of the desktop itself and never hide a wallpaper.
    bool desktopOrDock = false;
};

namespace OcclusionRule {

// The displays whose wallpaper cannot be seen: a display is occluded when a visible window on the
// current desktop covers it, i.e. the window is fullscreen or maximised on that display (the one it
// overlaps most) or its geometry contains the whole display. Minimised windows, windows on other
// desktops, desktop and dock windows and the wallpaper windows themselves are ignored.
QSet<quint32> occludedDisplays(const QList<ClientWindowState>& windows, const QHash<quint32, QRect>& displayRects,
                               std::optional<quint32> currentDesktop, const QSet<quint32>& wallpaperWindows);

} // namespace OcclusionRule
