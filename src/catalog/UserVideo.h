#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

// A video the user imported into the application's "user-videos" folder.
struct UserVideo
{
    // Derived from the file name (UserVideoLibrary::stableID), so it is the same on every launch.
    QUuid id;
    // The name inside the videos folder, extension included ("clip-1.mov").
    QString filename;
    QUrl fileURL;
    // The JPEG thumbnail; absent when none could be made.
    std::optional<QUrl> thumbnailURL;
    // The file's creation time when the folder is read; the moment of import for a video imported
    // in this run. Orders the library, newest first.
    QDateTime dateAdded;

    // The id as stored and compared: upper-case, without braces.
    QString idText() const;

    bool operator==(const UserVideo&) const = default;
};
