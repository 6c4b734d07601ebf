/*
 * Decides from window states already read which displays are hidden; it keeps no state between
 * calls. occludedDisplays() judges each window by itself, so stacking order plays no part, and two
 * windows that cover half a display each do not hide it.
 */
#include "platform/window/OcclusionRule.h"

namespace {

bool isOnCurrentDesktop(const ClientWindowState& window, std::optional<quint32> currentDesktop)
{
    if (!window.desktop || !currentDesktop || *window.desktop == ClientWindowState::allDesktops)
        return true;
    return *window.desktop == *currentDesktop;
}

qint64 overlapArea(const QRect& a, const QRect& b)
{
    const QRect overlap = a.intersected(b);
    return overlap.isEmpty() ? 0 : qint64(overlap.width()) * overlap.height();
}

// The display a window is on: the one it overlaps most (ties go to the lowest id, for a stable answer).
std::optional<quint32> displayOf(const QRect& geometry, const QHash<quint32, QRect>& displayRects)
{
    std::optional<quint32> best;
    // Starting at 0 means that a window overlapping no display gets none.
    qint64 bestArea = 0;
    for (auto it = displayRects.cbegin(); it != displayRects.cend(); ++it) {
        const qint64 area = overlapArea(geometry, it.value());
        if (area > bestArea || (area == bestArea && area > 0 && best && it.key() < *best)) {
            best = it.key();
            bestArea = area;
        }
    }
    return best;
}

} // namespace

QSet<quint32> OcclusionRule::occludedDisplays(const QList<ClientWindowState>& windows,
                                              const QHash<quint32, QRect>& displayRects,
                                              std::optional<quint32> currentDesktop,
                                              const QSet<quint32>& wallpaperWindows)
{
    QSet<quint32> occluded;
    for (const ClientWindowState& window : windows) {
        if (window.hidden || window.desktopOrDock || wallpaperWindows.contains(window.window)
            || !isOnCurrentDesktop(window, currentDesktop) || window.geometry.isEmpty())
            continue;
        // A maximised window leaves room for panels, so its geometry may not contain the display:
        // 1920x1040 on 1920x1080 counts through its flags.
        if (window.fullscreen || (window.maximizedVertically && window.maximizedHorizontally)) {
            if (const auto display = displayOf(window.geometry, displayRects))
                occluded.insert(*display);
        }
        // Runs for flagged windows too: one of 3840x1080 over two 1920x1080 displays side by side
        // hides both, while displayOf() names one.
        for (auto it = displayRects.cbegin(); it != displayRects.cend(); ++it) {
            if (window.geometry.contains(it.value()))
                occluded.insert(it.key());
        }
    }
    return occluded;
}
