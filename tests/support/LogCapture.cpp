/*
 * Installs a message handler that stores each message in the active capture and then passes it to
 * the previous handler. Qt takes a plain function, which finds the object through one shared
 * pointer, so one capture at a time can collect.
 */
#include "LogCapture.h"

#include <QMutex>

namespace {

LogCapture* active = nullptr;
// Messages may come from worker threads (the keychain's, for one).
QMutex linesMutex;
QtMessageHandler forwardTo = nullptr;

} // namespace

LogCapture::LogCapture()
{
    active = this;
    m_previous = qInstallMessageHandler(&LogCapture::handle);
    forwardTo = m_previous;
}

LogCapture::~LogCapture()
{
    // Restored first, so that new messages bypass the capture; the lock then waits for one still
    // being stored.
    qInstallMessageHandler(m_previous);
    QMutexLocker lock(&linesMutex);
    active = nullptr;
}

qsizetype LogCapture::count(const QString& text) const
{
    QMutexLocker lock(&linesMutex);
    qsizetype found = 0;
    // A message counts once however often it holds the text.
    for (const QString& line : m_lines)
        found += line.contains(text) ? 1 : 0;
    return found;
}

QList<LogCapture::Entry> LogCapture::entries() const
{
    QMutexLocker lock(&linesMutex);
    return m_entries;
}

bool LogCapture::contains(const QString& text) const
{
    QMutexLocker lock(&linesMutex);
    for (const QString& line : m_lines)
        if (line.contains(text))
            return true;
    return false;
}

void LogCapture::handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    {
        // Released before forwarding, so the lock is not held while the previous handler prints.
        QMutexLocker lock(&linesMutex);
        if (active) {
            active->m_lines.append(message);
            active->m_entries.append({type, QString::fromUtf8(context.category), message});
        }
    }
    if (forwardTo)
        forwardTo(type, context, message);
}
