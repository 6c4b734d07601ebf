#pragma once

#include "platform/core/Error.h"

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QPair>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <optional>

class QNetworkAccessManager;

// A request that never got an HTTP reply: no connection, timeout, cancellation, or a URL that
// the client refuses to contact.
class NetworkError : public Error
{
public:
    NetworkError(QNetworkReply::NetworkError code, QString message)
        : Error(std::move(message))
        , m_code(code)
    {
    }
    QNetworkReply::NetworkError code() const { return m_code; }

private:
    QNetworkReply::NetworkError m_code;
};

struct HttpResponse
{
    // Absent when the reply was not an HTTP reply.
    std::optional<int> statusCode;
    QByteArray body;
};

// The one HTTP client of the application, used on the main thread. It talks https, and plain
// http only to loopback (the local backend); redirects are held to the same rule.
class HttpClient
{
public:
    static constexpr std::chrono::seconds timeout { 60 };
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    static HttpClient& shared();
    HttpClient();
    ~HttpClient();

    static bool isAllowed(const QUrl& url);

    // POSTs the body and waits for the whole reply; any HTTP status is a reply, not an error.
    // Throws NetworkError when no HTTP reply arrives.
    QCoro::Task<HttpResponse> post(QUrl url, Headers headers, QByteArray body);

private:
    QNetworkAccessManager* m_manager;
};
