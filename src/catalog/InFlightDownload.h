#pragma once

#include <QObject>

#include <exception>

// One running download that every caller asking for the same loop waits on.
class InFlightDownload : public QObject
{
    Q_OBJECT
public:
    bool isDone() const { return m_done; }
    // Null after success.
    std::exception_ptr error() const { return m_error; }

    void finish(std::exception_ptr error)
    {
        m_done = true;
        m_error = error;
        emit finished();
    }

signals:
    void finished();

private:
    bool m_done = false;
    std::exception_ptr m_error;
};
