/*
 * Sets up a playlist library whose settings file, player, timers and random draw the test
 * controls, and builds small playlists to put in it.
 */
#pragma once

#include "platform/core/UserDefaults.h"
#include "playlists/PlaylistLibrary.h"
#include "playlists/PlaylistRig.h"
#include "support/FakeRotationTimers.h"

#include <QTemporaryDir>

#include <memory>

// A real playlist library on defaults of its own, playing through a recording player, its
// rotation timers in the test's hands.
struct PlaylistLibraryRig
{
    QTemporaryDir dir;
    // Members are built in this order and destroyed in reverse. The library comes last because
    // make() hands it the defaults, the timers and the player.
    std::unique_ptr<UserDefaults> defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("defaults.ini")));
    FakeRotationTimers timers;
    FakePlaylistPlayer player;
    std::unique_ptr<PlaylistLibrary> library = make();

    std::unique_ptr<PlaylistLibrary> make()
    {
        PlaylistLibrary::Dependencies deps;
        deps.defaults = defaults.get();
        deps.player = [this]() -> PlaylistItemPlayer* { return &player; };
        deps.makeTimer = timers.factory();
        deps.draw = [](qint64) { return 0; };
        return std::make_unique<PlaylistLibrary>(deps);
    }

    static Playlist playlist(const QString& id, int loops, qint64 minutes = 5)
    {
        Playlist made;
        made.id = id;
        made.name = QStringLiteral("Name of ") + id;
        // Item ids count from zero: playlist("p", 2) holds "p-0" and "p-1".
        for (int index = 0; index < loops; ++index)
            made.items.append({PlaylistItemKind::loop, QStringLiteral("%1-%2").arg(id).arg(index), {}});
        made.frequencyMinutes = minutes;
        return made;
    }
};
