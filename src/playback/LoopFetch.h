#pragma once

#include "catalog/Loop.h"

#include <QMap>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <optional>

class CacheManager;

// Getting a catalog loop into the download cache in the form the connected displays want, and
// its playable file out of it. Shared by every path that plays a catalog loop.
namespace LoopFetch {

// The variant of a paid loop for the connected displays, from the loop's offered keys.
using VariantChooser = std::function<std::optional<QString>(const QMap<QString, QString>& videoUrls, bool capTo30)>;

struct Source
{
    // A free loop's permanent address (none when absent or not a valid URL).
    std::optional<QUrl> directURL;
    // The variant to fetch through a download link; none for a free loop.
    std::optional<QString> variant;
};

// A free loop comes from its permanent address without a variant, any other loop in the variant
// chosen for the connected displays and the 30 fps cap.
Source sourceFor(const Loop& loop, bool capTo30, const VariantChooser& chooseVariant);

// Downloads the loop when the cache lacks a copy that serves `source` (joining a download of the
// same loop under way), then hands out the cached file. Throws the cache's errors.
QCoro::Task<QUrl> cachedFile(CacheManager& cache, Loop loop, Source source);

// The cached file, or why the error kept it from the cache: in plain words for the user, and
// as the error itself said it (status codes, server replies) for the log.
struct Outcome
{
    QUrl file;
    std::optional<QString> failure;
    QString detail;
};
// Why a download failed, in words that follow "Couldn't download <title>: ".
QString plainReason(const std::exception& error);
QCoro::Task<Outcome> fetch(CacheManager& cache, Loop loop, Source source);

} // namespace LoopFetch
