/*
 * Builds the tray menu as a plain list of entries and decides how a click on the icon is answered.
 * The list is worked out from the given state alone, so a changed state shows only in a list built
 * afterwards. What carries over from one click to the next is the caller's record of when the menu
 * closed, which respond reads and may clear.
 */
#include "shell/StatusMenuModel.h"

namespace StatusMenuModel {

namespace {

Entry separator()
{
    // A default Entry has kind separator and no action, so changing that default in the struct
    // would change the menu's dividing lines too.
    return Entry{};
}

Entry item(const QString& title, Entry::Action action)
{
    Entry entry;
    entry.kind = Entry::Kind::item;
    entry.title = title;
    entry.action = action;
    return entry;
}

QString edgeTitle(DockEdge edge)
{
    switch (edge) {
    case DockEdge::left:
        return QStringLiteral("Left");
    case DockEdge::right:
        return QStringLiteral("Right");
    case DockEdge::top:
        return QStringLiteral("Top");
    case DockEdge::bottom:
        return QStringLiteral("Bottom");
    }
    return {};
}

Entry dockPosition(DockEdge current)
{
    Entry entry;
    entry.kind = Entry::Kind::submenu;
    entry.title = QStringLiteral("Dock Position");
    for (DockEdge edge : DockEdges::all()) {
        Entry choice = item(edgeTitle(edge), Entry::Action::setDockEdge);
        // The choices share one action, so this raw value is what tells them apart when one is
        // triggered.
        choice.representedObject = DockEdges::rawValue(edge);
        choice.checkable = true;
        choice.checked = edge == current;
        entry.children.append(choice);
    }
    return entry;
}

} // namespace

QList<Entry> entries(const State& state)
{
    QList<Entry> menu;
    Entry header;
    header.kind = Entry::Kind::header;
    header.title = QStringLiteral("TAVRO");
    menu << header << separator();

    Entry performance;
    performance.kind = Entry::Kind::performance;
    menu << performance << separator();

    // With neither a player nor a frozen display the entry is left out. One frozen display is
    // enough for the unfreeze title.
    if (state.anyPlayer || state.anyFrozen) {
        menu << item(state.anyFrozen ? QStringLiteral("Unfreeze All") : QStringLiteral("Freeze All"),
                     Entry::Action::toggleFreezeAll);
    }
    menu << item(QStringLiteral("Show Dock"), Entry::Action::openWindow);
    menu << dockPosition(state.edge);
    menu << item(QStringLiteral("Settings\u2026"), Entry::Action::showSettings) << separator();
    menu << item(QStringLiteral("Check for Updates\u2026"), Entry::Action::checkForUpdates);
    menu << item(QStringLiteral("About TAVRO"), Entry::Action::showAbout) << separator();
    Entry quit = item(QStringLiteral("Quit TAVRO"), Entry::Action::quit);
    quit.shortcut = QStringLiteral("Ctrl+Q");
    menu << quit;
    return menu;
}

Response respond(std::optional<Click> click, bool controlHeld, std::optional<QDateTime>& menuClosedAt,
                 const QDateTime& now)
{
    // Control counts only together with a reported click: without one the answer is primary even
    // when the key is held.
    const bool asksForMenu = click && (*click == Click::right || controlHeld);
    if (!asksForMenu)
        return Response::primary;
    // The limit is exclusive: 599 ms after closing, the click is swallowed; at 600 it opens the
    // menu. A closing time later than now gives a negative difference and is swallowed as well.
    if (menuClosedAt && menuClosedAt->msecsTo(now) < reopenGuardMs) {
        // Forgetting the time lets the next click open the menu, even within the same 600 ms.
        menuClosedAt.reset();
        return Response::swallowed;
    }
    return Response::openMenu;
}

QString perfExplainerMessage(int cores)
{
    // Each core adds 100 to the scale, so 8 cores give a total of 800%.
    const QString n = QString::number(cores);
    const QStringList paragraphs{
        QStringLiteral("\u2022  TAVRO reports CPU on the same scale as System Monitor, where 100% represents one fully busy "
                       "core. This computer has ")
            + n + QStringLiteral(" cores, for a total scale of ") + QString::number(cores * 100)
            + QStringLiteral("%. Divide by ") + n + QStringLiteral(" to get the share of the whole machine."),
        QStringLiteral("\u2022  Linux does not report GPU usage per app, so the GPU figure reflects the entire system."),
        QStringLiteral("\u2022  Memory is TAVRO's own usage, the same figure System Monitor shows in its Memory column. "
                       "Most of it is the video buffers needed to play a 4K loop, so it settles a few minutes after "
                       "launch and then holds steady."),
        QStringLiteral("\u2022  Part of the wallpaper's work is performed by Linux itself, in the X server and the "
                       "compositor. System Monitor attributes that work to them rather than to TAVRO."),
        QStringLiteral("\u2022  For an overall view of your computer's load, see the CPU graph in System Monitor."),
    };
    return paragraphs.join(QStringLiteral("\n\n"));
}

} // namespace StatusMenuModel
