#pragma once

#include "platform/backend/DocumentStore.h"
#include "platform/core/Error.h"
#include "platform/net/HttpClient.h"
#include "support/AdminRequest.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <QCoroTask>

#include <optional>

// A fresh user of the local backend (scripts/peers start) and the download links the cloud
// functions hand that user.
struct LocalBackendUser
{
    static QString env(const char* name, const char* fallback) { return qEnvironmentVariable(name, QString::fromLatin1(fallback)); }
    static QString authBase() { return QStringLiteral("http://%1/").arg(env("TAVRO_AUTH_EMULATOR_HOST", "127.0.0.1:9099")); }
    static QString functionsBase()
    {
        return QStringLiteral("http://%1/demo-tavro/us-central1/").arg(env("TAVRO_FUNCTIONS_EMULATOR_HOST", "127.0.0.1:5001"));
    }
    static QString firestoreBase() { return QStringLiteral("http://%1/").arg(env("TAVRO_FIRESTORE_EMULATOR_HOST", "127.0.0.1:8080")); }
    static QString filesBase() { return env("TAVRO_CATALOG_FILES_URL", "http://127.0.0.1:9180"); }
    // The local backend's document store, as the application's local build configures it.
    static DocumentStore::Configuration documentStoreConfiguration()
    {
        DocumentStore::Configuration configuration;
        configuration.baseURL = QUrl(firestoreBase());
        configuration.projectId = QStringLiteral("demo-tavro");
        return configuration;
    }

    QString idToken;

    // Signs a new e-mail user up; empty when the backend does not answer.
    static LocalBackendUser signUp(const QString& prefix)
    {
        QNetworkAccessManager manager;
        const QString email = QStringLiteral("%1-%2@example.com").arg(prefix, QUuid::createUuid().toString(QUuid::Id128).left(12));
        const AdminReply reply = adminRequest(
            manager, QNetworkRequest(QUrl(authBase() + QStringLiteral("identitytoolkit.googleapis.com/v1/accounts:signUp?key=any"))),
            "POST", {{"email", email}, {"password", "backend-pass-1"}, {"returnSecureToken", true}});
        return {reply.status == 200 ? QJsonDocument::fromJson(reply.body).object().value("idToken").toString() : QString()};
    }

    // The "downloadToken" function's link for the loop in the variant, called as this user.
    QCoro::Task<QUrl> downloadLink(HttpClient& http, QString loopId, std::optional<QString> variant) const
    {
        QJsonObject body{{"loopId", loopId}};
        if (variant)
            body.insert("variant", *variant);
        HttpClient::Headers headers;
        headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        headers.append(qMakePair(QByteArray("Authorization"), "Bearer " + idToken.toUtf8()));
        // Named arguments: GCC 12 destroys temporaries of a co_await expression twice.
        const QUrl url(functionsBase() + QStringLiteral("downloadToken"));
        const QByteArray json = QJsonDocument(body).toJson();
        const HttpResponse response = co_await http.post(url, headers, json);
        if (response.statusCode != 200)
            throw Error(QStringLiteral("HTTP %1: %2").arg(response.statusCode.value_or(0)).arg(QString::fromUtf8(response.body)));
        co_return QUrl(QJsonDocument::fromJson(response.body).object().value("url").toString());
    }
};
