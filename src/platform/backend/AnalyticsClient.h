#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

// The analytics service's client: what the application hands to it. Delivery (storing, batching,
// uploading) is the implementation's business and never reported back.
class AnalyticsClient
{
public:
    virtual ~AnalyticsClient() = default;

    virtual void setCollectionEnabled(bool enabled) = 0;
    // nullopt clears the user id.
    virtual void setUserId(const std::optional<QString>& userId) = 0;
    // nullopt clears the property.
    virtual void setUserProperty(const QString& name, const std::optional<QString>& value) = 0;
    virtual void logEvent(const QString& name, const QVariantMap& parameters) = 0;
    // The application is about to end: deliver or store what is queued, within a short bound.
    virtual void flushOnQuit() {}
};
