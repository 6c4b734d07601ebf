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
