#pragma once

#include "platform/core/Error.h"

// The error of every cloud call; message() is the text callers show or log.
class CloudFunctionError : public Error
{
public:
    enum class Kind { HttpError, NetworkError, DecodingError };

    // A reply outside 200 to 299 ("HTTP <status>: <body>"), or an unusable address with status 0.
    static CloudFunctionError httpError(int statusCode, const QString& body);
    // No URL, a failed transfer, or a reply that is not HTTP ("Network error: <underlying>").
    static CloudFunctionError networkError(const QString& underlying);
    // A 2xx reply that is not the expected record ("Decode error: <underlying>").
    static CloudFunctionError decodingError(const QString& underlying);

    Kind kind() const { return m_kind; }
    // Why the call failed in plain words, to follow "Couldn't <do what>: " on a card; message()
    // keeps the status and the reply for the log.
    QString reason() const;
    // Of httpError only.
    int statusCode() const { return m_statusCode; }
    const QString& body() const { return m_body; }

private:
    CloudFunctionError(Kind kind, const QString& message, int statusCode = 0, QString body = {});

    Kind m_kind;
    int m_statusCode;
    QString m_body;
};
