#pragma once

#include "support/AdminRequest.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>

// What the document database emulator (scripts/peers start) holds, read as its owner, rules bypassed.
namespace StoredDocuments {

inline QString documentsBase()
{
    return QStringLiteral("http://%1/v1/projects/demo-tavro/databases/(default)/documents")
        .arg(qEnvironmentVariable("TAVRO_FIRESTORE_EMULATOR_HOST", QStringLiteral("127.0.0.1:8080")));
}

// The fields of the documents of `collection` whose `field` equals the text.
inline QList<QJsonObject> where(QNetworkAccessManager& manager, const QString& collection, const QString& field,
                                const QString& value)
{
    const QJsonObject filter { { "field", QJsonObject { { "fieldPath", field } } },
                               { "op", "EQUAL" },
                               { "value", QJsonObject { { "stringValue", value } } } };
    const QJsonObject query { { "structuredQuery",
                                QJsonObject { { "from", QJsonArray { QJsonObject { { "collectionId", collection } } } },
                                              { "where", QJsonObject { { "fieldFilter", filter } } } } } };
    QNetworkRequest request(QUrl(documentsBase() + QStringLiteral(":runQuery")));
    request.setRawHeader("Authorization", "Bearer owner");
    QList<QJsonObject> found;
    for (const QJsonValue& row : QJsonDocument::fromJson(adminRequest(manager, request, "POST", query).body).array()) {
        if (row.toObject().contains("document"))
            found.append(row.toObject().value("document").toObject().value("fields").toObject());
    }
    return found;
}

// A string field of a document's fields.
inline QString text(const QJsonObject& fields, const char* name)
{
    return fields.value(QLatin1String(name)).toObject().value("stringValue").toString();
}

} // namespace StoredDocuments
