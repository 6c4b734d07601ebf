/*
 * Builds the error that cloud calls throw and words it twice: the factories fix the kind and a
 * message with the technical detail, while reason() derives plain text from the kind and, for HTTP
 * errors, the status.
 */
#include "account/CloudFunctionError.h"

CloudFunctionError::CloudFunctionError(Kind kind, const QString& message, int statusCode, QString body)
    : Error(message)
    , m_kind(kind)
    , m_statusCode(statusCode)
    , m_body(std::move(body))
{
}

CloudFunctionError CloudFunctionError::httpError(int statusCode, const QString& body)
{
    // Both values go into one arg() call, which substitutes in a single pass, so a "%1" inside the
    // body stays as it is.
    return CloudFunctionError(Kind::HttpError, QStringLiteral("HTTP %1: %2").arg(QString::number(statusCode), body), statusCode, body);
}

CloudFunctionError CloudFunctionError::networkError(const QString& underlying)
{
    return CloudFunctionError(Kind::NetworkError, QStringLiteral("Network error: ") + underlying);
}

CloudFunctionError CloudFunctionError::decodingError(const QString& underlying)
{
    return CloudFunctionError(Kind::DecodingError, QStringLiteral("Decode error: ") + underlying);
}

QString CloudFunctionError::reason() const
{
    switch (m_kind) {
    case Kind::HttpError:
        // downloadToken() passes status 0 for an unusable link, hence the separate wording; 503
        // gives "the server answered 503".
        return m_statusCode == 0 ? QStringLiteral("the server gave an address Tavro does not use")
                                 : QStringLiteral("the server answered %1").arg(m_statusCode);
    case Kind::NetworkError:
        return QStringLiteral("the server could not be reached");
    case Kind::DecodingError:
        return QStringLiteral("the server's answer could not be read");
    }
    return {};
}
