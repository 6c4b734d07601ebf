#include "platform/diagnostics/CrashRecordFiles.h"

#include "platform/core/RegularFile.h"
#include "platform/diagnostics/CrashRecordFormat.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace CrashRecordFiles {

QFileInfoList list(const QString& directory)
{
    const QString pattern = QLatin1Char('*') + QLatin1String(CrashRecordFormat::fileSuffix);
    return QDir(directory).entryInfoList({pattern}, QDir::Files | QDir::Hidden, QDir::Time);
}

bool isInUse(const QString& path)
{
    // The writer holds an exclusive lock on its record for the life of its process.
    const int fd = RegularFile::openDescriptor(QFile::encodeName(path).constData());
    if (fd < 0)
        return false;
    const bool locked = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return locked;
}

} // namespace CrashRecordFiles
