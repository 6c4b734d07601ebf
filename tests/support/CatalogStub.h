#pragma once

#include "catalog/LoopCatalog.h"
#include "support/CacheFixture.h"
#include "support/StubHttpServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

// A live catalog whose one query result holds the given loops, served by a stub document database.
struct CatalogStub
{
    struct Entry
    {
        QString id;
        QString title;
        bool free = false;
        // Variant key to URL text; the permanent address of a free loop.
        QMap<QString, QString> videoUrls = {};
        std::optional<QString> permanentVideoUrl = std::nullopt;
        // Left out of the document when empty.
        QString season = {};
        qint64 sortOrder = 0;
        // The preview videos' addresses; left out of the document when empty.
        QString previewUrl = {};
        QString previewHdUrl = {};
        // Left out of the document when empty.
        QString heroStillUrl = {};
        // A loopback address nothing answers when empty, so a fetch fails at once without a name lookup.
        QString thumbnailUrl = {};
    };

    StubHttpServer server;
    CacheFixture cacheFixture;
    std::unique_ptr<CacheManager> cache = cacheFixture.make();
    std::unique_ptr<DocumentStore> store;
    std::unique_ptr<LoopCatalog> catalog;

    // Fails the test when the catalog does not load the loops.
    void load(const QList<Entry>& entries)
    {
        QJsonArray rows;
        for (const Entry& entry : entries) {
            QJsonObject fields{
                {"title", QJsonObject{{"stringValue", entry.title}}},
                {"thumbnailUrl", QJsonObject{{"stringValue", entry.thumbnailUrl.isEmpty() ? QStringLiteral("http://127.0.0.1:9/t.jpg") : entry.thumbnailUrl}}},
                {"filename", QJsonObject{{"stringValue", entry.id + ".mp4"}}},
                {"free", QJsonObject{{"booleanValue", entry.free}}},
                {"sortOrder", QJsonObject{{"integerValue", QString::number(entry.sortOrder)}}},
            };
            QJsonObject variantFields;
            for (auto url = entry.videoUrls.cbegin(); url != entry.videoUrls.cend(); ++url)
                variantFields.insert(url.key(), QJsonObject{{"stringValue", url.value()}});
            if (!variantFields.isEmpty())
                fields.insert("videoUrls", QJsonObject{{"mapValue", QJsonObject{{"fields", variantFields}}}});
            if (entry.permanentVideoUrl)
                fields.insert("permanentVideoUrl", QJsonObject{{"stringValue", *entry.permanentVideoUrl}});
            if (!entry.season.isEmpty())
                fields.insert("season", QJsonObject{{"stringValue", entry.season}});
            if (!entry.previewUrl.isEmpty())
                fields.insert("previewUrl", QJsonObject{{"stringValue", entry.previewUrl}});
            if (!entry.previewHdUrl.isEmpty())
                fields.insert("previewHdUrl", QJsonObject{{"stringValue", entry.previewHdUrl}});
            if (!entry.heroStillUrl.isEmpty())
                fields.insert("heroStillUrl", QJsonObject{{"stringValue", entry.heroStillUrl}});
            rows.append(QJsonObject{{"document", QJsonObject{{"name", "projects/p/databases/(default)/documents/loops/" + entry.id},
                                                             {"fields", fields}}}});
        }
        server.enqueue(200, QJsonDocument(rows).toJson(QJsonDocument::Compact));
        DocumentStore::Configuration configuration{QUrl(server.baseUrl()), "demo-tavro", {}, std::chrono::hours(1)};
        store = std::make_unique<DocumentStore>(configuration, cacheFixture.http);
        catalog = std::make_unique<LoopCatalog>(*store, *cache);
        catalog->startListening();
        QTRY_VERIFY_WITH_TIMEOUT(!catalog->isLoading(), 20000);
        QCOMPARE(catalog->loops().size(), entries.size());
    }

    // The catalog before its first result: it never asks the server.
    void idle()
    {
        DocumentStore::Configuration configuration{QUrl(server.baseUrl()), "demo-tavro", {}, std::chrono::hours(1)};
        store = std::make_unique<DocumentStore>(configuration, cacheFixture.http);
        catalog = std::make_unique<LoopCatalog>(*store, *cache);
    }
};
