#pragma once

#include "platform/backend/AnalyticsClient.h"

#include <QList>

// Records what the application hands to the analytics client; delivers nothing.
class RecordingAnalyticsClient final : public AnalyticsClient
{
public:
    struct Event
    {
        QString name;
        QVariantMap parameters;
    };

    void setCollectionEnabled(bool enabled) override { collectionEnabled = enabled; }
    void setUserId(const std::optional<QString>& id) override { userId = id; }
    void setUserProperty(const QString& name, const std::optional<QString>& value) override
    {
        if (value)
            userProperties.insert(name, *value);
        else
            userProperties.remove(name);
    }
    void logEvent(const QString& name, const QVariantMap& parameters) override { events.append({ name, parameters }); }

    // The events of that name, in order.
    QList<Event> named(const QString& name) const
    {
        QList<Event> found;
        for (const Event& event : events) {
            if (event.name == name)
                found.append(event);
        }
        return found;
    }
    // How many events of that name carry the parameter with that value.
    qsizetype count(const QString& name, const QString& parameter, const QVariant& value) const
    {
        qsizetype found = 0;
        for (const Event& event : events)
            found += event.name == name && event.parameters.value(parameter) == value;
        return found;
    }

    bool collectionEnabled = false;
    std::optional<QString> userId;
    QVariantMap userProperties;
    QList<Event> events;
};
