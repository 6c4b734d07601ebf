#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Addresses on the document database's REST interface.
namespace DocumentPaths {

// The REST root (ending in "/") + "v1/projects/<project>/databases/(default)/documents".
QString documentsRoot(const QString& baseURL, const QString& projectId);

// The encoded address of the user's document, "<documents root>/users/<uid>", the user id
// percent-encoded as one path segment. None for an id that cannot be one ("", ".", "..").
std::optional<QByteArray> userDocumentAddress(const QString& baseURL, const QString& projectId, const QString& uid);

} // namespace DocumentPaths
