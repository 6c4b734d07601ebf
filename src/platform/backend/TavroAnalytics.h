#pragma once

#include <QString>
#include <QVariantMap>

class AnalyticsClient;

// The one call through which the application logs an analytics event. Adds the parameters every
// event carries ("platform", "app_version") and hands the event to the analytics client.
class TavroAnalytics
{
public:
    TavroAnalytics() = delete;

    // Main thread only. Never fails; without a client the event goes nowhere.
    static void log(const QString& name, const QVariantMap& parameters);

    // The application's version, the same for every event of one run.
    static QString appVersion();

    // The client events go to (not owned); nullptr drops events.
    static void setClient(AnalyticsClient* client);
    static AnalyticsClient* client();
};
