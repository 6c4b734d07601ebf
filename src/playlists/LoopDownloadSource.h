#pragma once

#include "catalog/Loop.h"

#include <QUrl>

#include <optional>

// Where a catalog loop is fetched from: a free loop from its permanent address (when that is a
// valid absolute URL), any other through a download link in the variant for the displays.
namespace LoopDownloadSource {

std::optional<QUrl> directURL(const Loop& loop);

} // namespace LoopDownloadSource
