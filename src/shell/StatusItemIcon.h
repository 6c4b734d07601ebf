#pragma once

#include <QByteArray>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QPair>
#include <QString>

// The tray icon's picture in the sizes trays ask for. Hosts that read pictures get them from the
// icon itself; hosts that read only its name look it up in the user's icon theme folder, where
// store() puts each size where freedesktop icon themes keep it (hicolor/NxN/apps).
namespace StatusItemIcon {

// The name the pictures are stored and announced under.
inline const QString name = QStringLiteral("tavro-tray");

// The square sizes trays ask for, in pixels.
const QList<int>& sizes();

// The symbol at `size` pixels: white strokes over a dark outline, so that it reads on light and
// on dark panels alike.
QImage render(int size);

// Every size's picture, without a name.
QIcon pictures();

// The same pictures, named `name`.
QIcon named();

// The user's icon theme folder, which hosts search by name: $XDG_DATA_HOME/icons.
QString themeFolder();

// Where the picture of `size` lies below `folder`: hicolor/<size>x<size>/apps/<name>.png.
QString pictureFile(const QString& folder, int size);

// Each size's picture as PNG data.
QList<QPair<int, QByteArray>> encoded();

// Stores each PNG below `folder` where it differs from what lies there (a file read only when
// regular and small); answers what failed, empty when every picture is stored. Any thread.
QString store(const QString& folder, const QList<QPair<int, QByteArray>>& pngs);

} // namespace StatusItemIcon
