#pragma once

#include <QMetaType>
#include <QString>

// How far a saved playlist's download of its catalog loops has come.
struct PlaylistPrefetchProgress
{
    Q_GADGET
    Q_PROPERTY(QString name MEMBER name FINAL)
    Q_PROPERTY(qint64 done MEMBER done FINAL)
    Q_PROPERTY(qint64 total MEMBER total FINAL)

public:
    // The playlist's name.
    QString name;
    qint64 done = 0;
    qint64 total = 0;

    bool operator==(const PlaylistPrefetchProgress&) const = default;
};

Q_DECLARE_METATYPE(PlaylistPrefetchProgress)
