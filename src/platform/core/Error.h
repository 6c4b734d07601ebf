#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// Base of every error the application throws: carries a user-facing description.
class Error : public std::exception
{
public:
    explicit Error(QString message)
        : m_message(std::move(message))
        , m_what(m_message.toUtf8())
    {
    }

    const QString& message() const noexcept { return m_message; }
    // The description of any thrown error: ours as written, others as their what().
    static QString describe(const std::exception& error)
    {
        if (const auto* own = dynamic_cast<const Error*>(&error))
            return own->message();
        return QString::fromUtf8(error.what());
    }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QByteArray m_what;
};
