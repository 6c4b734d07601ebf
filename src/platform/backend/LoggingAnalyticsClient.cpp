#include "platform/backend/LoggingAnalyticsClient.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcAnalytics, "tavro.analytics", QtInfoMsg)

} // namespace

void LoggingAnalyticsClient::setUserId(const std::optional<QString>& userId)
{
    if (m_enabled)
        qCDebug(lcAnalytics).noquote() << "[Analytics] user id" << (userId ? QStringLiteral("set") : QStringLiteral("cleared"));
}

void LoggingAnalyticsClient::setUserProperty(const QString& name, const std::optional<QString>& value)
{
    if (m_enabled)
        qCDebug(lcAnalytics).noquote() << "[Analytics] user property" << name << "=" << value.value_or(QString());
}

void LoggingAnalyticsClient::logEvent(const QString& name, const QVariantMap& parameters)
{
    if (m_enabled)
        qCInfo(lcAnalytics).noquote() << "[Analytics]" << name
                                      << QJsonDocument(QJsonObject::fromVariantMap(parameters)).toJson(QJsonDocument::Compact);
}
