/*
 * Parses the text strictly and passes on only absolute URLs that HttpClient::isAllowed() accepts.
 */
#include "catalog/CatalogMediaUrl.h"

#include "platform/net/HttpClient.h"

std::optional<QUrl> CatalogMediaUrl::playable(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || !HttpClient::isAllowed(url))
        return std::nullopt;
    return url;
}
