#include "LogCapture.h"

namespace {

LogCapture* active = nullptr;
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
    qInstallMessageHandler(m_previous);
    active = nullptr;
}

bool LogCapture::contains(const QString& text) const
{
    for (const QString& line : m_lines)
        if (line.contains(text))
            return true;
    return false;
}

void LogCapture::handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (active)
        active->m_lines.append(message);
    if (forwardTo)
        forwardTo(type, context, message);
}
