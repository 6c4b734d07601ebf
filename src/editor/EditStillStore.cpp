/*
 * Makes, publishes and deletes the still images of saved versions. Fresh renders go straight to a
 * worker thread through store(), while ensureStill() queues a backfill that runBackfill() works
 * through singly before starting the next. Both paths end in grab(), which runs the extractor on
 * the store's own pool and hands back whether a file was written. Since the store may be destroyed
 * or emptied during that wait, each coroutine checks a guarded pointer and then the epoch before
 * it touches shared state.
 */
#include "editor/EditStillStore.h"

#include "editor/EditStore.h"
#include "editor/StillBackfill.h"
#include "platform/core/AppPaths.h"
#include "platform/media/FrameGrabber.h"
#include "platform/media/MediaInspector.h"

#include <QDir>
#include <QFile>
#include <QFuture>
#include <QImageWriter>
#include <QPointer>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>
#include <QCoroSignal>

#include <cmath>

#include <sys/resource.h>
#include <unistd.h>

namespace {

const QString stillSuffix = QStringLiteral(".jpg");

// Stills are a convenience: their decoding yields the processor to the application's other work.
// (Qt's thread priorities change nothing for ordinary Linux threads; their niceness does.)
void lowerThisThreadsPriority()
{
    // Pool threads are reused for many grabs, so each one remembers that its niceness is already
    // set.
    thread_local bool lowered = false;
    if (!lowered) {
        setpriority(PRIO_PROCESS, pid_t(gettid()), 10);
        lowered = true;
    }
}

} // namespace

EditStillStore& EditStillStore::shared()
{
    static EditStillStore* instance = new EditStillStore(
        {AppPaths::cacheSubdirectory(QStringLiteral("edit-stills")),
         [](const QString& editId) { return EditStore::shared().storedFilePath(editId); }});
    return *instance;
}

EditStillStore::EditStillStore(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_dependencies(std::move(dependencies))
{
    QDir().mkpath(m_dependencies.stillsDir);
    m_available = idsOnDisk();
}

EditStillStore::~EditStillStore()
{
    // Waits for the grabs already handed to the pool while the other members still exist.
    m_pool.waitForDone();
}

QStringList EditStillStore::availableList() const
{
    QStringList ids(m_available.begin(), m_available.end());
    // A set has no dependable order; sorting gives readers the same list for the same ids.
    ids.sort();
    return ids;
}

std::optional<QUrl> EditStillStore::url(const QString& editId) const
{
    if (!m_available.contains(editId))
        return std::nullopt;
    return QUrl::fromLocalFile(stillPath(editId));
}

QCoro::Task<void> EditStillStore::store(QString editId, QString videoPath)
{
    if (!EditStore::isStorableId(editId))
        co_return;
    // Taken before the wait, so that a removeAll() during the grab shows up as a different number
    // afterwards.
    const int epoch = m_epoch;
    const QString destination = stillPath(editId);
    QPointer<EditStillStore> self(this);
    const bool written = co_await grab(videoPath, destination);
    if (!self)
        co_return;
    if (m_epoch != epoch) {
        // Signed out meanwhile: this still belongs to nobody now.
        if (written)
            QFile::remove(destination);
        co_return;
    }
    // The change is signalled even when the id was already published, as its file has just been
    // replaced. A failed grab leaves both the set and the signal alone.
    if (written) {
        QSet<QString> available = m_available;
        available.insert(editId);
        setAvailable(std::move(available));
    }
}

QCoro::Task<std::optional<QUrl>> EditStillStore::ensureStill(QString editId)
{
    if (std::optional<QUrl> known = url(editId))
        co_return known;
    QPointer<EditStillStore> self(this);
    if (const std::shared_ptr<StillBackfill> running = m_inFlight.value(editId)) {
        // A finished backfill can still be in the map for a moment, and waiting for a signal that
        // has already been sent would never end.
        if (!running->isDone())
            co_await qCoro(running.get(), &StillBackfill::finished);
        co_return running->result();
    }
    if (m_failed.contains(editId) || !EditStore::isStorableId(editId))
        co_return std::nullopt;

    const int epoch = m_epoch;
    auto backfill = std::make_shared<StillBackfill>(editId, epoch);
    m_inFlight.insert(editId, backfill);
    m_backfillChain.enqueue(backfill);
    runNextBackfill();
    // With no source path the backfill can finish inside runNextBackfill(), before there is
    // anything to wait for.
    if (!backfill->isDone())
        co_await qCoro(backfill.get(), &StillBackfill::finished);
    if (!self)
        co_return std::nullopt;
    if (m_inFlight.value(editId) == backfill)
        m_inFlight.remove(editId);
    // Work from before a removeAll() is neither published nor recorded as failed, so the id can be
    // asked for again.
    if (m_epoch != epoch)
        co_return std::nullopt;
    const std::optional<QUrl> result = backfill->result();
    if (!result) {
        // Blocks further attempts for this id until remove() or removeAll() clears it.
        m_failed.insert(editId);
    } else {
        QSet<QString> available = m_available;
        available.insert(editId);
        setAvailable(std::move(available));
    }
    co_return result;
}

void EditStillStore::remove(const QString& editId)
{
    if (EditStore::isStorableId(editId))
        QFile::remove(stillPath(editId));
    QSet<QString> available = m_available;
    available.remove(editId);
    setAvailable(std::move(available));
    m_failed.remove(editId);
}

void EditStillStore::removeAll()
{
    // Running grabs compare this number after their wait and delete what they wrote; backfills
    // still queued from the old generation skip the grab altogether.
    ++m_epoch;
    setAvailable({});
    m_failed.clear();
    const QStringList names = QDir(m_dependencies.stillsDir).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (name.endsWith(stillSuffix))
            QFile::remove(QDir(m_dependencies.stillsDir).filePath(name));
    }
}

void EditStillStore::prune(const QSet<QString>& keeping)
{
    // The union catches files that were never published as well as published ids whose file has
    // gone. It is a separate set, so remove() can change m_available during the loop.
    const QSet<QString> known = idsOnDisk() | m_available;
    for (const QString& editId : known) {
        if (!keeping.contains(editId))
            remove(editId);
    }
}

bool EditStillStore::extract(const QString& videoPath, const QString& stillPath)
{
    const MediaInspector::MediaInfo info = MediaInspector::inspect(videoPath);
    if (info.pixelSize.isEmpty())
        return false;
    // The middle of the video; its first frame when the length is unknown or zero.
    const double duration = info.durationSeconds.value_or(0.0);
    // A 12-second video gives 6; a missing, zero, negative or non-finite length gives 0.
    const double seconds = std::isfinite(duration) && duration > 0 ? duration / 2 : 0.0;
    const QImage image = FrameGrabber::grab(
        {videoPath, seconds, QSize(maximumWidth, maximumHeight), FrameGrabber::Tolerance::nearest});
    if (image.isNull())
        return false;
    // Through a temporary file: a still that is there is always whole.
    QSaveFile file(stillPath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QImageWriter writer(&file, "jpeg");
    writer.setQuality(jpegQuality);
    // JPEG has no alpha channel, so the image is converted to an opaque format first.
    if (!writer.write(image.convertToFormat(QImage::Format_RGB32))) {
        file.cancelWriting();
        return false;
    }
    // Only here does the new file take the place of an earlier still; a failure before this point
    // leaves the earlier one as it was.
    return file.commit();
}

bool EditStillStore::extractAtLowPriority(const Extractor& extract, const QString& videoPath, const QString& stillPath)
{
    // Has to run on the worker itself, because it changes the niceness of the calling thread.
    lowerThisThreadsPriority();
    return extract(videoPath, stillPath);
}

QString EditStillStore::stillPath(const QString& editId) const
{
    return QDir(m_dependencies.stillsDir).filePath(editId + stillSuffix);
}

QSet<QString> EditStillStore::idsOnDisk() const
{
    QSet<QString> ids;
    const QStringList names = QDir(m_dependencies.stillsDir).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (!name.endsWith(stillSuffix))
            continue;
        const QString id = name.chopped(stillSuffix.size());
        if (EditStore::isStorableId(id))
            ids.insert(id);
    }
    return ids;
}

void EditStillStore::setAvailable(QSet<QString> available)
{
    m_available = std::move(available);
    emit availableChanged();
}

void EditStillStore::runNextBackfill()
{
    if (m_backfillRunning || m_backfillChain.isEmpty())
        return;
    // Set before the call, because runBackfill() can run to its end without waiting and clear the
    // flag itself; setting it afterwards would block the queue for good.
    m_backfillRunning = true;
    runBackfill(m_backfillChain.dequeue());
}

QCoro::Task<void> EditStillStore::runBackfill(std::shared_ptr<StillBackfill> backfill)
{
    QPointer<EditStillStore> self(this);
    std::optional<QUrl> result;
    if (m_epoch == backfill->epoch()) {
        const QString destination = stillPath(backfill->editId());
        const QString source = m_dependencies.storedVideoPath(backfill->editId());
        const bool written = co_await grab(source, destination);
        if (!self) {
            // The store is gone, but callers waiting on this backfill still need its end to
            // resume; no member may be touched here.
            backfill->finish(std::nullopt);
            co_return;
        }
        if (m_epoch != backfill->epoch()) {
            if (written)
                QFile::remove(destination);
        } else if (written) {
            result = QUrl::fromLocalFile(destination);
        }
    }
    // Cleared before finish(), so a caller woken by it can start the next backfill at once; the
    // call below then finds one running and returns.
    m_backfillRunning = false;
    backfill->finish(result);
    runNextBackfill();
}

QCoro::Task<bool> EditStillStore::grab(QString videoPath, QString stillPath)
{
    if (videoPath.isEmpty())
        co_return false;
    // The extractor and both paths are copied into the task, so the worker reads no member of the
    // store while the main thread changes them.
    QFuture<bool> grabbing = QtConcurrent::run(&m_pool, &EditStillStore::extractAtLowPriority, m_dependencies.extract,
                                               videoPath, stillPath);
    const bool written = co_await grabbing;
    co_return written;
}

#include "moc_EditStillStore.cpp"
