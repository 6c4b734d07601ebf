#pragma once

#include <QMetaType>
#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

// What can be selected in the dock: a catalog loop (its id), a video the user imported (its UUID)
// or a saved adjusted version (its id). Equal when the kind and the reference are equal.
struct LibraryItem
{
    Q_GADGET
    QML_VALUE_TYPE(libraryItem)
    Q_PROPERTY(QString kindName READ kindName FINAL)
    Q_PROPERTY(QString refId MEMBER refId FINAL)

public:
    enum class Kind { loop, userVideo, edit };
    Q_ENUM(Kind)

    Kind kind = Kind::loop;
    // The loop id, the video's upper-case UUID text, or the version id.
    QString refId;

    static LibraryItem loop(const QString& loopId) { return {Kind::loop, loopId}; }
    static LibraryItem userVideo(const QUuid& videoId)
    {
        return {Kind::userVideo, videoId.toString(QUuid::WithoutBraces).toUpper()};
    }
    static LibraryItem edit(const QString& editId) { return {Kind::edit, editId}; }

    bool isLoop() const { return kind == Kind::loop; }
    QString kindName() const
    {
        switch (kind) {
        case Kind::loop:
            return QStringLiteral("loop");
        case Kind::userVideo:
            return QStringLiteral("userVideo");
        case Kind::edit:
            return QStringLiteral("edit");
        }
        return {};
    }

    bool operator==(const LibraryItem&) const = default;
};

Q_DECLARE_METATYPE(LibraryItem)
