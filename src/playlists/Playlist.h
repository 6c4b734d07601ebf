#pragma once

#include "playlists/PlaylistItem.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

// A named, ordered list of things to show as wallpaper and how it rotates: minutes per item, shuffled
// or in order, crossfading or cutting.
struct Playlist
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id FINAL)
    Q_PROPERTY(QString name MEMBER name FINAL)
    Q_PROPERTY(QList<PlaylistItem> items MEMBER items FINAL)
    Q_PROPERTY(qint64 frequencyMinutes MEMBER frequencyMinutes FINAL)
    Q_PROPERTY(bool shuffle MEMBER shuffle FINAL)
    Q_PROPERTY(bool crossfade MEMBER crossfade FINAL)

public:
    QString id;
    QString name;
    QList<PlaylistItem> items;
    // Read back as stored, whatever the value; the rotation treats anything below 1 as 1.
    qint64 frequencyMinutes = 5;
    bool shuffle = false;
    bool crossfade = false;

    // All six fields; items by item equality, so titles take no part.
    bool operator==(const Playlist& other) const = default;

    QJsonObject toJson() const;
    static std::optional<Playlist> fromJson(const QJsonObject& object);

    // The stored form: a compact UTF-8 JSON array of playlist objects, every key written.
    static QByteArray encodeAll(const QList<Playlist>& playlists);
    // The whole array, or none when any part of it does not decode.
    static std::optional<QList<Playlist>> decodeAll(const QByteArray& bytes);
};

Q_DECLARE_METATYPE(Playlist)
