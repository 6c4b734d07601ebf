/*
 * Maps item kinds to their stored texts and items to JSON objects. rawValue is the one table:
 * fromRawValue compares against its results, and the id and JSON forms take their text from it, so
 * writing and reading stay in step.
 */
#include "playlists/PlaylistItem.h"

#include "platform/core/JsonFields.h"

namespace {

const QString kindKey = QStringLiteral("kind");
const QString refIdKey = QStringLiteral("refId");
const QString titleKey = QStringLiteral("title");

} // namespace

namespace PlaylistItemKinds {

QString rawValue(PlaylistItemKind kind)
{
    switch (kind) {
    case PlaylistItemKind::loop:
        return QStringLiteral("loop");
    case PlaylistItemKind::userVideo:
        return QStringLiteral("userVideo");
    case PlaylistItemKind::edit:
        return QStringLiteral("edit");
    }
    return {};
}

std::optional<PlaylistItemKind> fromRawValue(const QString& raw)
{
    // A new kind has to be added here as well as to the switch, or items stored with it will not
    // decode.
    for (PlaylistItemKind kind : {PlaylistItemKind::loop, PlaylistItemKind::userVideo, PlaylistItemKind::edit}) {
        if (rawValue(kind) == raw)
            return kind;
    }
    return std::nullopt;
}

} // namespace PlaylistItemKinds

QString PlaylistItem::id() const
{
    return kindName() + QLatin1Char(':') + refId;
}

QJsonObject PlaylistItem::toJson() const
{
    return {{kindKey, kindName()}, {refIdKey, refId}, {titleKey, title}};
}

std::optional<PlaylistItem> PlaylistItem::fromJson(const QJsonObject& object)
{
    const auto kindText = JsonFields::string(object, kindKey);
    // A missing text and an unknown one both end as no kind. The item is then refused, and with it
    // the playlist that holds it.
    const auto kind = kindText ? PlaylistItemKinds::fromRawValue(*kindText) : std::nullopt;
    const auto refId = JsonFields::string(object, refIdKey);
    const auto title = JsonFields::string(object, titleKey);
    if (!kind || !refId || !title)
        return std::nullopt;
    return PlaylistItem{*kind, *refId, *title};
}

#include "moc_PlaylistItem.cpp"
