#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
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

// The bytes of a PNG image of one colour. One colour compresses well: a few kilobytes for a picture
// of thousands of pixels a side, more so in grey (Format_Grayscale8) or black and white (Format_Mono).
inline QByteArray png(const QColor& colour, const QSize& size = QSize(32, 18), QImage::Format format = QImage::Format_RGB32)
{
    QImage image(size, format);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace TestFiles
