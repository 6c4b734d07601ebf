/*
 * Checks that a text is a strict, valid https URL with a host before passing it to an opener,
 * which callers supply and desktopOpener() provides for the desktop.
 */
#include "modals/HttpsLink.h"

#include "platform/core/Log.h"

#include <QDesktopServices>

namespace HttpsLink {

Opener desktopOpener()
{
    return [](const QUrl& url) { QDesktopServices::openUrl(url); };
}

bool open(const Opener& opener, const QString& text, const char* owner)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        Log::info(lcModals, owner, QStringLiteral("link not opened: not an https URL"));
        return false;
    }
    // True means the link passed the check: an empty opener opens nothing and still gives true.
    if (opener)
        opener(url);
    return true;
}

} // namespace HttpsLink
