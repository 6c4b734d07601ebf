#pragma once

#include "platform/backend/AnalyticsClient.h"

// The analytics client of this build: events and properties go to the "tavro.analytics" debug
// log while collection is on, and nowhere else.
class LoggingAnalyticsClient : public AnalyticsClient
{
public:
    void setCollectionEnabled(bool enabled) override { m_enabled = enabled; }
    bool isCollectionEnabled() const { return m_enabled; }
    void setUserId(const std::optional<QString>& userId) override;
    void setUserProperty(const QString& name, const std::optional<QString>& value) override;
    void logEvent(const QString& name, const QVariantMap& parameters) override;

private:
    bool m_enabled = false;
};
