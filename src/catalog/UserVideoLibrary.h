#pragma once

#include "catalog/UserVideo.h"

#include <QFileInfo>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QUrl>
#include <QUuid>

#include <QCoroTask>

#include <optional>

// The user's own videos: the "user-videos" folder under the application's data folder and the
// list of videos read from it, newest first, each with a thumbnail from the "thumbnails" folder
// inside it. Videos are added by importing (a copy) and removed with their thumbnail. The folder
// is read once, when the library is made; the order, dates and ids are rebuilt from it on each
// launch. Main thread only; copies and thumbnails are made on worker threads.
class UserVideoLibrary : public QObject
{
    Q_OBJECT
    // Known to QML as a property type of the views that are handed one.
    QML_ANONYMOUS
public:
    // Thumbnails fit within this size, aspect ratio kept.
    static constexpr QSize thumbnailSize { 480, 270 };
    // The frame a thumbnail shows, in seconds from the start.
    static constexpr double thumbnailSeconds = 1.0;
    static constexpr int thumbnailJpegQuality = 80;

    // Reads the folder. Missing thumbnails are made in the background and filled in as they come.
    explicit UserVideoLibrary(QObject* parent = nullptr);
    ~UserVideoLibrary() override;

    // Newest first.
    const QList<UserVideo>& videos() const { return m_videos; }
    QString videosDir() const { return m_videosDir; }
    QString thumbsDir() const { return m_thumbsDir; }

    // Copies the file into the videos folder under a free name (clip.mp4, clip-1.mp4, …) and makes
    // its thumbnail; the new video comes first in `videos`. The name appears in the folder only
    // once the whole copy is there. Nothing when the copy failed (logged), and then the list and
    // the folder are as before.
    QCoro::Task<std::optional<UserVideo>> importVideo(QUrl source);
    // Why the latest import failed, for the user ("Couldn’t import clip.mp4: No space left on
    // device."); empty after a successful one.
    const QString& lastImportError() const { return m_lastImportError; }
    // Deletes the video's file and thumbnail (failures ignored) and drops it from `videos`.
    void removeVideo(const UserVideo& video);

    // A version-4-shaped UUID from the SHA-256 of the file name: the same name, the same id.
    static QUuid stableID(const QString& filename);
    // Whether a folder entry of this name counts as a user video (not hidden; mp4, mov or m4v).
    static bool isVideoFilename(const QString& filename);
    // Whether it is the temporary name of a copy into the folder ("clip.mp4.Ab12Cd").
    static bool isInterruptedCopyName(const QString& filename);

signals:
    // After every change of `videos`.
    void videosChanged();

private:
    // Partial copies and empty files that an import killed mid-copy left (one log line).
    void removeInterruptedImports();
    // Only regular files are listed; what else holds a video's name is named in one line.
    void scan();
    void logSkipped(QStringList names);
    static QString removeLink(const QFileInfo& link);
    void setVideos(QList<UserVideo> videos);
    QCoro::Task<> makeMissingThumbnails(QList<QString> filenames);
    QString thumbnailPath(const QString& filename) const;
    // The first free name for `desired` (clip.mov, clip-1.mov, …), held for this import until its
    // copy ends so that no other import takes it; empty when none is free.
    QString reserveFilename(const QString& desired);

    QList<UserVideo> m_videos;
    QString m_videosDir;
    QString m_thumbsDir;
    QString m_lastImportError;
    // Names that running imports will take.
    QSet<QString> m_reservedNames;
};
