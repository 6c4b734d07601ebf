#pragma once

#include "playlists/Playlist.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

// The stored form of the playlists, byte for byte as Playlist::encodeAll makes it, re-encoding
// only the playlists that changed since the last call: one click changes one playlist of many, and
// its save runs before the frame that shows it.
class PlaylistsEncoder
{
public:
    QByteArray encode(const QList<Playlist>& playlists);

private:
    struct Encoded
    {
        Playlist playlist;
        QByteArray bytes;
    };

    // Every field and every item's title: what the stored form holds.
    static bool sameStoredForm(const Playlist& a, const Playlist& b);

    QHash<QString, Encoded> m_byId;
};
