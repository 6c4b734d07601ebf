#pragma once

#include "catalog/CacheManifest.h"
#include "catalog/Loop.h"
#include "platform/core/Error.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class DisplayAssignments;
class QFileInfo;
class HttpClient;
class InFlightDownload;

// The download cache: fetches a catalog loop's video once, in the variant asked for, keeps at
// most maxCachedLoops of them (sparing every loop a display shows or inherits) and hands out
// the stored files for playback. Simultaneous requests for one loop share one download. What it
// knows of its files lives in the cache manifest, written after every change.
//
// Stored files are "<loop id>.mp4" in the cache folder; downloads land in the tmp folder (owner
// only, emptied at every start) and are renamed into place, so both folders share one volume.
// Main thread only.
class CacheManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantMap downloadProgress READ downloadProgressMap NOTIFY downloadProgressChanged FINAL)
public:
    static constexpr int maxCachedLoops = 20;
    // A manifest file larger than this is not read: no cache of twenty loops comes near it.
    static constexpr qint64 maxManifestBytes = 8 * 1024 * 1024;

    class CacheError : public Error
    {
    public:
        enum class Kind { FileNotFound, InvalidLoopId, DownloadFailed };

        static CacheError fileNotFound(const QString& loopId);
        static CacheError invalidLoopId(const QString& loopId);
        static CacheError downloadFailed(int statusCode);

        Kind kind() const { return m_kind; }
        // The loop id of fileNotFound and invalidLoopId.
        const QString& loopId() const { return m_loopId; }
        // The HTTP status of downloadFailed; 0 for a source the cache will not contact.
        int statusCode() const { return m_statusCode; }

    private:
        CacheError(Kind kind, QString loopId, int statusCode);

        Kind m_kind;
        QString m_loopId;
        int m_statusCode = 0;
    };

    // The link to download a loop without a direct address from, in the variant (none: the
    // loop's default file). Throws the link service's errors.
    using DownloadLinkProvider = std::function<QCoro::Task<QUrl>(QString loopId, std::optional<QString> variant)>;

    struct Dependencies
    {
        QString cacheDir;
        QString tmpDir;
        HttpClient* http = nullptr;
        DownloadLinkProvider downloadLink;
        // Loops that displays show or inherit are never evicted; none: only the loop being stored.
        DisplayAssignments* assignments = nullptr;
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
    };

    // What the application's cache reaches outside the catalog: download links and the display
    // assignments that keep loops from eviction. The shell provides them before the cache's first
    // use; the shared cache made without them has neither.
    struct SharedServices
    {
        DownloadLinkProvider downloadLink;
        DisplayAssignments* assignments = nullptr;
    };
    static void provideShared(SharedServices services);

    // The application's cache under the XDG cache folder, with the services provided.
    static CacheManager& shared();

    // Prepares the folders and reads the manifest; an unreadable one is set aside under a new name
    // (one log line). Stored files that no entry names are adopted back (one log line), so nothing
    // is deleted because a list left it out; only partial downloads in the tmp folder go. What is
    // no regular file under a stored file's name (a link to a device, a FIFO, a folder) is removed,
    // or set aside when a folder, with its entry (one log line): its loop downloads again.
    explicit CacheManager(Dependencies dependencies, QObject* parent = nullptr);
    ~CacheManager() override;

    // Downloads the loop (from directURL, else from the link the provider gives), evicts as
    // needed and stores it. A request for a loop already downloading joins that download and
    // shares its outcome; its own arguments are not used.
    QCoro::Task<> download(QString loopId, QString originalFilename, qint64 version, std::optional<QUrl> directURL,
                           std::optional<QString> variant);
    // Whether the stored file, if any, serves the wanted variant: a higher tier of the same
    // frame-rate class, or another frame-rate class, asks for a new download.
    bool needsDownload(const QString& loopId, const std::optional<QString>& desiredVariant) const;
    // The stored file, stamped as played now. Throws invalidLoopId, and fileNotFound for a loop
    // without a stored file or without an entry. Something else than a regular file in the file's
    // place is cleared with the entry (one log line), so that the next play downloads the loop.
    QCoro::Task<QUrl> playbackURL(QString loopId);
    // Listed in the manifest; the disk is not consulted.
    bool isCached(const QString& loopId) const;
    // Deletes the loop's file and entry; an invalid id is ignored.
    void evict(const QString& loopId);
    // The stored file `path` of the loop does not play: entry and file go with one line, and the
    // next play downloads the loop again. Nothing when the loop's stored file is another by now.
    void discardUnplayable(const QString& loopId, const QString& path);
    // Removes every stored loop that the catalog no longer lists or lists in a higher version.
    // Loops whose catalog entry could not be decoded are unknown, not gone: they are spared. An
    // adopted entry of unknown version takes the catalog's version.
    void reconcile(const QList<Loop>& activeLoops, const QSet<QString>& unreadableLoopIds = {});

    // Loop id to the share of its running download, 0 to 1; only while a download whose
    // length is known runs.
    const QHash<QString, double>& downloadProgress() const { return m_downloadProgress; }
    QVariantMap downloadProgressMap() const;
    const CacheManifest& manifest() const { return m_manifest; }
    QString storedFilePath(const QString& loopId) const;
    QString tmpDirectory() const { return m_dependencies.tmpDir; }

signals:
    void downloadProgressChanged();
    // A loop was evicted or stored.
    void cacheChanged();

private:
    struct DownloadRequest
    {
        QString loopId;
        QString originalFilename;
        qint64 version = 0;
        std::optional<QUrl> directURL;
        std::optional<QString> variant;
    };

    void prepareFolders();
    QString manifestPath() const;
    // True when the manifest file was there and readable.
    bool loadManifest();
    void setAsideUnreadableManifest(const QString& reason);
    void clearUnusableStoredFiles();
    // Removes or sets aside each loop's stored file and drops its entry; one log line for all.
    void clearUnusable(QStringList loopIds);
    static QString clearUnusableFile(const QString& path);
    static bool isStoredFileName(const QString& fileName, const QString& loopId);
    // A regular file, by the rule every stored reader applies, is in the loop's place.
    bool holdsStoredFile(const QString& loopId) const;
    void dropEntriesWithoutFiles();
    void adoptStoredFiles();
    static CacheEntry adoptedEntry(const QFileInfo& file, const QString& loopId);
    void cleanupTempFiles();
    void removeInterruptedManifestWrites();
    void saveManifest();
    bool saveManifestIgnoringFailure();

    QCoro::Task<> runDownload(std::shared_ptr<InFlightDownload> flight, DownloadRequest request);
    QCoro::Task<> performDownload(DownloadRequest request);
    QCoro::Task<QUrl> sourceURL(const DownloadRequest& request);
    QCoro::Task<QString> downloadFile(QUrl source, QString loopId);
    void makeRoom(const QString& loopId);
    CacheEntry entryFor(const DownloadRequest& request, const QString& downloadedPath) const;
    std::optional<CacheEntry> listBeforeStoring(const CacheEntry& entry, const QString& downloadedPath);
    void restoreEntry(const QString& loopId, const std::optional<CacheEntry>& previous);
    void store(const QString& downloadedPath, const QString& loopId);
    QSet<QString> protectedLoopIds(const QString& including) const;
    void setProgress(const QString& loopId, double fraction);
    void clearProgress(const QString& loopId, bool notifyAlways);

    static void validateLoopId(const QString& loopId);

    Dependencies m_dependencies;
    CacheManifest m_manifest;
    QHash<QString, double> m_downloadProgress;
    QHash<QString, std::shared_ptr<InFlightDownload>> m_inFlightDownloads;
};
