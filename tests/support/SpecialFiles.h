#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

// Things other than a regular file, put where a stored or chosen file goes: a FIFO (an open for
// reading waits for a writer for good), a link to /dev/zero (reads never end) and a folder.
namespace SpecialFiles {

enum class Kind { fifo, zeroLink, folder };

inline const QList<QPair<const char*, Kind>>& all()
{
    static const QList<QPair<const char*, Kind>> kinds{
        {"FIFO", Kind::fifo}, {"link to /dev/zero", Kind::zeroLink}, {"folder", Kind::folder}};
    return kinds;
}

// One row per kind, in a column "kind", for a test's data function.
inline void addRows();

// Replaces whatever is at `path` (its folder is made); false when that failed.
inline bool put(Kind kind, const QString& path)
{
    QFile::remove(path);
    QDir(path).removeRecursively();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    const QByteArray name = QFile::encodeName(path);
    switch (kind) {
    case Kind::fifo:
        return ::mkfifo(name.constData(), 0600) == 0;
    case Kind::zeroLink:
        return ::symlink("/dev/zero", name.constData()) == 0;
    case Kind::folder:
        return QDir().mkpath(path);
    }
    return false;
}

} // namespace SpecialFiles

Q_DECLARE_METATYPE(SpecialFiles::Kind)

inline void SpecialFiles::addRows()
{
    QTest::addColumn<Kind>("kind");
    for (const auto& [name, kind] : all())
        QTest::newRow(name) << kind;
}
