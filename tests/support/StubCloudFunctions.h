#pragma once

#include "account/CloudFunctions.h"
#include "platform/backend/UnavailableAttestationClient.h"
#include "platform/net/HttpClient.h"
#include "support/EditLibraryFixture.h"
#include "support/StubHttpServer.h"
#include "support/TestFiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

// The cloud functions answered by a loopback stub for user-1 while it lives: each test enqueues
// the replies it expects.
struct StubCloudFunctions
{
    StubHttpServer server;
    HttpClient http;

    StubCloudFunctions()
    {
        CloudFunctions::Context context;
        context.functionsBaseURL = server.baseUrl();
        context.documentBaseURL = server.baseUrl();
        context.projectId = "demo-tavro";
        context.http = &http;
        context.attestation = &UnavailableAttestationClient::shared();
        context.idToken = []() -> QCoro::Task<QString> { co_return QStringLiteral("id-token"); };
        context.uid = [] { return QStringLiteral("user-1"); };
        context.email = [] { return QString(); };
        CloudFunctions::setContext(context);
    }
    ~StubCloudFunctions() { CloudFunctions::setContext(std::nullopt); }
    StubCloudFunctions(const StubCloudFunctions&) = delete;
    StubCloudFunctions& operator=(const StubCloudFunctions&) = delete;

    // Makes the library, stores a video for each version, has the account list them (server
    // form: "id", "sourceLoopId", "kind", "name", "createdAt") and waits until each is ready.
    void startWithStoredVersions(LibraryFixture& f, const QList<QJsonObject>& versions)
    {
        f.make();
        QJsonArray list;
        for (const QJsonObject& version : versions) {
            TestFiles::write(QDir(f.editsDir()), version.value("id").toString() + QStringLiteral(".mp4"), "stored version");
            list.append(version);
        }
        server.enqueue(200, QJsonDocument(QJsonObject{{"edits", list}}).toJson(QJsonDocument::Compact));
        f.library->start(QStringLiteral("user-1"));
        for (const QJsonObject& version : versions)
            QTRY_VERIFY_WITH_TIMEOUT(f.library->state().value(version.value("id").toString()).state == EditState::ready, 60000);
    }

    static QJsonObject version(const QString& id, const QString& name)
    {
        return {{"id", id}, {"sourceLoopId", "ocean"}, {"kind", "color"}, {"name", name}, {"createdAt", 1700000000000.0}};
    }
};
