/*
 * Logs analytics calls and forwards them along a chain of clients. The enabled flag gates only the
 * log lines: the next client receives each call either way and has to apply the setting itself.
 * The next client is held by plain pointer and must outlive this one.
 */
#include "platform/backend/LoggingAnalyticsClient.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

namespace {

// The threshold is info, so the debug lines below stay silent until logging rules enable them.
Q_LOGGING_CATEGORY(lcAnalytics, "tavro.analytics", QtInfoMsg)

} // namespace

void LoggingAnalyticsClient::setCollectionEnabled(bool enabled)
{
    m_enabled = enabled;
    if (m_next)
        m_next->setCollectionEnabled(enabled);
}

void LoggingAnalyticsClient::setUserId(const std::optional<QString>& userId)
{
    // Only whether an id is set is logged, not the id.
    if (m_enabled)
        qCDebug(lcAnalytics).noquote() << "[Analytics] user id" << (userId ? QStringLiteral("set") : QStringLiteral("cleared"));
    if (m_next)
        m_next->setUserId(userId);
}

void LoggingAnalyticsClient::setUserProperty(const QString& name, const std::optional<QString>& value)
{
    if (m_enabled)
        qCDebug(lcAnalytics).noquote() << "[Analytics] user property" << name << "=" << value.value_or(QString());
    if (m_next)
        m_next->setUserProperty(name, value);
}

void LoggingAnalyticsClient::logEvent(const QString& name, const QVariantMap& parameters)
{
    // The line is built only when the category's debug output is on.
    if (m_enabled)
        qCDebug(lcAnalytics).noquote() << "[Analytics]" << name
                                       << QJsonDocument(QJsonObject::fromVariantMap(parameters)).toJson(QJsonDocument::Compact);
    if (m_next)
        m_next->logEvent(name, parameters);
}

void LoggingAnalyticsClient::flushOnQuit()
{
    if (m_next)
        m_next->flushOnQuit();
}
