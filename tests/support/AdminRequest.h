#pragma once

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

// A JSON request to an emulator's own interface, as a test sets up or inspects its state:
// returns the status and the reply body once the whole reply is in.
struct AdminReply
{
    int status = 0;
    QByteArray body;
};

inline AdminReply adminRequest(QNetworkAccessManager& manager, QNetworkRequest request, const QByteArray& verb,
                               const QJsonObject& body = {})
{
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply* reply = verb == "GET" ? manager.get(request)
                                         : manager.sendCustomRequest(request, verb, QJsonDocument(body).toJson());
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    reply->deleteLater();
    return { reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll() };
}
