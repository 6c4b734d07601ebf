#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The dock's shelves: which tiles the strip shows. A plain choice without a payload; the browse
// panel lists the seven in declaration order (DockLibraryColumnsModel::shelfRows()).
struct LibraryShelf
{
    Q_GADGET
    QML_VALUE_TYPE(libraryShelf)
    Q_PROPERTY(Kind kind MEMBER kind FINAL)

public:
    enum class Kind { all, free, downloaded, saved, myImports, adjusted, playlists };
    Q_ENUM(Kind)

    Kind kind = Kind::all;

    static LibraryShelf of(Kind kind) { return {kind}; }

    bool operator==(const LibraryShelf&) const = default;
};

Q_DECLARE_METATYPE(LibraryShelf)
