#pragma once

#include "playlists/Playlist.h"

#include <QString>

// The counted and summarising texts of the playlist cards, numbers in the C locale.
namespace PlaylistTexts {

// "0 wallpapers", "1 wallpaper", "12 wallpapers".
QString wallpaperCount(qsizetype count);
// "5 min" below an hour, "1 hr" for an hour and anything longer.
QString interval(qint64 minutes);
// "3 wallpapers · every 5 min · in order · crossfade": count, interval, order, and crossfade when on.
QString metaLine(const Playlist& playlist);
// The builder's count line: "2 wallpapers picked · click tiles in the dock to add or remove".
QString pickedLine(qsizetype count);
// "Downloading 2/5".
QString downloading(qint64 done, qint64 total);
// The delete confirmation's message; " and stop playing" only for the playlist that rotates.
QString deleteMessage(const QString& name, bool active);

} // namespace PlaylistTexts
