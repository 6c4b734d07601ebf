#pragma once

#include "catalog/LoopCatalog.h"
#include "platform/backend/DocumentStore.h"
#include "support/CacheFixture.h"

#include <QUrl>

// A catalog for objects that only hold on to one: it never asks any server for loops.
struct IdleCatalog
{
    CacheFixture cacheFixture;
    std::unique_ptr<CacheManager> cache = cacheFixture.make();
    DocumentStore store{{QUrl(QStringLiteral("http://127.0.0.1:9/")), QStringLiteral("demo-tavro"), {}, std::chrono::hours(1)},
                        cacheFixture.http};
    LoopCatalog catalog{store, *cache};
};
