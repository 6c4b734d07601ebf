#include "platform/backend/DocumentPaths.h"

#include <QUrl>

QString DocumentPaths::documentsRoot(const QString& baseURL, const QString& projectId)
{
    return baseURL + QStringLiteral("v1/projects/") + projectId + QStringLiteral("/databases/(default)/documents");
}

std::optional<QByteArray> DocumentPaths::userDocumentAddress(const QString& baseURL, const QString& projectId,
                                                             const QString& uid)
{
    // "." and ".." would be dot segments however they are encoded (QUrl decodes "%2E"), and
    // address another document.
    if (uid.isEmpty() || uid == QLatin1String(".") || uid == QLatin1String(".."))
        return std::nullopt;
    // One path segment whatever else the id holds: "/", "?" and "#" are encoded.
    return (documentsRoot(baseURL, projectId) + QStringLiteral("/users/")).toUtf8() + QUrl::toPercentEncoding(uid);
}
