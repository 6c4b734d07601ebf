/*
 * Writes a download to disk in the background. append() queues pieces on a pool with a single
 * thread, which runs them in order against one shared DownloadFile; a shared flag carries a
 * failure back to later append() calls. finish() and discard() queue behind the writes already
 * there, so they come after the last append().
 */
#include "platform/net/DownloadWriter.h"

#include <QFile>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

// The file itself; touched only on the writer's thread. Unbuffered, so that every failure is seen
// at the write that met it, with the system's own cause ("No space left on device").
class DownloadFile
{
public:
    explicit DownloadFile(const QString& path)
        : m_path(path)
    {
    }
    ~DownloadFile() { close(); }

    bool write(const QByteArray& piece)
    {
        if (!open())
            return false;
        const char* data = piece.constData();
        qint64 left = piece.size();
        while (left > 0) {
            // write() may take only part: of 100000 bytes with 60000 accepted, the next round
            // starts 60000 further on with 40000 left.
            const ssize_t written = ::write(m_fd, data, size_t(left));
            if (written < 0 && errno == EINTR)
                continue;
            // Zero bytes accepted is reported as a full disk; retrying could loop forever.
            if (written <= 0)
                return fail(written < 0 ? errno : ENOSPC);
            data += written;
            left -= written;
        }
        return true;
    }

    bool finish()
    {
        // Opening here gives a download without pieces its empty file. After an earlier failure
        // open() returns false and the sync is skipped, but the descriptor is still closed below.
        if (open() && ::fsync(m_fd) != 0)
            fail(errno);
        const int fd = m_fd;
        // Cleared before closing, so that neither discard() nor the destructor closes the same
        // number again, even if this close fails.
        m_fd = -1;
        if (fd >= 0 && ::close(fd) != 0)
            fail(errno);
        return !m_error;
    }

    void discard()
    {
        close();
        QFile::remove(m_path);
    }

    const std::optional<AtomicFile::WriteError>& error() const { return m_error; }

private:
    bool open()
    {
        // A failure is final: reopening with O_TRUNC would drop the bytes already written.
        if (m_error)
            return false;
        if (m_fd >= 0)
            return true;
        m_fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        return m_fd >= 0 || fail(errno);
    }

    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    // Keeps the first failure; always false.
    bool fail(int error)
    {
        if (!m_error)
            m_error = AtomicFile::errorOf(QStringLiteral("write"), m_path, error);
        return false;
    }

    QString m_path;
    int m_fd = -1;
    std::optional<AtomicFile::WriteError> m_error;
};

DownloadWriter::DownloadWriter(const QString& path)
    : m_file(std::make_shared<DownloadFile>(path))
    , m_failed(std::make_shared<std::atomic_bool>(false))
{
    // One thread keeps the pieces in order and lets DownloadFile do without a lock.
    m_queue.setMaxThreadCount(1);
}

DownloadWriter::~DownloadWriter()
{
    // Blocks the caller until the queued writes have run.
    m_queue.waitForDone();
}

bool DownloadWriter::append(const QByteArray& piece)
{
    // True means queued, not written: a failure shows at a later append() or in the result of
    // finish().
    if (m_failed->load())
        return false;
    m_queue.start([file = m_file, failed = m_failed, piece] {
        // Checked again on the worker, because pieces may have been queued before an earlier one
        // failed.
        if (!failed->load() && !file->write(piece))
            failed->store(true);
    });
    return true;
}

QCoro::Task<std::optional<AtomicFile::WriteError>> DownloadWriter::finish()
{
    // Named first: GCC 12 mishandles temporaries inside a co_await expression.
    QFuture<std::optional<AtomicFile::WriteError>> finishing = QtConcurrent::run(&m_queue, [file = m_file]() -> std::optional<AtomicFile::WriteError> {
        if (file->finish())
            return std::nullopt;
        // Removing the partial file leaves the recorded error in place for the return below.
        file->discard();
        return file->error();
    });
    co_return co_await finishing;
}

QCoro::Task<std::optional<AtomicFile::WriteError>> DownloadWriter::discard()
{
    QFuture<std::optional<AtomicFile::WriteError>> discarding = QtConcurrent::run(&m_queue, [file = m_file] {
        file->discard();
        // Reports an earlier write failure, if there was one; the outcome of the removal is not
        // included.
        return file->error();
    });
    co_return co_await discarding;
}
