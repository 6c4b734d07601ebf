#pragma once

#include "playlists/PlaylistLibrary.h"

#include <QObject>
#include <QtQml/qqml.h>

// The playlists area has no QML module of its own: the dock's views know its library as a
// property type through this declaration.
struct PlaylistLibraryForeign
{
    Q_GADGET
    QML_FOREIGN(PlaylistLibrary)
    QML_ANONYMOUS
};
