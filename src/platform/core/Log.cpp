/*
 * Defines the logging categories and formats the lines written to them; both functions differ only
 * in severity.
 */
#include "platform/core/Log.h"

Q_LOGGING_CATEGORY(lcEngine, "tavro.engine")
Q_LOGGING_CATEGORY(lcDisplay, "tavro.display")
Q_LOGGING_CATEGORY(lcMedia, "tavro.media")
Q_LOGGING_CATEGORY(lcSystem, "tavro.system")
Q_LOGGING_CATEGORY(lcNet, "tavro.net")
Q_LOGGING_CATEGORY(lcAccount, "tavro.account")
Q_LOGGING_CATEGORY(lcCatalog, "tavro.catalog")
Q_LOGGING_CATEGORY(lcShell, "tavro.shell")
Q_LOGGING_CATEGORY(lcTelemetry, "tavro.telemetry")
Q_LOGGING_CATEGORY(lcTheme, "tavro.theme")
Q_LOGGING_CATEGORY(lcModals, "tavro.modals")
Q_LOGGING_CATEGORY(lcEditor, "tavro.editor")
Q_LOGGING_CATEGORY(lcDock, "tavro.dock")

namespace Log {

void info(const QLoggingCategory& category, const char* type, const QString& phrase)
{
    // The macro evaluates the streamed text only when the category is enabled. noquote() keeps
    // QDebug from quoting and escaping it, and the single arg() call leaves a "%1" inside phrase
    // untouched.
    qCInfo(category).noquote() << QStringLiteral("[%1] %2").arg(QLatin1String(type), phrase);
}

void warning(const QLoggingCategory& category, const char* type, const QString& phrase)
{
    qCWarning(category).noquote() << QStringLiteral("[%1] %2").arg(QLatin1String(type), phrase);
}

} // namespace Log

