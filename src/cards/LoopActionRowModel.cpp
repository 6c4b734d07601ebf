/*
 * Keeps the state behind a loop card's row of buttons: the loop, the favourites, two popover flags
 * and the engine and playlist sources. Changes from either source are passed straight on as
 * stateChanged, and the derived values are worked out anew when read. The popover flags are also
 * registered with the shared OpenPopovers, keyed by their addresses, so opening and closing must
 * go through the two popover setters to keep both sides in step.
 */
#include "cards/LoopActionRowModel.h"

#include "cards/DecimalText.h"
#include "cards/OpenPopovers.h"
#include "engine/WallpaperEngine.h"
#include "playlists/PlaylistLibrary.h"
#include "theme/VXJColor.h"

namespace {

QColor withOpacity(QColor color, qreal opacity)
{
    // Scales the alpha the colour already has: 0.55 on an opaque colour gives 0.55, on a
    // half-transparent one 0.275.
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

} // namespace

LoopActionRowModel::LoopActionRowModel(QObject* parent)
    : QObject(parent)
{
}

LoopActionRowModel::~LoopActionRowModel()
{
    // The registered close callbacks capture `this` and the keys are addresses inside this object,
    // so both entries are withdrawn before it goes.
    OpenPopovers::shared().setOpen(&m_showPlaylistPopover, false);
    OpenPopovers::shared().setOpen(&m_showDisplaysPopover, false);
}

void LoopActionRowModel::setPlaylistPopover(bool shown)
{
    // The flag is set before the registry is told, so code run from there already sees the new
    // value. The callback handed over closes the popover through this same setter, which clears
    // the flag and notifies.
    m_showPlaylistPopover = shown;
    OpenPopovers::shared().setOpen(&m_showPlaylistPopover, shown, [this] { setPlaylistPopover(false); });
    emit stateChanged();
}

void LoopActionRowModel::setDisplaysPopover(bool shown)
{
    m_showDisplaysPopover = shown;
    OpenPopovers::shared().setOpen(&m_showDisplaysPopover, shown, [this] { setDisplaysPopover(false); });
    emit stateChanged();
}

void LoopActionRowModel::setEngine(WallpaperEngine* engine)
{
    if (engine == m_engine)
        return;
    // Drops the old engine's connection; otherwise its display changes would still be announced
    // here.
    if (m_engine)
        disconnect(m_engine, nullptr, this, nullptr);
    m_engine = engine;
    if (engine)
        connect(engine, &WallpaperEngine::connectedDisplaysChanged, this, &LoopActionRowModel::stateChanged);
    // inputsChanged covers the engine property itself, stateChanged what is derived from it, such
    // as the displays chip.
    emit inputsChanged();
    emit stateChanged();
}

void LoopActionRowModel::setPlaylists(PlaylistLibrary* playlists)
{
    if (playlists == m_playlists)
        return;
    if (m_playlists)
        disconnect(m_playlists, nullptr, this, nullptr);
    m_playlists = playlists;
    if (playlists)
        connect(playlists, &PlaylistLibrary::playlistsChanged, this, &LoopActionRowModel::stateChanged);
    emit inputsChanged();
    emit stateChanged();
}

void LoopActionRowModel::setLoop(const Loop& loop)
{
    // Compared before m_loop is overwritten. A different loop closes the displays popover, while a
    // fresh copy of the same loop leaves it open, and so does the first loop set. The playlist
    // popover is not touched.
    if (m_hasLoop && loop.id != m_loop.id && m_showDisplaysPopover)
        setDisplaysPopover(false);
    m_loop = loop;
    m_hasLoop = true;
    emit loopChanged();
    emit stateChanged();
}

void LoopActionRowModel::setLoopValue(const QVariant& value)
{
    // A value that is not a Loop leaves the current one in place.
    if (value.canConvert<Loop>())
        setLoop(value.value<Loop>());
}

void LoopActionRowModel::setFavoriteIds(const QStringList& ids)
{
    // The comparison includes order, so the same ids in another order count as a change.
    if (ids == m_favoriteIds)
        return;
    m_favoriteIds = ids;
    emit stateChanged();
}

int LoopActionRowModel::playlistCount() const
{
    return m_playlists ? playlistCount(m_playlists->playlists(), m_loop.id) : 0;
}

bool LoopActionRowModel::showsDisplaysChip() const
{
    // The chip needs a choice to offer: with no engine, or fewer than two displays, it is left out
    // of buttons().
    return m_engine && m_engine->connectedDisplays().size() >= 2;
}

QStringList LoopActionRowModel::buttons() const
{
    QStringList names{QStringLiteral("adjust"), QStringLiteral("heart"), QStringLiteral("playlist")};
    // Appended between the fixed names, so "primary" stays last with or without the chip.
    if (showsDisplaysChip())
        names.append(QStringLiteral("displays"));
    names.append(QStringLiteral("primary"));
    return names;
}

void LoopActionRowModel::togglePlaylistPopover()
{
    setPlaylistPopover(!m_showPlaylistPopover);
}

void LoopActionRowModel::toggleDisplaysPopover()
{
    setDisplaysPopover(!m_showDisplaysPopover);
}

void LoopActionRowModel::chooseNewPlaylist()
{
    // The popover is closed first, so whoever handles the request finds it already shut.
    setPlaylistPopover(false);
    emit newPlaylistRequested(itemKind(), m_loop.id, m_loop.title);
}

int LoopActionRowModel::playlistCount(const QList<Playlist>& playlists, const QString& loopId)
{
    return playlistCount(playlists, PlaylistItem{PlaylistItemKind::loop, loopId, {}});
}

int LoopActionRowModel::playlistCount(const QList<Playlist>& playlists, const PlaylistItem& item)
{
    // Counts playlists, not occurrences: a playlist holding the item twice adds one.
    return int(std::count_if(playlists.cbegin(), playlists.cend(),
                             [&](const Playlist& playlist) { return playlist.items.contains(item); }));
}

QString LoopActionRowModel::playlistCountText(int count)
{
    // Only 1 takes the singular: "In 1 playlist", but "In 0 playlists" and "In 2 playlists".
    return QStringLiteral("In ") + decimalText(count) + (count == 1 ? QStringLiteral(" playlist") : QStringLiteral(" playlists"));
}

ActionButtonLook LoopActionRowModel::adjustLook()
{
    return {QStringLiteral("slider.horizontal.3"), 15, VXJColor::text(), VXJColor::violet(), 1.5, QStringLiteral("Adjust")};
}

ActionButtonLook LoopActionRowModel::heartLook(bool favorite)
{
    if (favorite)
        return {QStringLiteral("heart.fill"), 14, VXJColor::pink(), VXJColor::cardBorder(), 1, QStringLiteral("Remove from favorites")};
    return {QStringLiteral("heart"), 14, VXJColor::muted3(), VXJColor::cardBorder(), 1, QStringLiteral("Save to favorites")};
}

ActionButtonLook LoopActionRowModel::playlistLook(int playlistCount, bool pickerOpen)
{
    // Two independent conditions shape the look: membership picks the symbol, its colour and the
    // text, the open picker the violet 1.5 border. A loop in two playlists with the picker closed
    // gets the checkmark, the plain border and "In 2 playlists".
    const bool held = playlistCount >= 1;
    return {held ? QStringLiteral("text.badge.checkmark") : QStringLiteral("text.badge.plus"),
            14,
            held ? VXJColor::violet() : VXJColor::text(),
            pickerOpen ? VXJColor::violet() : VXJColor::cardBorder(),
            pickerOpen ? 1.5 : 1.0,
            held ? playlistCountText(playlistCount) : QStringLiteral("Add to a playlist")};
}

ActionButtonLook LoopActionRowModel::chipLook(bool popoverOpen)
{
    // The symbol and text stay the same; an open popover changes just the two colours, the second
    // a sky at 0.55 of its own alpha.
    return {QStringLiteral("display.2"),
            13,
            popoverOpen ? VXJColor::sky() : VXJColor::text(),
            popoverOpen ? withOpacity(VXJColor::sky(), 0.55) : VXJColor::cardBorder(),
            1,
            QStringLiteral("Choose displays")};
}
