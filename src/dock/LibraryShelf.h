#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The dock's shelves: which tiles the strip shows. A season shelf carries its season's name; two
// shelves are equal when they are the same kind and, for a season, name the same season.
struct LibraryShelf
{
    Q_GADGET
    QML_VALUE_TYPE(libraryShelf)
    Q_PROPERTY(Kind kind MEMBER kind FINAL)
    Q_PROPERTY(QString season MEMBER season FINAL)

public:
    enum class Kind { all, free, season, downloaded, saved, myImports, adjusted, myLibrary, playlists };
    Q_ENUM(Kind)

    Kind kind = Kind::all;
    // Only for Kind::season.
    QString season;

    static LibraryShelf of(Kind kind) { return {kind, {}}; }
    static LibraryShelf ofSeason(const QString& name) { return {Kind::season, name}; }

    bool operator==(const LibraryShelf& other) const
    {
        return kind == other.kind && (kind != Kind::season || season == other.season);
    }
};

Q_DECLARE_METATYPE(LibraryShelf)
