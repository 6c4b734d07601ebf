#pragma once

#include "catalog/CacheManager.h"
#include "engine/DisplayAssignments.h"
#include "platform/core/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTimeZone>

#include <memory>

// A download cache in a temporary folder with its own display assignments (display n has the
// UUID "UUID-n"), a clock that moves one second per reading, and a download-link seam.
struct CacheFixture
{
    QTemporaryDir root;
    HttpClient http;
    UserDefaults defaults { root.filePath(QStringLiteral("defaults.ini")) };
    DisplayAssignments assignments { defaults, [](quint32 id) { return QStringLiteral("UUID-%1").arg(id); } };
    QDateTime clock { QDate(2026, 12, 1), QTime(9, 0), QTimeZone::utc() };
    // Given the loop id and variant, the link to download from (asyncLinks first, then links);
    // every request is recorded.
    std::function<QUrl(const QString&, const std::optional<QString>&)> links;
    CacheManager::DownloadLinkProvider asyncLinks;
    QStringList linkRequests;

    QString cacheDir() const { return root.filePath(QStringLiteral("cache")); }
    QString tmpDir() const { return root.filePath(QStringLiteral("tmp")); }

    std::unique_ptr<CacheManager> make(const QString& tmpFolder = {})
    {
        CacheManager::Dependencies dependencies;
        dependencies.cacheDir = cacheDir();
        dependencies.tmpDir = tmpFolder.isEmpty() ? tmpDir() : tmpFolder;
        dependencies.http = &http;
        dependencies.assignments = &assignments;
        dependencies.now = [this] { return clock = clock.addSecs(1); };
        dependencies.downloadLink = [this](QString loopId, std::optional<QString> variant) -> QCoro::Task<QUrl> {
            linkRequests.append(loopId + QLatin1Char('/') + variant.value_or(QStringLiteral("default")));
            if (asyncLinks)
                co_return co_await asyncLinks(loopId, variant);
            if (!links)
                throw Error(QStringLiteral("no download link in this test"));
            co_return links(loopId, variant);
        };
        return std::make_unique<CacheManager>(dependencies);
    }

    // Names in the cache folder, sorted.
    QStringList cacheFiles() const
    {
        return QDir(cacheDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    void writeManifest(const QByteArray& bytes) const
    {
        QDir().mkpath(cacheDir());
        TestFiles::write(QDir(cacheDir()), QLatin1String(CacheManifest::fileName), bytes);
    }

    // A manifest entry and its stored file.
    void storeLoop(CacheManifest& manifest, const QString& loopId, const QDateTime& lastPlayed, qint64 version = 1,
                   std::optional<QString> variant = std::nullopt) const
    {
        QDir().mkpath(cacheDir());
        TestFiles::write(QDir(cacheDir()), loopId + QStringLiteral(".mp4"), "video of " + loopId.toUtf8());
        manifest.entries.insert(loopId, { loopId, loopId + QStringLiteral(".mp4"), 9, lastPlayed, lastPlayed, version, variant });
    }
};
