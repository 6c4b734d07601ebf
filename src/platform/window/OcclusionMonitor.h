#pragma once

#include "platform/window/OcclusionRule.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QTimer>
#include <QWindow>

#include <optional>

class QSocketNotifier;

// Which displays' wallpaper windows cannot be seen on X11, from the window manager's stacking list:
// see OcclusionRule for the rule. A dedicated connection to the X server listens to the root window
// (_NET_CLIENT_LIST_STACKING, _NET_CURRENT_DESKTOP) and to every client window and its frame
// (_NET_WM_STATE, _NET_WM_DESKTOP, configure, map and unmap); the application's own panels (DockPanel)
// never cover a display. Changes are coalesced and the set is
// recomputed, and occlusionChanged() fires when it differs from the last one.
// Without an X server the monitor stays inert: nothing is ever occluded.
class OcclusionMonitor : public QObject
{
    Q_OBJECT
public:
    static constexpr int coalesceIntervalMs = 50;

    explicit OcclusionMonitor(QObject* parent = nullptr);
    ~OcclusionMonitor() override;

    bool isAvailable() const { return m_connection != nullptr; }

    // The engine's wallpaper windows and the rect of each display in Qt's global coordinates. Does not recompute by
    // itself; call recompute() when the answer is wanted at once.
    void setWallpaperWindows(const QHash<quint32, QWindow*>& windows, const QHash<quint32, QRect>& displayRects);
    // Only displays with a wallpaper window are ever in it.
    QSet<quint32> occludedDisplays() const { return m_occluded; }
    // Reads the window manager's state now; emits occlusionChanged() when the set changed.
    void recompute();

signals:
    void occlusionChanged(const QSet<quint32>& occludedDisplays);
    // The current desktop (workspace) changed; the engine puts its windows back on their frames.
    void activeDesktopChanged();

private:
    void internAtoms();
    void drainEvents(bool readSocket);
    void handleEvent(const void* event);
    // Recomputes within coalesceIntervalMs of the first change, however many follow.
    void scheduleRecompute();
    static QSet<quint32> ownPanelIds();
    QList<quint32> stackingList();
    std::optional<quint32> currentDesktop();
    QList<ClientWindowState> readClients(const QList<quint32>& clients);
    void watchClients(const QList<quint32>& clients);

    struct xcb_connection_t* m_connection = nullptr;
    quint32 m_root = 0;
    QSocketNotifier* m_notifier = nullptr;
    QTimer m_coalesce;
    QHash<quint32, QPointer<QWindow>> m_windows;
    QHash<quint32, QRect> m_displayRects;
    QSet<quint32> m_watched;
    QSet<quint32> m_occluded;

    struct Atoms
    {
        quint32 clientListStacking = 0, currentDesktop = 0, wmState = 0, wmDesktop = 0, fullscreen = 0,
                maximizedVert = 0, maximizedHorz = 0, hidden = 0, windowType = 0, typeDesktop = 0, typeDock = 0;
    } m_atoms;
};
