#pragma once

#include <QLoggingCategory>

// One logging category per area, filterable with QT_LOGGING_RULES ("tavro.engine.debug=false").
// Every line keeps the "[Type] phrase" form: the owning type in brackets, then a short phrase.
Q_DECLARE_LOGGING_CATEGORY(lcEngine)
Q_DECLARE_LOGGING_CATEGORY(lcDisplay)
Q_DECLARE_LOGGING_CATEGORY(lcMedia)
Q_DECLARE_LOGGING_CATEGORY(lcSystem)
Q_DECLARE_LOGGING_CATEGORY(lcNet)
Q_DECLARE_LOGGING_CATEGORY(lcAccount)
Q_DECLARE_LOGGING_CATEGORY(lcCatalog)
Q_DECLARE_LOGGING_CATEGORY(lcShell)
Q_DECLARE_LOGGING_CATEGORY(lcTelemetry)
Q_DECLARE_LOGGING_CATEGORY(lcTheme)
Q_DECLARE_LOGGING_CATEGORY(lcModals)
Q_DECLARE_LOGGING_CATEGORY(lcEditor)
Q_DECLARE_LOGGING_CATEGORY(lcDock)

namespace Log {

// A category function as Q_DECLARE_LOGGING_CATEGORY declares it (lcEngine, lcMedia, …).
using LogCategory = const QLoggingCategory& (*)();

// Writes "[type] phrase" as an info line of the category.
void info(const QLoggingCategory& category, const char* type, const QString& phrase);
// The same as a warning line.
void warning(const QLoggingCategory& category, const char* type, const QString& phrase);

inline void info(LogCategory category, const char* type, const QString& phrase) { info(category(), type, phrase); }
inline void warning(LogCategory category, const char* type, const QString& phrase) { warning(category(), type, phrase); }

} // namespace Log
