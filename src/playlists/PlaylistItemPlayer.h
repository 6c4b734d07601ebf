#pragma once

#include "playlists/PlaylistItem.h"

#include <QCoroTask>

#include <functional>

// The application's play path for playlist items, as the rotation sees it. The application's
// delegate is the one implementation; while it exists it is current().
class PlaylistItemPlayer
{
public:
    // The player of this process, none before the delegate exists and after it is gone.
    static PlaylistItemPlayer* current();

    // Puts the item on every display that is not frozen. `stillValid` is asked once, after the file
    // is ready and before anything plays. True when the item now plays.
    virtual QCoro::Task<bool> playPlaylistItem(PlaylistItem item, bool crossfade, std::function<bool()> stillValid) = 0;
    // Drops every freeze before the user's own playback replaces the stills.
    virtual void clearFreezeForExplicitPlayback() = 0;
    // The user made a playlist the rotating one: it takes over every display from requests that
    // are still waiting for their files.
    virtual void playlistActivatedByUser() {}

protected:
    PlaylistItemPlayer();
    virtual ~PlaylistItemPlayer();
    PlaylistItemPlayer(const PlaylistItemPlayer&) = delete;
    PlaylistItemPlayer& operator=(const PlaylistItemPlayer&) = delete;
};
