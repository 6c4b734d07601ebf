/*
 * Draws the tray symbol at a fixed list of sizes and offers it in two ways: as a QIcon that
 * carries a name, and as PNG files in an icon theme folder. Both go through render(), so the icon
 * and the files show the same drawing. encoded() does the drawing and compression, which leaves
 * store() with only bytes to compare and write.
 */
#include "shell/StatusItemIcon.h"

#include "platform/core/AtomicFile.h"
#include "platform/core/RegularFile.h"
#include "shell/NamedIconEngine.h"
#include "theme/SymbolImageProvider.h"

#include <QBuffer>
#include <QPainter>
#include <QPixmap>
#include <QStandardPaths>

namespace StatusItemIcon {

namespace {

const QString symbol = QStringLiteral("photo.on.rectangle");
// Far above any stored picture: a larger file is not ours and is written over.
constexpr qint64 maxPictureBytes = 1024 * 1024;

} // namespace

const QList<int>& sizes()
{
    static const QList<int> all{16, 22, 24, 32, 48, 64, 128};
    return all;
}

QImage render(int size)
{
    // Stroke widths are on the symbol's 24-unit grid, so they keep their share at every size.
    const QSize pixels(size, size);
    // The outline is the same symbol drawn wider. With 4.5 units under 2, a dark rim of 1.25 units
    // shows on either side of a stroke: 1.25 pixels at size 24, 2.5 at size 48.
    QImage icon = SymbolImageProvider::render(symbol, QColor(0, 0, 0, 200), 4.5, pixels);
    const QImage strokes = SymbolImageProvider::render(symbol, Qt::white, 2, pixels);
    QPainter painter(&icon);
    painter.drawImage(0, 0, strokes);
    painter.end();
    return icon;
}

QIcon pictures()
{
    QIcon icon;
    for (int size : sizes())
        icon.addPixmap(QPixmap::fromImage(render(size)));
    return icon;
}

QIcon named()
{
    return QIcon(new NamedIconEngine(name, pictures()));
}

QString themeFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/icons");
}

QString pictureFile(const QString& folder, int size)
{
    // The size fills both %2 places, so 22 gives hicolor/22x22/apps.
    return QStringLiteral("%1/hicolor/%2x%2/apps/%3.png").arg(folder).arg(size).arg(name);
}

QList<QPair<int, QByteArray>> encoded()
{
    QList<QPair<int, QByteArray>> pngs;
    for (int size : sizes()) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        render(size).save(&buffer, "PNG");
        pngs.append({size, bytes});
    }
    return pngs;
}

QString store(const QString& folder, const QList<QPair<int, QByteArray>>& pngs)
{
    QStringList failures;
    for (const auto& [size, bytes] : pngs) {
        const QString path = pictureFile(folder, size);
        const RegularFile::Contents stored = RegularFile::read(path, maxPictureBytes);
        // An identical file is left untouched. One that could not be read counts as different and
        // is written.
        if (stored.isRead() && stored.bytes == bytes)
            continue;
        const QString failure = AtomicFile::tryWrite(path, bytes);
        // A failure does not stop the loop, so the remaining sizes still get their files.
        if (!failure.isEmpty())
            failures << failure;
    }
    return failures.join(QStringLiteral("; "));
}

} // namespace StatusItemIcon
