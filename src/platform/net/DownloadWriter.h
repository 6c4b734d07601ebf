#pragma once

#include "platform/core/AtomicFile.h"
#include "platform/core/JoinAtQuit.h"

#include <QByteArray>
#include <QString>
#include <QThreadPool>
#include <QCoroTask>

#include <atomic>
#include <memory>
#include <optional>

class DownloadFile;

// Writes a download's body into its file on a thread of its own, piece after piece in the order
// they arrived, so that a slow disk never holds up the main thread. The file is created on the
// first piece; nothing is written for a body that is never appended.
class DownloadWriter
{
public:
    explicit DownloadWriter(const QString& path);
    ~DownloadWriter();

    DownloadWriter(const DownloadWriter&) = delete;
    DownloadWriter& operator=(const DownloadWriter&) = delete;

    // Queues a piece. False once an earlier piece could not be written: the transfer should stop.
    bool append(const QByteArray& piece);

    // After every queued piece: syncs the file to disk. Returns the first write failure, if any,
    // with the system's cause; the file is then removed.
    QCoro::Task<std::optional<AtomicFile::WriteError>> finish();

    // After every queued piece: removes the file. Returns the first write failure, if any, as the
    // reason the transfer may have stopped.
    QCoro::Task<std::optional<AtomicFile::WriteError>> discard();

private:
    std::shared_ptr<DownloadFile> m_file;
    std::shared_ptr<std::atomic_bool> m_failed;
    // One thread: the pieces are written in order, then finish or discard.
    QThreadPool m_queue;
    JoinAtQuit m_joinAtQuit{QStringLiteral("DownloadWriter"), m_queue};
};
