/*
 * Turns a list of documents into compact JSON and back, and keeps one such listing at a path
 * between launches. read() loads the file within a size limit and decodes it; content that fails
 * either step goes to setAside(). write() encodes first and compares the result with m_known, the
 * bytes both methods share, so an unchanged listing costs no disk write.
 */
#include "catalog/StoredListing.h"

#include "platform/core/AppPaths.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/Log.h"
#include "platform/core/RegularFile.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

constexpr const char* logType = "StoredListing";
const QLatin1String formatKey("catalogListing");
const QLatin1String documentsKey("documents");
const QLatin1String idKey("id");
const QLatin1String dataKey("data");
constexpr int formatVersion = 1;

std::optional<DocumentStore::Document> decodeDocument(const QJsonValue& value)
{
    // A value that is no object becomes an empty one here, so it fails the id check below.
    const QJsonObject object = value.toObject();
    const QJsonValue id = object.value(idKey);
    const QJsonValue data = object.value(dataKey);
    if (!id.isString() || id.toString().isEmpty() || !data.isObject())
        return std::nullopt;
    return DocumentStore::Document { id.toString(), data.toObject().toVariantMap() };
}

} // namespace

StoredListing::StoredListing(QString path)
    : m_path(std::move(path))
{
}

QString StoredListing::defaultPath()
{
    return QDir(AppPaths::appSupportDirectory()).filePath(QLatin1String(fileName));
}

QByteArray StoredListing::encode(const QList<DocumentStore::Document>& documents)
{
    // QJsonObject keeps its keys sorted, so the same documents in the same order give the same
    // bytes, which the comparison in write() needs.
    QJsonArray encoded;
    for (const DocumentStore::Document& document : documents)
        encoded.append(QJsonObject { { idKey, document.id }, { dataKey, QJsonObject::fromVariantMap(document.data) } });
    const QJsonObject root { { formatKey, formatVersion }, { documentsKey, encoded } };
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

std::optional<QList<DocumentStore::Document>> StoredListing::decode(const QByteArray& bytes)
{
    QJsonParseError parseError;
    const QJsonDocument json = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !json.isObject())
        return std::nullopt;
    const QJsonObject root = json.object();
    // toInt(-1) gives -1 for a missing key, a text such as "1" or a fraction such as 1.5, so each
    // of them fails the version check.
    if (root.value(formatKey).toInt(-1) != formatVersion || !root.value(documentsKey).isArray())
        return std::nullopt;
    QList<DocumentStore::Document> documents;
    for (const QJsonValue& element : root.value(documentsKey).toArray()) {
        std::optional<DocumentStore::Document> document = decodeDocument(element);
        // One bad element rejects the whole listing: 39 good documents and one without an id give
        // nothing, not 39.
        if (!document)
            return std::nullopt;
        documents.append(std::move(*document));
    }
    return documents;
}

std::optional<QList<DocumentStore::Document>> StoredListing::read() const
{
    if (m_path.isEmpty())
        return std::nullopt;
    const QFileInfo info(m_path);
    // exists() follows links and is false for a dangling one; isSymLink() keeps that from passing
    // as nothing stored.
    if (!info.exists() && !info.isSymLink())
        return std::nullopt;
    const RegularFile::Contents stored = RegularFile::read(m_path, maxBytes);
    if (!stored.isRead()) {
        setAside(stored.failure);
        return std::nullopt;
    }
    std::optional<QList<DocumentStore::Document>> documents = decode(stored.bytes);
    if (!documents)
        setAside(QStringLiteral("not a catalog listing"));
    else
        m_known = stored.bytes;
    return documents;
}

bool StoredListing::write(const QList<DocumentStore::Document>& documents) const
{
    if (m_path.isEmpty())
        return false;
    const QByteArray bytes = encode(documents);
    if (bytes == m_known)
        return true;
    const QString failure = AtomicFile::tryWrite(m_path, bytes);
    if (failure.isEmpty()) {
        // Set only after success, so a failed write is tried again when the same documents come
        // next.
        m_known = bytes;
        return true;
    }
    Log::warning(lcCatalog, logType, QStringLiteral("catalog listing not stored, the previous one stays: %1").arg(failure));
    return false;
}

// Kept for a look, out of the way of the next listing.
void StoredListing::setAside(const QString& reason) const
{
    QString outcome;
    // A failed move is caught and only logged, so read() still returns normally.
    try {
        outcome = QStringLiteral("set aside as %1").arg(QFileInfo(AtomicFile::moveAside(m_path)).fileName());
    } catch (const AtomicFile::WriteError& error) {
        outcome = QStringLiteral("could not be set aside: %1").arg(error.cause());
    }
    Log::warning(lcCatalog, logType,
                 QStringLiteral("stored catalog listing unreadable (%1): %2; starting without it").arg(reason, outcome));
}
