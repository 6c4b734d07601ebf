#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>

#include <optional>

// What a playlist item refers to. Stored as its raw value, exactly; no other text is a kind.
enum class PlaylistItemKind { loop, userVideo, edit };

namespace PlaylistItemKinds {

QString rawValue(PlaylistItemKind kind);
// The kind whose raw value is exactly `raw` (case included), else none.
std::optional<PlaylistItemKind> fromRawValue(const QString& raw);

} // namespace PlaylistItemKinds

// One entry of a playlist: a catalog loop (refId: the loop id), a user video (refId: its upper-case
// UUID text) or a saved version (refId: the version id). The title is what the item was called when
// it was added; it is shown, never used to find the thing.
struct PlaylistItem
{
    Q_GADGET
    Q_PROPERTY(QString id READ id FINAL)
    Q_PROPERTY(QString kindName READ kindName FINAL)
    Q_PROPERTY(QString refId MEMBER refId FINAL)
    Q_PROPERTY(QString title MEMBER title FINAL)

public:
    PlaylistItemKind kind = PlaylistItemKind::loop;
    QString refId;
    QString title;

    // The kind's raw value, a colon and the refId ("loop:ocean-calm"); never stored.
    QString id() const;
    QString kindName() const { return PlaylistItemKinds::rawValue(kind); }

    // The same thing: kind and refId equal; the title takes no part.
    bool operator==(const PlaylistItem& other) const { return kind == other.kind && refId == other.refId; }

    // Every key, always.
    QJsonObject toJson() const;
    // Every key required with its JSON type, unknown keys ignored, only the three kinds.
    static std::optional<PlaylistItem> fromJson(const QJsonObject& object);
};

Q_DECLARE_METATYPE(PlaylistItem)
