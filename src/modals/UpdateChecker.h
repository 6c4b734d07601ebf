#pragma once

#include "modals/HttpsLink.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <optional>

// Learns of a newer release from the update server's manifest and says so with an alert: the
// offer (whatever started the check), or, for a check the user asked for, "up to date" or a
// failure. Downloads nothing itself; the offer opens the release's page in the browser.
// Main thread only; holds nothing between checks.
class UpdateChecker
{
public:
    // The manifest; every key required and a string, other keys ignored.
    struct Manifest
    {
        QString version;
        QString url;
        QString notes;

        static std::optional<Manifest> decode(const QByteArray& json);
    };

    static constexpr const char* manifestPath = "/tavro/linux-update.json";

    // The one checker, on the build's update server, opening links on the desktop.
    static UpdateChecker& shared();

    // `serverUrl` is the root the manifest path is appended to; `runningVersion` empty counts as "0".
    UpdateChecker(const QUrl& serverUrl, HttpsLink::Opener opener, QString runningVersion);

    // Starts one check and returns at once. A silent check shows only an offer.
    void checkForUpdates(bool silent);
    // The check itself, ending when its alert is queued (or when it ends without one).
    QCoro::Task<void> check(bool silent);

    // The build's version, "0" when the build has none.
    static QString buildVersion();

private:
    void offer(const Manifest& manifest);
    static void reportUpToDate();
    static void reportFailure();

    QUrl m_manifestUrl;
    HttpsLink::Opener m_opener;
    QString m_runningVersion;
};
