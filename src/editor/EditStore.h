#pragma once

#include "platform/core/Error.h"
#include "platform/core/JoinAtQuit.h"

#include <QSet>
#include <QString>
#include <QThreadPool>
#include <QUrl>

#include <QCoroTask>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// Keeps the rendered video of every saved version: "<version id>.mp4" in the "edits" folder of
// the user's data. The file's existence is the only record. Only ids that are safe as file
// names ever reach the disk (isStorableId); a link there is never taken for a stored file. Main
// thread; copies run on a worker pool, which is stopped and joined at quit (JoinAtQuit): a store
// that has not ended by then keeps nothing.
class EditStore
{
public:
    class StoreError : public Error
    {
    public:
        enum class Kind { noSuchFile, unstorableId, copyFailed };

        static StoreError noSuchFile(const QString& path);
        static StoreError unstorableId();
        static StoreError copyFailed(const QString& reason);

        Kind kind() const { return m_kind; }
        // What made a copy fail; empty for the other cases.
        const QString& reason() const { return m_reason; }

    private:
        StoreError(Kind kind, QString message, QString reason = {});

        Kind m_kind;
        QString m_reason;
    };

    // Writes the content of `from` to `to` on a worker thread; throws StoreError on failure.
    // Replaceable so tests can fail a copy part-way.
    using Copier = std::function<void(const QString& from, const QString& to)>;

    struct Dependencies
    {
        QString editsDir;
        Copier copy = &EditStore::copyFile;
    };

    // The application's store under $XDG_DATA_HOME/tavro/edits.
    static EditStore& shared();

    // Creates the folder; a failure is ignored (later writes fail instead).
    explicit EditStore(Dependencies dependencies);

    const QString& editsDir() const { return m_dependencies.editsDir; }

    bool isStored(const QString& editId) const;
    // Replaces the version's file with a copy of the render; the render stays where it is. The
    // earlier file is deleted first, and the copy only counts once it is complete. Throws
    // StoreError (unstorableId, copyFailed).
    QCoro::Task<void> store(QString editId, QString renderPath);
    // The stored file to play. Throws StoreError::noSuchFile when there is none, unstorableId
    // for an id that never names a file.
    QUrl playbackURL(const QString& editId) const;
    // Deletes the version's file; a missing file is fine.
    void remove(const QString& editId);
    // At quit: from now on no copy is renamed into place; waits for the copies until the deadline
    // and removes the files of every store that has not ended. True when no copy runs any more.
    bool stopAndJoin(QDeadlineTimer deadline);

    // Letters A–Z, a–z, digits, "-" and "_", 1 to 64 of them.
    static bool isStorableId(const QString& editId);
    // The stored file's path; empty for an id that is not storable.
    QString storedFilePath(const QString& editId) const;

    // The default copier: streams the file in blocks.
    static void copyFile(const QString& from, const QString& to);

private:
    QString partialPath(const QString& editId) const;

    Dependencies m_dependencies;
    QThreadPool m_pool;
    std::shared_ptr<std::atomic_bool> m_stopping = std::make_shared<std::atomic_bool>(false);
    // The versions whose store has not ended.
    QSet<QString> m_storing;
    JoinAtQuit m_joinAtQuit;
};
