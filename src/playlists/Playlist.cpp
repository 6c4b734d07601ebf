/*
 * Converts playlists to and from JSON under an all-or-nothing rule: a missing or mistyped field
 * voids its playlist, and one void playlist voids the whole list. The caller can therefore tell a
 * damaged store from an empty one, as decodeAll gives an empty list for [] and nothing for text it
 * cannot read.
 */
#include "playlists/Playlist.h"

#include "platform/core/JsonFields.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace {

// Writing and reading share these texts, which are the stored format: changing one makes lists
// saved earlier undecodable.
const QString idKey = QStringLiteral("id");
const QString nameKey = QStringLiteral("name");
const QString itemsKey = QStringLiteral("items");
const QString frequencyKey = QStringLiteral("frequencyMinutes");
const QString shuffleKey = QStringLiteral("shuffle");
const QString crossfadeKey = QStringLiteral("crossfade");

std::optional<bool> boolean(const QJsonObject& object, const QString& key)
{
    // The type is tested first because toBool turns a missing or mistyped value into false, which
    // would hide the damage.
    const QJsonValue value = object.value(key);
    if (!value.isBool())
        return std::nullopt;
    return value.toBool();
}

} // namespace

QJsonObject Playlist::toJson() const
{
    QJsonArray itemArray;
    for (const PlaylistItem& item : items)
        itemArray.append(item.toJson());
    return {{idKey, id},           {nameKey, name},          {itemsKey, itemArray},
            {frequencyKey, frequencyMinutes}, {shuffleKey, shuffle}, {crossfadeKey, crossfade}};
}

std::optional<Playlist> Playlist::fromJson(const QJsonObject& object)
{
    const auto id = JsonFields::string(object, idKey);
    const auto name = JsonFields::string(object, nameKey);
    const QJsonValue itemValues = object.value(itemsKey);
    const auto frequency = JsonFields::integer(object, frequencyKey);
    const auto shuffle = boolean(object, shuffleKey);
    const auto crossfade = boolean(object, crossfadeKey);
    // The array test matters because toArray gives an empty array for any other type, and the
    // playlist would seem to have no items.
    if (!id || !name || !itemValues.isArray() || !frequency || !shuffle || !crossfade)
        return std::nullopt;

    // The values follow the declaration order of the members, so reordering those would mix up
    // fields here.
    Playlist playlist{*id, *name, {}, *frequency, *shuffle, *crossfade};
    for (const QJsonValue& value : itemValues.toArray()) {
        const auto item = value.isObject() ? PlaylistItem::fromJson(value.toObject()) : std::nullopt;
        if (!item)
            return std::nullopt;
        playlist.items.append(*item);
    }
    return playlist;
}

QByteArray Playlist::encodeAll(const QList<Playlist>& playlists)
{
    QJsonArray array;
    for (const Playlist& playlist : playlists)
        array.append(playlist.toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QList<Playlist>> Playlist::decodeAll(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // Empty input is a parse error, and a document whose top level is an object is refused
    // although it parses.
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<Playlist> playlists;
    for (const QJsonValue& value : document.array()) {
        const auto playlist = value.isObject() ? fromJson(value.toObject()) : std::nullopt;
        if (!playlist)
            return std::nullopt;
        playlists.append(*playlist);
    }
    return playlists;
}

#include "moc_Playlist.cpp"
