/*
 * Holds one process-wide client pointer and passes it a stamped copy of each event. The pointer
 * starts null, so setClient() has to run before the first event that should be kept.
 */
#include "platform/backend/TavroAnalytics.h"

#include "BuildConfig.h"
#include "platform/backend/AnalyticsClient.h"

namespace {

AnalyticsClient* installedClient = nullptr;

} // namespace

QString TavroAnalytics::appVersion()
{
    static const QString version = [] {
        const QString configured = QString::fromUtf8(BuildConfig::appVersion);
        return configured.isEmpty() ? QStringLiteral("unknown") : configured;
    }();
    return version;
}

void TavroAnalytics::setClient(AnalyticsClient* client)
{
    installedClient = client;
}

AnalyticsClient* TavroAnalytics::client()
{
    return installedClient;
}

void TavroAnalytics::log(const QString& name, const QVariantMap& parameters)
{
    // The caller's map stays unchanged; a "platform" or "app_version" it already holds is
    // overwritten in the copy.
    QVariantMap event = parameters;
    event.insert(QStringLiteral("platform"), QStringLiteral("linux"));
    event.insert(QStringLiteral("app_version"), appVersion());
    if (installedClient)
        installedClient->logEvent(name, event);
}
