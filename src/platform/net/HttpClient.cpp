#include "platform/net/HttpClient.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QCoroNetworkReply>

#include <memory>

namespace {

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

struct DeleteLater
{
    void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};

void followOnlyAllowedRedirects(QNetworkReply* reply)
{
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl& target) {
        if (HttpClient::isAllowed(target))
            emit reply->redirectAllowed();
        else
            reply->abort();
    });
}

} // namespace

HttpClient& HttpClient::shared()
{
    static HttpClient client;
    return client;
}

HttpClient::HttpClient()
    : m_manager(new QNetworkAccessManager)
{
    m_manager->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
    m_manager->setTransferTimeout(int(std::chrono::milliseconds(timeout).count()));
}

HttpClient::~HttpClient()
{
    // The process-wide client may outlive the application object; leave the manager to the OS then.
    if (QCoreApplication::instance())
        delete m_manager;
}

bool HttpClient::isAllowed(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && isLoopbackHost(url.host());
}

QCoro::Task<HttpResponse> HttpClient::post(QUrl url, Headers headers, QByteArray body)
{
    if (!isAllowed(url))
        throw NetworkError(QNetworkReply::ProtocolUnknownError,
                           QStringLiteral("Refused to contact %1: only https, or http to this computer, is allowed")
                               .arg(url.adjusted(QUrl::RemoveQuery | QUrl::RemoveUserInfo).toString()));

    QNetworkRequest request(url);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    std::unique_ptr<QNetworkReply, DeleteLater> reply(m_manager->post(request, body));
    followOnlyAllowedRedirects(reply.get());
    co_await reply.get();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // An aborted reply (a refused redirect) is closed and has no body to read.
    const QByteArray replyBody = reply->isOpen() ? reply->readAll() : QByteArray();
    if (status.isValid())
        co_return HttpResponse { status.toInt(), replyBody };
    if (reply->error() != QNetworkReply::NoError)
        throw NetworkError(reply->error(), reply->errorString());
    co_return HttpResponse { std::nullopt, replyBody };
}
