/*
 * Stores files by way of a temporary sibling, and keeps files set aside under free names. write()
 * and copyInto() follow the same order: construct a TemporaryFile, append the bytes, then commit
 * once; leaving early by an exception lets its destructor remove the partial file. copy() and
 * copyAsNew() differ in the flag that lets commit() replace the target. moveAside() and
 * copyAside() number their candidates until one is free. System errors travel as errno values
 * through fail() into a WriteError, which tryWrite() turns into a plain message.
 */
#include "platform/core/AtomicFile.h"

#include "platform/core/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QDateTime>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The errno value gives the message its cause and stays in the exception as the code that
// isOutOfSpace() tests.
[[noreturn]] void fail(const QString& what, const QString& path, int error)
{
    throw AtomicFile::errorOf(what, path, error);
}

// rename(2) that never replaces: the kernel refuses an existing target, so two copies set aside
// in the same second keep both.
bool renameWithoutReplacing(const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // These two say that the flag or the call is unsupported. Any other error, EEXIST among them,
    // goes back to the caller in errno.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: the short window between the test and the rename is
    // acceptable for a copy kept aside.
    if (QFileInfo::exists(QFile::decodeName(to)) || QFileInfo(QFile::decodeName(to)).isSymLink()) {
        // The same errno the kernel gives for a taken name, so moveAside() tries its next number
        // on either path.
        errno = EEXIST;
        return false;
    }
    return ::rename(from.constData(), to.constData()) == 0;
}

// The temporary file beside the target; removed on destruction unless it was renamed in place.
class TemporaryFile
{
public:
    TemporaryFile(const QString& target, mode_t mode)
        : m_target(target)
    {
        const QString folder = QFileInfo(target).absolutePath();
        // mkpath() returns no cause: something already at the folder's path is reported as
        // ENOTDIR, otherwise errno is used, or EIO when that is 0.
        if (!QDir().mkpath(folder))
            fail(QStringLiteral("create the folder for"), target, QFileInfo(folder).exists() ? ENOTDIR : errno ? errno : EIO);
        // Being in the target's own folder keeps both names on one file system, which rename()
        // requires. mkstemp() overwrites the six X in place, so m_name then holds the real name.
        m_name = QFile::encodeName(target) + ".XXXXXX";
        m_fd = ::mkstemp(m_name.data());
        if (m_fd < 0)
            fail(QStringLiteral("write"), target, errno);
        // mkstemp() creates the file with its own restrictive mode; fchmod() sets the requested
        // one exactly, without the umask.
        if (::fchmod(m_fd, mode) != 0)
            fail(QStringLiteral("write"), target, errno);
    }
    ~TemporaryFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        // Still false after any failed step of commit(), including a refused replacement, so the
        // temporary file goes away then too.
        if (!m_committed)
            ::unlink(m_name.constData());
    }

    void append(const char* data, qint64 size)
    {
        while (size > 0) {
            // write() may take fewer bytes than asked: of 10 bytes with 4 written, data moves on
            // by 4 and the loop runs again for the other 6.
            const ssize_t written = ::write(m_fd, data, static_cast<size_t>(size));
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                fail(QStringLiteral("write"), m_target, errno);
            }
            // Without this, a write that makes no progress would repeat forever.
            if (written == 0)
                fail(QStringLiteral("write"), m_target, ENOSPC);
            data += written;
            size -= written;
        }
    }

    // replace false: fails with EEXIST when the target exists, leaving it as it is.
    void commit(bool replace = true)
    {
        // The content must reach the disk before the rename; otherwise a crash could leave the
        // target's name on a file whose data is missing.
        if (::fsync(m_fd) != 0)
            fail(QStringLiteral("write"), m_target, errno);
        const int fd = m_fd;
        // Cleared before close(), so the destructor does not close the number a second time when
        // close() fails; another thread may already have been given it.
        m_fd = -1;
        if (::close(fd) != 0)
            fail(QStringLiteral("write"), m_target, errno);
        const QByteArray target = QFile::encodeName(m_target);
        const bool moved = replace ? ::rename(m_name.constData(), target.constData()) == 0
                                   : renameWithoutReplacing(m_name, target);
        if (!moved)
            fail(QStringLiteral("replace"), m_target, errno);
        // From here the temporary name is gone, and the destructor must not unlink it.
        m_committed = true;
        syncFolder();
    }

private:
    // Makes the rename itself durable; a folder that cannot be synced still holds the new file.
    void syncFolder() const
    {
        const QByteArray folder = QFile::encodeName(QFileInfo(m_target).absolutePath());
        const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }

    QString m_target;
    QByteArray m_name;
    int m_fd = -1;
    bool m_committed = false;
};

// "name.unreadable-<UTC time>[-n].suffix" beside path; the first n whose name is free.
QString asideCandidate(const QString& path, int attempt)
{
    const QFileInfo info(path);
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = info.completeBaseName() + QStringLiteral(".unreadable-") + stamp;
    if (attempt > 1)
        name += QLatin1Char('-') + QString::number(attempt);
    // The suffix goes back to the end, so "a.tar.gz" becomes "a.tar.unreadable-TIME.gz". A name
    // such as ".config" has an empty base name; it is kept whole in front, as
    // ".config.unreadable-TIME".
    if (!info.suffix().isEmpty() && !info.completeBaseName().isEmpty())
        name += QLatin1Char('.') + info.suffix();
    else if (info.completeBaseName().isEmpty())
        name = info.fileName() + name;
    return info.dir().filePath(name);
}

} // namespace

QString AtomicFile::causeOf(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

AtomicFile::WriteError AtomicFile::errorOf(const QString& what, const QString& path, int error)
{
    const QString cause = causeOf(error);
    // The arg() call with several arguments substitutes in one pass, so a "%3" inside a path stays
    // as it is.
    return WriteError(QStringLiteral("Could not %1 %2: %3").arg(what, QDir::toNativeSeparators(path), cause), cause, error);
}

bool AtomicFile::WriteError::isOutOfSpace() const noexcept
{
    return m_code == ENOSPC || m_code == EDQUOT || m_code == EFBIG;
}

QString AtomicFile::moveAside(const QString& path)
{
    const QByteArray from = QFile::encodeName(path);
    for (int attempt = 1;; ++attempt) {
        const QString aside = asideCandidate(path, attempt);
        if (renameWithoutReplacing(from, QFile::encodeName(aside)))
            return aside;
        // Only a taken name is worth another number. Any other error would come back on each
        // attempt and keep the loop running.
        if (errno != EEXIST && errno != ENOTEMPTY)
            fail(QStringLiteral("set aside"), path, errno);
    }
}

QString AtomicFile::copyAside(const QString& path)
{
    for (int attempt = 1;; ++attempt) {
        const QString aside = asideCandidate(path, attempt);
        // A dangling link also counts as taken, since copy() would replace it.
        if (QFileInfo::exists(aside) || QFileInfo(aside).isSymLink())
            continue;
        // The copy is readable and writable by its owner alone, whatever the mode of the original.
        copy(path, aside, privateMode);
        return aside;
    }
}

void AtomicFile::write(const QString& path, const QByteArray& data, mode_t mode)
{
    TemporaryFile file(path, mode);
    file.append(data.constData(), data.size());
    file.commit();
}

void AtomicFile::copy(const QString& source, const QString& target, mode_t mode, const std::function<bool()>& cancelled)
{
    copyInto(source, target, mode, cancelled, true);
}

void AtomicFile::copyAsNew(const QString& source, const QString& target, mode_t mode)
{
    // The empty function means that this copy cannot be cancelled.
    copyInto(source, target, mode, {}, false);
}

void AtomicFile::copyInto(const QString& source, const QString& target, mode_t mode,
                          const std::function<bool()>& cancelled, bool replace)
{
    QString unreadable;
    // Opened before the temporary file, so an unreadable source creates neither a folder nor a
    // file at the target.
    const RegularFile::Descriptor input = RegularFile::open(source, nullptr, &unreadable);
    // Only the text of the cause is known here, so the error's code stays 0.
    if (!input.isOpen())
        throw WriteError(QStringLiteral("Could not read %1: %2").arg(QDir::toNativeSeparators(source), unreadable), unreadable);
    const int in = input.fd();

    TemporaryFile file(target, mode);
    // One buffer of 1 MiB serves all chunks. It needs no initial content, because only the count
    // bytes just read are passed on.
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        // Asked before the first chunk as well. The exception unwinds through the TemporaryFile,
        // which deletes what was copied so far.
        if (cancelled && cancelled())
            fail(QStringLiteral("copy to"), target, ECANCELED);
        const ssize_t count = ::read(in, buffer.data(), static_cast<size_t>(buffer.size()));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            fail(QStringLiteral("read"), source, errno);
        }
        // The copy ends where read() reports the end, not at the size seen on opening, so a source
        // that grows meanwhile is followed to its end.
        if (count == 0)
            break;
        file.append(buffer.constData(), count);
    }
    file.commit(replace);
}

QString AtomicFile::tryWrite(const QString& path, const QByteArray& data, mode_t mode)
{
    // Only WriteError becomes a message; other exceptions, such as a failed allocation, still
    // reach the caller.
    try {
        write(path, data, mode);
        return {};
    } catch (const WriteError& error) {
        return error.message();
    }
}
