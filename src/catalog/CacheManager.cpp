#include "catalog/CacheManager.h"

#include "account/CloudFunctionError.h"
#include "catalog/InFlightDownload.h"
#include "engine/DisplayAssignments.h"
#include "engine/DisplayVariant.h"
#include "platform/core/AppPaths.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/FirstFew.h"
#include "platform/core/Log.h"
#include "platform/core/RegularFile.h"
#include "platform/net/HttpClient.h"

#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

bool isThirtyFps(const std::optional<QString>& variant)
{
    return variant && variant->endsWith(QLatin1String("-30"));
}

// The download link service gave an address the HTTP client will not contact.
CloudFunctionError refusedDownloadLink()
{
    return CloudFunctionError::httpError(0, QStringLiteral("Invalid URL in response"));
}

} // namespace

namespace {

// Why it failed, in plain words: what the user reads after "Couldn't download <title>: ". The
// case's name and the loop id are for the log.
QString reasonFor(CacheManager::CacheError::Kind kind, int statusCode)
{
    switch (kind) {
    case CacheManager::CacheError::Kind::FileNotFound:
        return QStringLiteral("the downloaded file is missing");
    case CacheManager::CacheError::Kind::InvalidLoopId:
        return QStringLiteral("the catalog gave it a name that cannot be stored");
    case CacheManager::CacheError::Kind::DownloadFailed:
        return statusCode == 0 ? QStringLiteral("its address is not one Tavro downloads from")
                               : QStringLiteral("the server answered %1").arg(statusCode);
    }
    return {};
}

} // namespace

CacheManager::CacheError::CacheError(Kind kind, QString loopId, int statusCode)
    : Error(reasonFor(kind, statusCode))
    , m_kind(kind)
    , m_loopId(std::move(loopId))
    , m_statusCode(statusCode)
{
}

CacheManager::CacheError CacheManager::CacheError::fileNotFound(const QString& loopId)
{
    return CacheError(Kind::FileNotFound, loopId, 0);
}

CacheManager::CacheError CacheManager::CacheError::invalidLoopId(const QString& loopId)
{
    return CacheError(Kind::InvalidLoopId, loopId, 0);
}

CacheManager::CacheError CacheManager::CacheError::downloadFailed(int statusCode)
{
    return CacheError(Kind::DownloadFailed, QString(), statusCode);
}

namespace {

CacheManager::SharedServices& sharedServices()
{
    static CacheManager::SharedServices services;
    return services;
}

} // namespace

void CacheManager::provideShared(SharedServices services)
{
    sharedServices() = std::move(services);
}

CacheManager& CacheManager::shared()
{
    static CacheManager cache({ AppPaths::cacheSubdirectory(QStringLiteral("cache")),
                                AppPaths::cacheSubdirectory(QStringLiteral("tmp")), &HttpClient::shared(),
                                sharedServices().downloadLink, sharedServices().assignments });
    return cache;
}

CacheManager::CacheManager(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_dependencies(std::move(dependencies))
{
    prepareFolders();
    loadManifest();
    cleanupTempFiles();
    removeInterruptedManifestWrites();
    clearUnusableStoredFiles();
    dropEntriesWithoutFiles();
    adoptStoredFiles();
}

CacheManager::~CacheManager() = default;

void CacheManager::prepareFolders()
{
    QDir().mkpath(m_dependencies.cacheDir);
    QDir().mkpath(m_dependencies.tmpDir);
    QFile::setPermissions(m_dependencies.tmpDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QString CacheManager::manifestPath() const
{
    return QDir(m_dependencies.cacheDir).filePath(QLatin1String(CacheManifest::fileName));
}

bool CacheManager::loadManifest()
{
    const QFileInfo info(manifestPath());
    if (!info.exists() && !info.isSymLink())
        return false;
    const RegularFile::Contents stored = RegularFile::read(info.filePath(), maxManifestBytes);
    QString reason = stored.failure;
    if (stored.isRead()) {
        if (const auto manifest = CacheManifest::fromJson(stored.bytes)) {
            m_manifest = *manifest;
            return true;
        }
        reason = QStringLiteral("not a manifest");
    }
    setAsideUnreadableManifest(reason);
    return false;
}

// At once, before anything could replace it; each time under a new name.
void CacheManager::setAsideUnreadableManifest(const QString& reason)
{
    QString outcome;
    try {
        outcome = QStringLiteral("set aside as %1").arg(QFileInfo(AtomicFile::moveAside(manifestPath())).fileName());
    } catch (const AtomicFile::WriteError& error) {
        outcome = QStringLiteral("could not be set aside: %1").arg(error.cause());
    }
    Log::warning(lcCatalog, "CacheManager",
                 QStringLiteral("cache manifest unreadable (%1): %2; the stored files are kept").arg(reason, outcome));
}

// Whatever else than a regular file sits under a stored video's name (a link, whatever it points
// to; a FIFO; a folder) is no video the cache stored: it goes with its entry, so that the loop
// downloads again when played.
void CacheManager::clearUnusableStoredFiles()
{
    QStringList unusable;
    const auto items = QDir(m_dependencies.cacheDir)
                           .entryInfoList({ QStringLiteral("*.mp4") }, QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& item : items) {
        const QString loopId = item.completeBaseName();
        if (isStoredFileName(item.fileName(), loopId)
            && RegularFile::statusOf(item.filePath(), RegularFile::Links::refuse) == RegularFile::Status::notRegular)
            unusable.append(loopId);
    }
    clearUnusable(unusable);
}

void CacheManager::clearUnusable(QStringList loopIds)
{
    if (loopIds.isEmpty())
        return;
    loopIds.sort();
    QStringList cleared;
    for (const QString& loopId : loopIds) {
        cleared.append(QStringLiteral("%1.mp4 (%2)").arg(loopId, clearUnusableFile(storedFilePath(loopId))));
        m_manifest.entries.remove(loopId);
    }
    Log::warning(lcCatalog, "CacheManager",
                 QStringLiteral("cleared %1 stored video(s) that are not regular files; their loops download again "
                                "when played: %2")
                     .arg(cleared.size())
                     .arg(Log::firstFew(cleared)));
    saveManifestIgnoringFailure();
}

// A link, FIFO, device or socket holds no data of its own and is removed (a link itself, never
// what it points to); a folder might hold the user's files and is set aside under a name of its
// own, which no loop id matches.
QString CacheManager::clearUnusableFile(const QString& path)
{
    const QFileInfo item(path);
    if (item.isDir() && !item.isSymLink()) {
        try {
            return QStringLiteral("set aside as %1").arg(QFileInfo(AtomicFile::moveAside(path)).fileName());
        } catch (const AtomicFile::WriteError& error) {
            return QStringLiteral("kept: %1").arg(error.cause());
        }
    }
    if (::unlink(QFile::encodeName(path).constData()) != 0)
        return QStringLiteral("kept: %1").arg(AtomicFile::causeOf(errno));
    return QStringLiteral("removed");
}

bool CacheManager::isStoredFileName(const QString& fileName, const QString& loopId)
{
    return Loop::isValidId(loopId) && fileName == loopId + QStringLiteral(".mp4");
}

bool CacheManager::holdsStoredFile(const QString& loopId) const
{
    return RegularFile::statusOf(storedFilePath(loopId), RegularFile::Links::refuse) == RegularFile::Status::read;
}

// An entry whose file is gone (an eviction whose manifest save failed, a process killed between
// listing a download and storing it) would claim a loop that cannot play.
void CacheManager::dropEntriesWithoutFiles()
{
    QStringList dropped;
    for (auto entry = m_manifest.entries.begin(); entry != m_manifest.entries.end();) {
        if (holdsStoredFile(entry.key())) {
            ++entry;
            continue;
        }
        dropped.append(entry.key());
        entry = m_manifest.entries.erase(entry);
    }
    if (dropped.isEmpty())
        return;
    dropped.sort();
    Log::info(lcCatalog, "CacheManager",
              QStringLiteral("dropped %1 cache manifest entr%2 without a stored file: %3")
                  .arg(dropped.size())
                  .arg(dropped.size() == 1 ? QStringLiteral("y") : QStringLiteral("ies"))
                  .arg(Log::firstFew(dropped)));
    saveManifestIgnoringFailure();
}

// Every "<loop id>.mp4" regular file (no link) that no entry names becomes one: its size from the file, its
// dates from the file's modification time, its version unknown until the catalog names it. Other
// files stay untouched. A list that left a file out (unreadable, or saved before the file arrived)
// never costs the video.
void CacheManager::adoptStoredFiles()
{
    const QDir cache(m_dependencies.cacheDir);
    const auto files = cache.entryInfoList({ QStringLiteral("*.mp4") }, QDir::Files);
    QStringList adopted;
    for (const QFileInfo& file : files) {
        const QString loopId = file.completeBaseName();
        if (!isStoredFileName(file.fileName(), loopId) || m_manifest.entries.contains(loopId) || !holdsStoredFile(loopId))
            continue;
        m_manifest.entries.insert(loopId, adoptedEntry(file, loopId));
        adopted.append(loopId);
    }
    if (adopted.isEmpty())
        return;
    adopted.sort();
    Log::info(lcCatalog, "CacheManager",
              QStringLiteral("adopted %1 stored file(s) the cache manifest did not list: %2")
                  .arg(adopted.size())
                  .arg(Log::firstFew(adopted)));
    // Written now: the next start must not find the files unlisted again.
    saveManifestIgnoringFailure();
}

CacheEntry CacheManager::adoptedEntry(const QFileInfo& file, const QString& loopId)
{
    QDateTime modified = file.lastModified().toUTC();
    modified.setTime(QTime(modified.time().hour(), modified.time().minute(), modified.time().second()));
    CacheEntry entry;
    entry.loopId = loopId;
    entry.originalFilename = file.fileName();
    entry.fileSizeBytes = qMax<qint64>(file.size(), 0);
    entry.lastPlayedDate = modified;
    entry.downloadDate = modified;
    entry.version = CacheEntry::unknownVersion;
    return entry;
}

void CacheManager::cleanupTempFiles()
{
    const QDir tmp(m_dependencies.tmpDir);
    const auto items = tmp.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& item : items) {
        if (item.isDir() && !item.isSymLink())
            QDir(item.filePath()).removeRecursively();
        else
            QFile::remove(item.filePath());
    }
}

// The temporary files of manifest writes that a killed process never finished ("cache-manifest.json.
// Xy12ab"): never a stored video, and never read.
void CacheManager::removeInterruptedManifestWrites()
{
    const QDir cache(m_dependencies.cacheDir);
    const QString pattern = QLatin1String(CacheManifest::fileName) + QStringLiteral(".??????");
    const auto files = cache.entryInfoList({ pattern }, QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& file : files)
        QFile::remove(file.filePath());
}

void CacheManager::saveManifest()
{
    m_manifest.save(m_dependencies.cacheDir);
}

// The previous file stays when the write fails; the change in memory is kept for the next save.
bool CacheManager::saveManifestIgnoringFailure()
{
    try {
        saveManifest();
        return true;
    } catch (const AtomicFile::WriteError& error) {
        Log::warning(lcCatalog, "CacheManager", QStringLiteral("cache manifest not saved: %1").arg(error.cause()));
        return false;
    }
}

QString CacheManager::storedFilePath(const QString& loopId) const
{
    return QDir(m_dependencies.cacheDir).filePath(loopId + QStringLiteral(".mp4"));
}

QVariantMap CacheManager::downloadProgressMap() const
{
    QVariantMap map;
    for (auto progress = m_downloadProgress.cbegin(); progress != m_downloadProgress.cend(); ++progress)
        map.insert(progress.key(), progress.value());
    return map;
}

void CacheManager::validateLoopId(const QString& loopId)
{
    if (!Loop::isValidId(loopId))
        throw CacheError::invalidLoopId(loopId);
}

bool CacheManager::isCached(const QString& loopId) const
{
    return m_manifest.entries.contains(loopId);
}

bool CacheManager::needsDownload(const QString& loopId, const std::optional<QString>& desiredVariant) const
{
    const auto entry = m_manifest.entries.constFind(loopId);
    if (entry == m_manifest.entries.cend())
        return true;
    const std::optional<QString>& cached = entry->variant;
    if (desiredVariant) {
        if (isThirtyFps(cached) != isThirtyFps(desiredVariant))
            return true;
        return DisplayVariant::tierHeight(cached) < DisplayVariant::tierHeight(desiredVariant);
    }
    if (isThirtyFps(cached))
        return true;
    return DisplayVariant::tierHeight(cached) < DisplayVariant::tierHeight(std::nullopt);
}

QCoro::Task<QUrl> CacheManager::playbackURL(QString loopId)
{
    validateLoopId(loopId);
    const QString path = storedFilePath(loopId);
    const RegularFile::Status stored = RegularFile::statusOf(path, RegularFile::Links::refuse);
    // Replaced behind the cache's back by something that cannot play: the next play downloads it.
    if (stored == RegularFile::Status::notRegular) {
        const bool wasListed = isCached(loopId);
        clearUnusable({ loopId });
        if (wasListed)
            emit cacheChanged();
    }
    const auto entry = m_manifest.entries.find(loopId);
    // Nothing plays from a file the manifest does not list: its next start would not know it.
    if (entry == m_manifest.entries.end() || stored != RegularFile::Status::read)
        throw CacheError::fileNotFound(loopId);
    entry->lastPlayedDate = m_dependencies.now();
    saveManifestIgnoringFailure();
    co_return QUrl::fromLocalFile(path);
}

void CacheManager::evict(const QString& loopId)
{
    if (!Loop::isValidId(loopId))
        return;
    QFile::remove(storedFilePath(loopId));
    m_manifest.entries.remove(loopId);
    saveManifestIgnoringFailure();
    emit cacheChanged();
}

void CacheManager::discardUnplayable(const QString& loopId, const QString& path)
{
    if (!isCached(loopId) || QFileInfo(path) != QFileInfo(storedFilePath(loopId)))
        return;
    Log::warning(lcCatalog, "CacheManager",
                 QStringLiteral("removed %1: the player cannot open or decode it; the loop downloads again when played")
                     .arg(QFileInfo(path).fileName()));
    evict(loopId);
}

void CacheManager::reconcile(const QList<Loop>& activeLoops, const QSet<QString>& unreadableLoopIds)
{
    QHash<QString, qint64> activeVersions;
    for (const Loop& loop : activeLoops)
        activeVersions.insert(loop.id, loop.version);
    bool changed = false;
    for (auto entry = m_manifest.entries.begin(); entry != m_manifest.entries.end();) {
        const auto active = activeVersions.constFind(entry.key());
        if (active == activeVersions.cend() && unreadableLoopIds.contains(entry.key())) {
            ++entry;
        } else if (active != activeVersions.cend() && entry->version == CacheEntry::unknownVersion) {
            entry->version = active.value();
            changed = true;
            ++entry;
        } else if (active == activeVersions.cend() || entry->version < active.value()) {
            QFile::remove(storedFilePath(entry.key()));
            entry = m_manifest.entries.erase(entry);
            changed = true;
        } else {
            ++entry;
        }
    }
    if (changed)
        saveManifestIgnoringFailure();
}

QCoro::Task<> CacheManager::download(QString loopId, QString originalFilename, qint64 version,
                                     std::optional<QUrl> directURL, std::optional<QString> variant)
{
    validateLoopId(loopId);
    std::shared_ptr<InFlightDownload> flight = m_inFlightDownloads.value(loopId);
    if (!flight) {
        flight = std::make_shared<InFlightDownload>();
        m_inFlightDownloads.insert(loopId, flight);
        // Runs on its own: a caller that goes away neither cancels it nor its other waiters.
        runDownload(flight, { loopId, originalFilename, version, directURL, variant });
    }
    if (!flight->isDone())
        co_await qCoro(flight.get(), &InFlightDownload::finished);
    if (flight->error())
        std::rethrow_exception(flight->error());
}

QCoro::Task<> CacheManager::runDownload(std::shared_ptr<InFlightDownload> flight, DownloadRequest request)
{
    QPointer<CacheManager> self(this);
    std::exception_ptr error;
    try {
        co_await performDownload(request);
    } catch (...) {
        error = std::current_exception();
    }
    if (self) {
        m_inFlightDownloads.remove(request.loopId);
        if (error)
            clearProgress(request.loopId, false);
    }
    flight->finish(error);
}

QCoro::Task<> CacheManager::performDownload(DownloadRequest request)
{
    QPointer<CacheManager> self(this);
    const QUrl source = co_await sourceURL(request);
    if (!self)
        throw Error(QStringLiteral("The download cache closed"));
    const QString downloaded = co_await downloadFile(source, request.loopId);
    if (!self)
        throw Error(QStringLiteral("The download cache closed"));

    makeRoom(request.loopId);
    const std::optional<CacheEntry> previous = listBeforeStoring(entryFor(request, downloaded), downloaded);
    try {
        store(downloaded, request.loopId);
    } catch (const Error&) {
        restoreEntry(request.loopId, previous);
        saveManifestIgnoringFailure();
        throw;
    }
    emit cacheChanged();
    clearProgress(request.loopId, true);
}

CacheEntry CacheManager::entryFor(const DownloadRequest& request, const QString& downloadedPath) const
{
    const QDateTime now = m_dependencies.now();
    CacheEntry entry;
    entry.loopId = request.loopId;
    entry.originalFilename = request.originalFilename;
    // The downloaded file itself: the rename into place keeps it as it is.
    entry.fileSizeBytes = qMax<qint64>(QFileInfo(downloadedPath).size(), 0);
    entry.lastPlayedDate = now;
    entry.downloadDate = m_dependencies.now();
    entry.version = request.version;
    entry.variant = request.variant;
    return entry;
}

// The manifest names the new file before the file takes its place, so that the list and the files
// agree whatever fails: a manifest that cannot be saved (a full disk) drops the download and
// leaves the older file and entry as they were; a store that fails after it restores the entry.
// Returns the entry it replaced.
std::optional<CacheEntry> CacheManager::listBeforeStoring(const CacheEntry& entry, const QString& downloadedPath)
{
    const auto existing = m_manifest.entries.constFind(entry.loopId);
    const std::optional<CacheEntry> previous =
        existing == m_manifest.entries.cend() ? std::nullopt : std::optional<CacheEntry>(*existing);
    m_manifest.entries.insert(entry.loopId, entry);
    try {
        saveManifest();
    } catch (const AtomicFile::WriteError&) {
        restoreEntry(entry.loopId, previous);
        QFile::remove(downloadedPath);
        throw;
    }
    return previous;
}

void CacheManager::restoreEntry(const QString& loopId, const std::optional<CacheEntry>& previous)
{
    if (previous)
        m_manifest.entries.insert(loopId, *previous);
    else
        m_manifest.entries.remove(loopId);
}

// A source must be one the HTTP client contacts; anything else (a file URL, plain http
// elsewhere) fails the download before anything is fetched.
QCoro::Task<QUrl> CacheManager::sourceURL(const DownloadRequest& request)
{
    if (request.directURL) {
        if (!HttpClient::isAllowed(*request.directURL))
            throw CacheError::downloadFailed(0);
        co_return *request.directURL;
    }
    const QUrl link = co_await m_dependencies.downloadLink(request.loopId, request.variant);
    if (!HttpClient::isAllowed(link))
        throw refusedDownloadLink();
    co_return link;
}

QCoro::Task<QString> CacheManager::downloadFile(QUrl source, QString loopId)
{
    const QString destination = QDir(m_dependencies.tmpDir).filePath(loopId + QStringLiteral(".mp4.download"));
    QPointer<CacheManager> self(this);
    // Named, not a temporary of the co_await expression: GCC 12 destroys such temporaries twice.
    HttpClient::Progress onProgress = [self, loopId](double fraction) {
        if (self)
            self->setProgress(loopId, fraction);
    };
    const int status = co_await m_dependencies.http->download(source, destination, onProgress);
    if (status < 200 || status > 299)
        throw CacheError::downloadFailed(status);
    co_return destination;
}

void CacheManager::makeRoom(const QString& loopId)
{
    const QSet<QString> spared = protectedLoopIds(loopId);
    while (m_manifest.entries.size() >= maxCachedLoops) {
        const auto oldest = m_manifest.leastRecentlyPlayed(spared);
        if (!oldest)
            break;
        evict(*oldest);
    }
}

// rename(2) replaces an older file of the loop in one step, so a failure leaves the old file
// and its entry as they were.
void CacheManager::store(const QString& downloadedPath, const QString& loopId)
{
    const QString target = storedFilePath(loopId);
    if (std::rename(QFile::encodeName(downloadedPath).constData(), QFile::encodeName(target).constData()) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(downloadedPath);
        throw Error(QStringLiteral("Could not store %1: %2").arg(target, reason));
    }
}

QSet<QString> CacheManager::protectedLoopIds(const QString& including) const
{
    QSet<QString> ids { including };
    if (!m_dependencies.assignments)
        return ids;
    const auto assignments = m_dependencies.assignments->allAssignments();
    for (const auto& assignment : assignments)
        if (assignment.isLoop())
            ids.insert(assignment.value);
    const auto inherited = m_dependencies.assignments->inheritedDefault();
    if (inherited && inherited->isLoop())
        ids.insert(inherited->value);
    return ids;
}

void CacheManager::setProgress(const QString& loopId, double fraction)
{
    if (fraction < 0) {
        clearProgress(loopId, false);
        return;
    }
    m_downloadProgress.insert(loopId, fraction);
    emit downloadProgressChanged();
}

void CacheManager::clearProgress(const QString& loopId, bool notifyAlways)
{
    if (m_downloadProgress.remove(loopId) > 0 || notifyAlways)
        emit downloadProgressChanged();
}

#include "moc_CacheManager.cpp"
