#pragma once

#include "catalog/Loop.h"
#include "catalog/UserVideo.h"
#include "dock/LibraryItem.h"
#include "editor/LoopEdit.h"
#include "playlists/Playlist.h"

#include <QList>
#include <QString>

#include <optional>

// Which one card the preview panel shows, by priority, the first rule that applies winning: the
// playlist builder; else the selected playlist when it is stored; else the selected item's card
// when its library holds it (the first entry with its id); else nothing.
struct PreviewCardChoice
{
    enum class Card { none, builder, playlist, loop, userVideo, edit };

    Card card = Card::none;
    std::optional<Playlist> playlist;
    std::optional<Loop> loop;
    std::optional<UserVideo> video;
    std::optional<LoopEdit> edit;

    struct Inputs
    {
        bool hasBuilder = false;
        std::optional<QString> selectedPlaylistId;
        std::optional<LibraryItem> selectedItem;
        QList<Playlist> playlists;
        QList<Loop> loops;
        QList<UserVideo> videos;
        QList<LoopEdit> edits;
    };

    static PreviewCardChoice choose(const Inputs& inputs);
};
