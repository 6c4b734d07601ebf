#pragma once

#include "dock/DockEdge.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// What the tray icon's menu holds and how a click on the icon is answered, without any tray host or
// widget, so that both can be checked on their own. The menu is built from this list every time it
// opens.
namespace StatusMenuModel {

inline constexpr int reopenGuardMs = 600;

struct Entry
{
    enum class Kind { header, performance, separator, item, submenu };
    enum class Action { none, toggleFreezeAll, openWindow, setDockEdge, showSettings, checkForUpdates, showAbout, quit };

    Kind kind = Kind::separator;
    QString title;
    Action action = Action::none;
    // The edge's raw value for the "Dock Position" items.
    QString representedObject;
    bool checkable = false;
    bool checked = false;
    // "Ctrl+Q" form; empty for none.
    QString shortcut;
    QList<Entry> children;
};

struct State
{
    // Displays that have a player, and frozen displays.
    bool anyPlayer = false;
    bool anyFrozen = false;
    DockEdge edge = DockEdge::left;

    bool operator==(const State&) const = default;
};

QList<Entry> entries(const State& state);

// The tray host's report of a click, when there is one.
enum class Click { left, right };
// A left click toggles the dock (or asks for a sign-in); a right click or a Control-held left click
// opens the menu, except the click that closed the menu moments ago.
enum class Response { primary, openMenu, swallowed };

// Decides a click and clears `menuClosedAt` when the click is swallowed. No click at all counts as a
// left one.
Response respond(std::optional<Click> click, bool controlHeld, std::optional<QDateTime>& menuClosedAt,
                 const QDateTime& now);

// The text of the performance explainer for a machine with `cores` processors online.
QString perfExplainerMessage(int cores);

} // namespace StatusMenuModel
