#pragma once

#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>

// What the engine needs of the catalog and the download cache. The engine plays only files that are
// already on disk and never downloads a loop; the application hands it the real cache and catalog.
class CachedLoopSource
{
public:
    virtual ~CachedLoopSource() = default;

    // The loop is in the download cache.
    virtual bool isCached(const QString& loopId) const = 0;
    // The cached loop's file; throws an Error when the cache cannot hand it out.
    virtual QCoro::Task<QUrl> playbackURL(QString loopId) = 0;
    // The cached loop's file `file` turned out not to play: its entry and the file go, so that the
    // next play downloads it again. Nothing when the cache holds another file for the loop by now.
    virtual void discardUnplayable(const QString& loopId, const QUrl& file) = 0;
    // The catalog's hero still address of the loop, unchecked; none when the catalog lacks the loop.
    virtual std::optional<QString> heroStillUrl(const QString& loopId) const = 0;
};
