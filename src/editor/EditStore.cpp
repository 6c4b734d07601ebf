#include "editor/EditStore.h"

#include "platform/core/AppPaths.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

EditStore::StoreError::StoreError(Kind kind, QString message, QString reason)
    : Error(std::move(message))
    , m_kind(kind)
    , m_reason(std::move(reason))
{
}

EditStore::StoreError EditStore::StoreError::noSuchFile(const QString& path)
{
    return StoreError(Kind::noSuchFile, QStringLiteral("The file \"%1\" doesn't exist.").arg(QFileInfo(path).fileName()));
}

EditStore::StoreError EditStore::StoreError::unstorableId()
{
    return StoreError(Kind::unstorableId, QStringLiteral("This version can't be stored on this computer."));
}

EditStore::StoreError EditStore::StoreError::copyFailed(const QString& reason)
{
    return StoreError(Kind::copyFailed, QStringLiteral("The rendered video couldn't be stored: %1").arg(reason), reason);
}

namespace {

constexpr qint64 copyBlockSize = 1 << 20;

// On a worker thread: the copy into `partial`, renamed to `destination` when complete. What went
// wrong, if anything; nothing is left behind on failure or when the store was stopped.
std::optional<QString> copyInto(const EditStore::Copier& copy, const QString& from, const QString& partial, const QString& destination,
                                const std::atomic_bool& stopping)
{
    QFile::remove(partial);
    try {
        copy(from, partial);
    } catch (const std::exception& error) {
        QFile::remove(partial);
        const auto* known = dynamic_cast<const EditStore::StoreError*>(&error);
        return known ? known->reason() : QString::fromUtf8(error.what());
    }
    if (stopping) {
        QFile::remove(partial);
        return QStringLiteral("stopped at quit");
    }
    QFile moved(partial);
    if (!moved.rename(destination)) {
        const QString reason = moved.errorString();
        QFile::remove(partial);
        return reason;
    }
    return std::nullopt;
}

} // namespace

EditStore& EditStore::shared()
{
    static EditStore* instance = new EditStore({AppPaths::subdirectory(QStringLiteral("edits"))});
    return *instance;
}

EditStore::EditStore(Dependencies dependencies)
    : m_dependencies(std::move(dependencies))
    , m_joinAtQuit(QStringLiteral("EditStore"), [this](QDeadlineTimer deadline) { return stopAndJoin(deadline); })
{
    QDir().mkpath(m_dependencies.editsDir);
}

bool EditStore::isStorableId(const QString& editId)
{
    if (editId.isEmpty() || editId.size() > 64)
        return false;
    for (const QChar c : editId) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' || u == '_';
        if (!ok)
            return false;
    }
    return true;
}

QString EditStore::storedFilePath(const QString& editId) const
{
    if (!isStorableId(editId))
        return {};
    return QDir(m_dependencies.editsDir).filePath(editId + QStringLiteral(".mp4"));
}

// Only a regular file of the store's own counts: a link put under a version's name is no render
// of it, whatever it points to (the next store replaces the link, never what it names).
bool EditStore::isStored(const QString& editId) const
{
    const QString path = storedFilePath(editId);
    return !path.isEmpty() && RegularFile::statusOf(path, RegularFile::Links::refuse) == RegularFile::Status::read;
}

QCoro::Task<void> EditStore::store(QString editId, QString renderPath)
{
    const QString destination = storedFilePath(editId);
    if (destination.isEmpty())
        throw StoreError::unstorableId();
    // The earlier file goes first, whatever becomes of the copy.
    QFile::remove(destination);
    // The copy lands under a name that never counts as stored, and only a complete copy is
    // renamed into place.
    const QString partial = partialPath(editId);
    m_storing.insert(editId);
    QFuture<std::optional<QString>> copying = QtConcurrent::run(
        &m_pool, [copy = m_dependencies.copy, renderPath, partial, destination, stopping = m_stopping] {
            return copyInto(copy, renderPath, partial, destination, *stopping);
        });
    const std::optional<QString> failure = co_await copying;
    m_storing.remove(editId);
    if (failure)
        throw StoreError::copyFailed(*failure);
}

QUrl EditStore::playbackURL(const QString& editId) const
{
    const QString path = storedFilePath(editId);
    if (path.isEmpty())
        throw StoreError::unstorableId();
    if (!isStored(editId))
        throw StoreError::noSuchFile(path);
    return QUrl::fromLocalFile(path);
}

void EditStore::remove(const QString& editId)
{
    const QString path = storedFilePath(editId);
    if (!path.isEmpty())
        QFile::remove(path);
}

QString EditStore::partialPath(const QString& editId) const
{
    return QDir(m_dependencies.editsDir).filePath(QStringLiteral(".") + editId + QStringLiteral(".mp4.part"));
}

bool EditStore::stopAndJoin(QDeadlineTimer deadline)
{
    *m_stopping = true;
    const bool joined = m_pool.waitForDone(int(deadline.remainingTime()));
    // A copy that ended unseen by its caller is no stored version.
    for (const QString& editId : std::as_const(m_storing)) {
        QFile::remove(storedFilePath(editId));
        QFile::remove(partialPath(editId));
    }
    return joined;
}

void EditStore::copyFile(const QString& from, const QString& to)
{
    try {
        AtomicFile::copy(from, to);
    } catch (const AtomicFile::WriteError& error) {
        throw StoreError::copyFailed(error.cause());
    }
}
