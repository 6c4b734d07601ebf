#include "platform/net/DownloadWriter.h"

#include <QFile>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>

#include <unistd.h>

// The file itself; touched only on the writer's thread.
class DownloadFile
{
public:
    explicit DownloadFile(const QString& path)
        : m_file(path)
    {
    }

    bool write(const QByteArray& piece)
    {
        if (!open() || m_file.write(piece) != piece.size())
            fail();
        return !m_error;
    }

    bool finish()
    {
        if (open() && (!m_file.flush() || ::fsync(m_file.handle()) != 0))
            fail();
        m_file.close();
        return !m_error;
    }

    void discard()
    {
        m_file.close();
        QFile::remove(m_file.fileName());
    }

    const std::optional<QString>& error() const { return m_error; }

private:
    bool open()
    {
        if (!m_error && !m_file.isOpen() && !m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            fail();
        return !m_error;
    }

    void fail()
    {
        if (!m_error)
            m_error = QStringLiteral("Could not write %1: %2").arg(m_file.fileName(), m_file.errorString());
    }

    QFile m_file;
    std::optional<QString> m_error;
};

DownloadWriter::DownloadWriter(const QString& path)
    : m_file(std::make_shared<DownloadFile>(path))
    , m_failed(std::make_shared<std::atomic_bool>(false))
{
    m_queue.setMaxThreadCount(1);
}

DownloadWriter::~DownloadWriter()
{
    m_queue.waitForDone();
}

bool DownloadWriter::append(const QByteArray& piece)
{
    if (m_failed->load())
        return false;
    m_queue.start([file = m_file, failed = m_failed, piece] {
        if (!failed->load() && !file->write(piece))
            failed->store(true);
    });
    return true;
}

QCoro::Task<std::optional<QString>> DownloadWriter::finish()
{
    // Named first: GCC 12 mishandles temporaries inside a co_await expression.
    QFuture<std::optional<QString>> finishing = QtConcurrent::run(&m_queue, [file = m_file]() -> std::optional<QString> {
        if (file->finish())
            return std::nullopt;
        file->discard();
        return file->error();
    });
    co_return co_await finishing;
}

QCoro::Task<std::optional<QString>> DownloadWriter::discard()
{
    QFuture<std::optional<QString>> discarding = QtConcurrent::run(&m_queue, [file = m_file] {
        file->discard();
        return file->error();
    });
    co_return co_await discarding;
}
