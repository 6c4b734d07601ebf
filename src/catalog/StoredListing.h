#pragma once

#include "platform/backend/DocumentStore.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The catalog's last complete live listing, kept in the data folder so that a launch without the
// network can still list (and play from the cache) what was downloaded. The file holds the
// listing's documents as the database delivered them:
//   {"catalogListing": 1, "documents": [{"id": "…", "data": {…}}, …]}
// It is written atomically and read as a regular file of bounded size; anything else found there
// is set aside with one line and the catalog starts without it.
class StoredListing
{
public:
    static constexpr const char* fileName = "catalog-listing.json";
    // Far above any real catalog; a larger file is not this listing.
    static constexpr qint64 maxBytes = 16 * 1024 * 1024;

    // At `path`; an empty path keeps nothing.
    explicit StoredListing(QString path);

    // appSupportDirectory()/catalog-listing.json
    static QString defaultPath();

    const QString& path() const { return m_path; }

    // The stored documents; none when nothing is stored, or when what is stored is not a listing
    // (then set aside with one warning line).
    std::optional<QList<DocumentStore::Document>> read() const;
    // Replaces the stored listing; a failure leaves the previous one and logs one line. True when
    // stored. A listing the same as the one this object last read or wrote is not written again
    // (the catalog rarely changes between launches: no write on the launch's path).
    bool write(const QList<DocumentStore::Document>& documents) const;

    static QByteArray encode(const QList<DocumentStore::Document>& documents);
    // None unless the bytes are a whole listing of this form.
    static std::optional<QList<DocumentStore::Document>> decode(const QByteArray& bytes);

private:
    void setAside(const QString& reason) const;

    QString m_path;
    // What the file holds as far as this object knows.
    mutable QByteArray m_known;
};
