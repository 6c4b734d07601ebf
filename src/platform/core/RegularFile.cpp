/*
 * Opens a path first and judges the descriptor afterwards, so the file that was checked is the
 * file that gets read. open() wraps the result in a Descriptor, which owns and closes it; read()
 * builds on open(), and readOrLog() on read(). openDescriptor() makes the same check with a bare
 * number that the caller must close. statusOf() alone works from the path, without opening it.
 */
#include "platform/core/RegularFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace {

QString systemCause(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

const QString notRegularCause = QStringLiteral("not a regular file");

// O_NONBLOCK: opening a FIFO for reading returns at once instead of waiting for a writer.
int openWithoutBlocking(const char* path) noexcept
{
    // O_CLOEXEC keeps the descriptor from programs started later, and O_NOCTTY keeps a terminal at
    // the path from becoming the controlling one.
    return ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}

// The file's size when the descriptor is on a regular file.
std::optional<qint64> regularFileSize(int fd) noexcept
{
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return qint64(status.st_size);
}

} // namespace

int RegularFile::openDescriptor(const char* path) noexcept
{
    const int fd = openWithoutBlocking(path);
    if (fd < 0)
        return -1;
    if (!regularFileSize(fd)) {
        ::close(fd);
        // Set after close(), which may change errno itself.
        errno = EINVAL;
        return -1;
    }
    return fd;
}

RegularFile::Status RegularFile::statusOf(const QString& path, Links links)
{
    struct stat status {};
    const QByteArray name = QFile::encodeName(path);
    // lstat() describes the link itself, which is not a regular file. A dangling link is therefore
    // missing with Links::follow but notRegular with Links::refuse.
    const int result = links == Links::follow ? ::stat(name.constData(), &status) : ::lstat(name.constData(), &status);
    if (result != 0)
        return errno == ENOENT ? Status::missing : Status::failed;
    return S_ISREG(status.st_mode) ? Status::read : Status::notRegular;
}

RegularFile::Descriptor RegularFile::open(const QString& path, Status* status, QString* failure)
{
    const auto refuse = [&](Status why, const QString& cause) {
        if (status)
            *status = why;
        if (failure)
            *failure = cause;
        return Descriptor();
    };
    const int fd = openWithoutBlocking(QFile::encodeName(path).constData());
    if (fd < 0)
        return refuse(errno == ENOENT ? Status::missing : Status::failed, systemCause(errno));
    const std::optional<qint64> size = regularFileSize(fd);
    if (!size) {
        ::close(fd);
        return refuse(Status::notRegular, notRegularCause);
    }
    if (status)
        *status = Status::read;
    return Descriptor(fd, *size);
}

RegularFile::Contents RegularFile::read(const QString& path, qint64 maxBytes)
{
    Contents contents;
    const Descriptor file = open(path, &contents.status, &contents.failure);
    if (!file.isOpen())
        return contents;
    // Up to one byte past the limit, whatever the size said: the file may grow while it is read.
    const qint64 wanted = qMax<qint64>(qMin(file.size(), maxBytes) + 1, 1);
    // With maxBytes 100, a file of 10 bytes gets 11: the first read can fill 10, and the next
    // finds the end without a resize. A file of 500 gets 101, enough to prove it too large.
    contents.bytes.resize(wanted);
    qint64 total = 0;
    while (total <= maxBytes) {
        // Reached when the file holds more than its size said, as files under /proc with size 0
        // do: the buffer grows 1, 2, 4 and so on, up to maxBytes + 1. It must have room before
        // each read, because a read of zero bytes returns 0 and would pass for the end.
        if (total == contents.bytes.size())
            contents.bytes.resize(qMin(total * 2, maxBytes + 1));
        const ssize_t got = ::read(file.fd(), contents.bytes.data() + total, size_t(contents.bytes.size() - total));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            // Bytes read before the error are dropped, so a partial file is not handed out.
            contents = {Status::failed, {}, systemCause(errno)};
            return contents;
        }
        if (got == 0)
            break;
        total += got;
    }
    // The extra byte tells a file of exactly maxBytes, which is accepted, from a longer one.
    if (total > maxBytes) {
        contents.bytes.truncate(maxBytes);
        contents.status = Status::tooLarge;
        contents.failure = QStringLiteral("larger than %1 bytes").arg(maxBytes);
        return contents;
    }
    contents.bytes.truncate(total);
    return contents;
}

std::optional<QByteArray> RegularFile::readOrLog(const QString& path, qint64 maxBytes, Log::LogCategory category,
                                                 const char* type)
{
    Contents contents = read(path, maxBytes);
    if (contents.isRead())
        return std::move(contents.bytes);
    // A file over the limit is logged and skipped too; its first bytes are not returned.
    if (contents.status != Status::missing)
        Log::warning(category, type, QStringLiteral("skipped %1: %2").arg(path, contents.failure));
    return std::nullopt;
}

RegularFile::Descriptor::Descriptor(int fd, qint64 size)
    : m_fd(fd)
    , m_size(size)
{
}

// The source is left with -1, so only one of the two objects closes the descriptor.
RegularFile::Descriptor::Descriptor(Descriptor&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
    , m_size(other.m_size)
{
}

RegularFile::Descriptor& RegularFile::Descriptor::operator=(Descriptor&& other) noexcept
{
    // Moving an object onto itself would otherwise close the descriptor it goes on holding.
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_size = other.m_size;
    }
    return *this;
}

RegularFile::Descriptor::~Descriptor()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QString RegularFile::Descriptor::procPath() const
{
    // Valid only inside this process and while this Descriptor stays open; afterwards the number
    // may name another file.
    return QStringLiteral("/proc/self/fd/%1").arg(m_fd);
}
