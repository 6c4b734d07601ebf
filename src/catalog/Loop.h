#pragma once

#include <QMap>
#include <QMetaType>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// One item of the online catalog: a short video loop that can be set as a wallpaper.
// A plain value, identified by `id`; made only from a catalog document, never written back.
struct Loop
{
    QString id;
    QString title;
    QString thumbnailUrl;
    QString previewUrl;
    QString previewHdUrl;
    QString heroStillUrl;
    QStringList tags;
    bool free = false;
    qint64 sortOrder = 0;
    QString filename;
    qint64 version = 1;
    QString season;
    std::optional<QString> permanentVideoUrl;
    // Variant key to video URL; only the keys are read, to choose a variant.
    QMap<QString, QString> videoUrls;

    // Builds a loop from a document id and its already-decoded data (integers, doubles, booleans,
    // strings, lists and maps). A member of the wrong type counts as missing and takes its
    // default; none when "title", "thumbnailUrl" or "filename" is not a string.
    //
    // Numbers: "sortOrder" and "version" take an integer, or a double with a whole value inside
    // the 64-bit range (the document database may deliver whole numbers either way); "free"
    // takes only a boolean, never a number.
    static std::optional<Loop> fromDocument(const QString& id, const QVariantMap& data);

    // Ids of catalog loops whose videos run at 30 frames per second (their versions are never
    // slowed below normal speed). Catalog content, kept in a resource list per backend.
    static const QSet<QString>& knownThirtyFpsIds();
    // Whether a loop id may name files: not empty, and only letters, marks and digits of any
    // script, "-" and "_".
    static bool isValidId(const QString& id);
};

Q_DECLARE_METATYPE(Loop)
