/*
 * Builds the playlists' JSON array by joining one compact object per playlist and reusing the
 * bytes kept from the previous call where the stored form is unchanged. Each call builds a fresh
 * map and swaps it in at the end, so deleted playlists drop out of the cache.
 */
#include "playlists/PlaylistsEncoder.h"

#include <QJsonDocument>

QByteArray PlaylistsEncoder::encode(const QList<Playlist>& playlists)
{
    QHash<QString, Encoded> byId;
    byId.reserve(playlists.size());
    QByteArray bytes("[");
    for (const Playlist& playlist : playlists) {
        const auto kept = m_byId.constFind(playlist.id);
        const QByteArray object = kept != m_byId.cend() && sameStoredForm(kept->playlist, playlist)
                                      ? kept->bytes
                                      : QJsonDocument(playlist.toJson()).toJson(QJsonDocument::Compact);
        // Longer than the opening bracket means an object is already in; an empty list gives "[]".
        if (bytes.size() > 1)
            bytes.append(',');
        bytes.append(object);
        byId.insert(playlist.id, {playlist, object});
    }
    bytes.append(']');
    m_byId = std::move(byId);
    return bytes;
}

bool PlaylistsEncoder::sameStoredForm(const Playlist& a, const Playlist& b)
{
    if (!(a == b))
        return false;
    for (qsizetype index = 0; index < a.items.size(); ++index) {
        if (a.items.at(index).title != b.items.at(index).title)
            return false;
    }
    return true;
}
