#pragma once

#include "platform/backend/AnalyticsClient.h"

// Writes events and properties to the "tavro.analytics" debug log while collection is on, and
// hands every call on to the client that delivers them, when there is one.
class LoggingAnalyticsClient : public AnalyticsClient
{
public:
    explicit LoggingAnalyticsClient(AnalyticsClient* next = nullptr)
        : m_next(next)
    {
    }

    void setCollectionEnabled(bool enabled) override;
    bool isCollectionEnabled() const { return m_enabled; }
    void setUserId(const std::optional<QString>& userId) override;
    void setUserProperty(const QString& name, const std::optional<QString>& value) override;
    void logEvent(const QString& name, const QVariantMap& parameters) override;
    void flushOnQuit() override;

private:
    AnalyticsClient* m_next;
    bool m_enabled = false;
};
