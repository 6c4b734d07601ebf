#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// Opens a link a server sent, with the default application for it. Only https links open:
// any other scheme (file, javascript, a custom handler) could start a local program.
namespace HttpsLink {

using Opener = std::function<void(const QUrl&)>;

// The opener of the desktop: QDesktopServices::openUrl.
Opener desktopOpener();

// Opens `text` when it is a valid https URL and returns true; otherwise logs one line as
// `owner` and returns false.
bool open(const Opener& opener, const QString& text, const char* owner);

} // namespace HttpsLink
