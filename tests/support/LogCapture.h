#pragma once

#include <QList>
#include <QStringList>
#include <QtGlobal>

// Collects every message of the Qt logging while it lives (and still prints it).
class LogCapture
{
public:
    struct Entry
    {
        QtMsgType type;
        QString category;
        QString message;
    };

    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const QStringList& lines() const { return m_lines; }
    // Every message with its level and category, in order.
    QList<Entry> entries() const;
    bool contains(const QString& text) const;
    // Lines holding the text.
    qsizetype count(const QString& text) const;

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message);

    QStringList m_lines;
    QList<Entry> m_entries;
    QtMessageHandler m_previous;
};
