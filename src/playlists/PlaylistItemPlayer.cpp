/*
 * Keeps one non-owning pointer per process, set by the constructor. The destructor clears it only
 * when no later instance has replaced it.
 */
#include "playlists/PlaylistItemPlayer.h"

namespace {

PlaylistItemPlayer* processPlayer = nullptr;

} // namespace

PlaylistItemPlayer* PlaylistItemPlayer::current()
{
    return processPlayer;
}

PlaylistItemPlayer::PlaylistItemPlayer()
{
    processPlayer = this;
}

PlaylistItemPlayer::~PlaylistItemPlayer()
{
    if (processPlayer == this)
        processPlayer = nullptr;
}
