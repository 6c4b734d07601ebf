#pragma once

#include "catalog/Loop.h"
#include "dock/DockItem.h"
#include "playlists/Playlist.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>
#include <variant>

// Where a tile's picture comes from: a catalog image, a local image file (none when there is
// none), up to three catalog images of a playlist, or a symbol in place of a picture. Equal when
// the same kind with equal payloads.
struct DockThumb
{
    struct Remote
    {
        QString url;
        bool operator==(const Remote&) const = default;
    };
    struct File
    {
        std::optional<QUrl> url;
        bool operator==(const File&) const = default;
    };
    struct Stack
    {
        QStringList urls;
        bool operator==(const Stack&) const = default;
    };
    struct Action
    {
        QString systemName;
        bool operator==(const Action&) const = default;
    };
    using Value = std::variant<Remote, File, Stack, Action>;

    Value value;

    static DockThumb remote(const QString& url) { return {Remote{url}}; }
    static DockThumb file(const std::optional<QUrl>& url) { return {File{url}}; }
    static DockThumb stack(const QStringList& urls) { return {Stack{urls}}; }
    static DockThumb action(const QString& systemName) { return {Action{systemName}}; }

    bool operator==(const DockThumb&) const = default;

    // What the pictures are made from; nothing is changed.
    struct Sources
    {
        QList<Loop> loops;
        // The still of a saved version, when there is one.
        std::function<std::optional<QUrl>(const QString& editId)> stillOf;
        QList<Playlist> playlists;
    };
    // A loop's thumbnail; a video's thumbnail file; a version's still, else its loop's thumbnail,
    // else no file; the loop thumbnails among a playlist's first three items; the first three
    // loop thumbnails of all playlists for the Playlists tile; the "plus" symbol for the others.
    static DockThumb forItem(const DockItem& item, const Sources& sources);

    // For the views.
    QString kindName() const;
    QString urlText() const;
    QStringList stackUrls() const;
    QString systemName() const;
};
