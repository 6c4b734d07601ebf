#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// Turns a media address from a catalog document (a preview video) into a URL a player may open.
// Catalog text comes from a server: only https, or plain http to loopback (the local backend),
// passes; a local file, another protocol, a page for a downloader or text that does not parse
// strictly gives none, and the caller then shows no video. The loop card and the quick-adjust
// preview both go through here.
namespace CatalogMediaUrl {

std::optional<QUrl> playable(const QString& text);

} // namespace CatalogMediaUrl
