#include "catalog/UserVideoLibrary.h"

#include "platform/core/AppPaths.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/FirstFew.h"
#include "platform/core/Log.h"
#include "platform/core/RegularFile.h"
#include "platform/media/FrameGrabber.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QBuffer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace {

struct ImportedFile
{
    // Empty after success.
    QString copyError;
    std::optional<QString> thumbnailPath;
};

// Writes the frame at the thumbnail time as a JPEG, atomically; false when no frame could be had
// or the file could not be written, so that no thumbnail is claimed that is not there.
bool writeThumbnail(const QString& videoPath, const QString& thumbnailPath)
{
    FrameGrabber::Request request;
    request.filePath = videoPath;
    request.seconds = UserVideoLibrary::thumbnailSeconds;
    request.maximumSize = UserVideoLibrary::thumbnailSize;
    request.tolerance = FrameGrabber::Tolerance::nearest;
    const QImage frame = FrameGrabber::grab(request);
    if (frame.isNull())
        return false;
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    if (!buffer.open(QIODevice::WriteOnly) || !frame.save(&buffer, "JPEG", UserVideoLibrary::thumbnailJpegQuality))
        return false;
    const QString failure = AtomicFile::tryWrite(thumbnailPath, jpeg);
    if (!failure.isEmpty())
        Log::warning(lcCatalog, "UserVideoLibrary", QStringLiteral("thumbnail not written: %1").arg(failure));
    return failure.isEmpty();
}

std::optional<QString> thumbnailFor(const QString& videoPath, const QString& thumbnailPath)
{
    if (writeThumbnail(videoPath, thumbnailPath))
        return thumbnailPath;
    return std::nullopt;
}

// Copies through a temporary file beside the destination ("clip.mp4.Ab12Cd", never listed) that
// takes the destination's name only once the whole copy is on disk, and never over another file:
// until then the library shows nothing of it. Returns the system's reason of a failure ("No space
// left on device"), or an empty text.
QString copyFile(const QString& sourcePath, const QString& destinationPath)
{
    if (!QFileInfo(sourcePath).isFile())
        return QStringLiteral("not a file");
    try {
        AtomicFile::copyAsNew(sourcePath, destinationPath);
        return {};
    } catch (const AtomicFile::WriteError& error) {
        return error.cause();
    }
}

ImportedFile copyAndThumbnail(const QString& sourcePath, const QString& destinationPath, const QString& thumbnailPath)
{
    ImportedFile result;
    result.copyError = copyFile(sourcePath, destinationPath);
    if (result.copyError.isEmpty())
        result.thumbnailPath = thumbnailFor(destinationPath, thumbnailPath);
    return result;
}

QString baseName(const QString& filename)
{
    const qsizetype dot = filename.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? filename.left(dot) : filename;
}

QString extension(const QString& filename)
{
    const qsizetype dot = filename.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? filename.mid(dot + 1) : QString();
}

QString numberedName(const QString& filename, int n)
{
    const QString ext = extension(filename);
    const QString numbered = baseName(filename) + QLatin1Char('-') + QString::number(n);
    return ext.isEmpty() ? numbered : numbered + QLatin1Char('.') + ext;
}

} // namespace

UserVideoLibrary::UserVideoLibrary(QObject* parent)
    : QObject(parent)
    , m_videosDir(AppPaths::subdirectory(QStringLiteral("user-videos")))
    , m_thumbsDir(QDir(m_videosDir).filePath(QStringLiteral("thumbnails")))
{
    QDir().mkpath(m_thumbsDir);
    removeInterruptedImports();
    scan();
}

bool UserVideoLibrary::isInterruptedCopyName(const QString& filename)
{
    // The copy's temporary name: the video's name and six characters of mkstemp's, among them a
    // capital or a digit, so that a word such as "backup" is no match.
    static const QRegularExpression partial(QStringLiteral("^(.+)\\.(?=[a-z]*[A-Z0-9])[A-Za-z0-9]{6}$"));
    const QRegularExpressionMatch match = partial.match(filename);
    return match.hasMatch() && isVideoFilename(match.captured(1));
}

// An import killed mid-copy leaves its partial copy, and older versions left an empty file under
// the video's name as well: neither is a video the user can have, and both would stay for good.
void UserVideoLibrary::removeInterruptedImports()
{
    const QDir folder(m_videosDir);
    const QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    QStringList removed;
    for (const QFileInfo& entry : entries) {
        const bool emptyVideo = isVideoFilename(entry.fileName()) && entry.size() == 0 && !entry.isSymLink();
        if ((emptyVideo || isInterruptedCopyName(entry.fileName())) && QFile::remove(entry.filePath()))
            removed.append(entry.fileName());
    }
    if (removed.isEmpty())
        return;
    removed.sort();
    Log::info(lcCatalog, "UserVideoLibrary",
              QStringLiteral("removed what interrupted imports left: %1").arg(Log::firstFew(removed)));
}

UserVideoLibrary::~UserVideoLibrary() = default;

// The name with what became of the link, for the line that names the skipped videos.
QString UserVideoLibrary::removeLink(const QFileInfo& link)
{
    if (::unlink(QFile::encodeName(link.filePath()).constData()) != 0)
        return QStringLiteral("%1 (link kept: %2)").arg(link.fileName(), AtomicFile::causeOf(errno));
    return QStringLiteral("%1 (link removed)").arg(link.fileName());
}

QString UserVideoLibrary::thumbnailPath(const QString& filename) const
{
    return QDir(m_thumbsDir).filePath(baseName(filename) + QStringLiteral(".jpg"));
}

void UserVideoLibrary::scan()
{
    const QDir folder(m_videosDir);
    if (!folder.exists())
        return;
    // Unsorted: the order the file system lists, which decides between equal dates. Everything
    // under a video's name is looked at, so that what is no regular file is named, not just missed.
    const QFileInfoList entries =
        folder.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    QList<UserVideo> found;
    QList<QString> withoutThumbnail;
    QStringList skipped;
    const QDateTime now = QDateTime::currentDateTime();
    for (const QFileInfo& entry : entries) {
        if (!isVideoFilename(entry.fileName()))
            continue;
        // A FIFO or a folder under a video's name would be a tile that never plays. A link is no
        // video an import copied here, whatever it points to: the link goes, what it names stays.
        if (RegularFile::statusOf(entry.filePath(), RegularFile::Links::refuse) != RegularFile::Status::read) {
            skipped.append(entry.isSymLink() ? removeLink(entry) : entry.fileName());
            continue;
        }
        UserVideo video;
        video.filename = entry.fileName();
        video.id = stableID(video.filename);
        video.fileURL = QUrl::fromLocalFile(entry.absoluteFilePath());
        const QString thumbnail = thumbnailPath(video.filename);
        if (QFileInfo(thumbnail).isFile())
            video.thumbnailURL = QUrl::fromLocalFile(thumbnail);
        else
            withoutThumbnail.append(video.filename);
        // The birth time, where the file system records it (statx).
        const QDateTime born = entry.birthTime();
        video.dateAdded = born.isValid() ? born : now;
        found.append(video);
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const UserVideo& a, const UserVideo& b) { return a.dateAdded > b.dateAdded; });
    setVideos(found);
    logSkipped(skipped);
    if (!withoutThumbnail.isEmpty())
        makeMissingThumbnails(withoutThumbnail);
}

void UserVideoLibrary::logSkipped(QStringList names)
{
    if (names.isEmpty())
        return;
    names.sort();
    Log::warning(lcCatalog, "UserVideoLibrary",
                 QStringLiteral("skipped %1 video name(s) that hold no regular file: %2")
                     .arg(names.size())
                     .arg(Log::firstFew(names)));
}

void UserVideoLibrary::setVideos(QList<UserVideo> videos)
{
    m_videos = std::move(videos);
    emit videosChanged();
}

QCoro::Task<> UserVideoLibrary::makeMissingThumbnails(QList<QString> filenames)
{
    QPointer<UserVideoLibrary> self(this);
    for (const QString& filename : filenames) {
        const QString videoPath = QDir(m_videosDir).filePath(filename);
        const QString destination = thumbnailPath(filename);
        const std::optional<QString> made = co_await QtConcurrent::run(thumbnailFor, videoPath, destination);
        if (!self)
            co_return;
        if (!made)
            continue;
        QList<UserVideo> updated = m_videos;
        for (UserVideo& video : updated) {
            if (video.filename == filename)
                video.thumbnailURL = QUrl::fromLocalFile(*made);
        }
        setVideos(updated);
    }
}

QString UserVideoLibrary::reserveFilename(const QString& desired)
{
    const QDir folder(m_videosDir);
    if (!QFileInfo(m_videosDir).isDir())
        return {};
    for (int n = 0; n < 100000; ++n) {
        const QString candidate = n == 0 ? desired : numberedName(desired, n);
        const QString path = folder.filePath(candidate);
        if (m_reservedNames.contains(candidate) || QFileInfo::exists(path) || QFileInfo(path).isSymLink())
            continue;
        m_reservedNames.insert(candidate);
        return candidate;
    }
    return {};
}

QCoro::Task<std::optional<UserVideo>> UserVideoLibrary::importVideo(QUrl source)
{
    m_lastImportError.clear();
    const QString sourcePath = source.toLocalFile();
    const QString desired = QFileInfo(sourcePath).fileName();
    const QString filename = desired.isEmpty() ? QString() : reserveFilename(desired);
    if (filename.isEmpty()) {
        Log::warning(lcCatalog, "UserVideoLibrary",
                     QStringLiteral("copy failed: no free name for %1 in %2").arg(desired, m_videosDir));
        m_lastImportError = QFileInfo(m_videosDir).isDir()
            ? QStringLiteral("Couldn’t import %1: there is no free name for it in %2.").arg(desired, m_videosDir)
            : QStringLiteral("Couldn’t import %1: %2 is not a folder.").arg(desired, m_videosDir);
        co_return std::nullopt;
    }

    QPointer<UserVideoLibrary> self(this);
    const QString destination = QDir(m_videosDir).filePath(filename);
    const QString thumbnail = thumbnailPath(filename);
    const ImportedFile imported = co_await QtConcurrent::run(copyAndThumbnail, sourcePath, destination, thumbnail);
    if (self)
        m_reservedNames.remove(filename);
    if (!imported.copyError.isEmpty()) {
        Log::warning(lcCatalog, "UserVideoLibrary", QStringLiteral("copy failed: %1").arg(imported.copyError));
        if (self)
            m_lastImportError = QStringLiteral("Couldn’t import %1: %2.").arg(desired, imported.copyError);
        co_return std::nullopt;
    }
    if (!self)
        co_return std::nullopt;

    UserVideo video;
    video.id = stableID(filename);
    video.filename = filename;
    video.fileURL = QUrl::fromLocalFile(destination);
    if (imported.thumbnailPath)
        video.thumbnailURL = QUrl::fromLocalFile(*imported.thumbnailPath);
    video.dateAdded = QDateTime::currentDateTime();
    QList<UserVideo> updated = m_videos;
    updated.prepend(video);
    setVideos(updated);
    co_return video;
}

void UserVideoLibrary::removeVideo(const UserVideo& video)
{
    QFile::remove(video.fileURL.toLocalFile());
    if (video.thumbnailURL)
        QFile::remove(video.thumbnailURL->toLocalFile());
    QList<UserVideo> remaining = m_videos;
    remaining.removeIf([&](const UserVideo& entry) { return entry.id == video.id; });
    setVideos(remaining);
}

QUuid UserVideoLibrary::stableID(const QString& filename)
{
    QByteArray bytes = QCryptographicHash::hash(filename.toUtf8(), QCryptographicHash::Sha256).left(16);
    // Version 4 and the RFC 4122 variant, so the value reads as an ordinary UUID.
    bytes[6] = char((quint8(bytes[6]) & 0x0F) | 0x40);
    bytes[8] = char((quint8(bytes[8]) & 0x3F) | 0x80);
    return QUuid::fromRfc4122(bytes);
}

bool UserVideoLibrary::isVideoFilename(const QString& filename)
{
    if (filename.startsWith(QLatin1Char('.')))
        return false;
    const QString ext = QFileInfo(filename).suffix().toLower();
    return ext == QLatin1String("mp4") || ext == QLatin1String("mov") || ext == QLatin1String("m4v");
}

#include "moc_UserVideoLibrary.cpp"
