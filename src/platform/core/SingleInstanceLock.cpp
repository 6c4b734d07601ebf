#include "platform/core/SingleInstanceLock.h"

#include "platform/core/Log.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

SingleInstanceLock::SingleInstanceLock(const QString& name)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    m_path = QDir(folder).filePath(name + QStringLiteral(".lock"));
}

SingleInstanceLock::~SingleInstanceLock()
{
    // Closing the descriptor releases the lock; the file stays for the next start to reuse.
    if (m_fd >= 0)
        ::close(m_fd);
}

bool SingleInstanceLock::tryLock()
{
    if (m_locked)
        return true;
    if (m_fd < 0) {
        m_fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_fd < 0) {
            // Without a lock file there is no way to tell; starting beats refusing for good.
            Log::warning(lcSystem, "SingleInstanceLock",
                         QStringLiteral("cannot open %1: %2; starting without the single-instance check")
                             .arg(m_path, QString::fromLocal8Bit(std::strerror(errno))));
            return true;
        }
    }
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0)
        return false;
    m_locked = true;
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    if (::ftruncate(m_fd, 0) == 0)
        (void)::pwrite(m_fd, pid.constData(), size_t(pid.size()), 0);
    return true;
}
