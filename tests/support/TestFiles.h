#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

namespace TestFiles {

// Writes `content` to `name` in `dir`, replacing the file; returns its path, or empty on failure.
inline QString write(const QDir& dir, const QString& name, const QByteArray& content)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        return {};
    return path;
}

} // namespace TestFiles
