#pragma once

#include "platform/core/Log.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Reads files that something outside this process may have replaced: a stored file, a file the
// user chose. Only a regular file is read. The path is opened without blocking (a FIFO with no
// writer would hold the thread for good) and the opened descriptor is checked, so a FIFO, a
// device, a folder or a link to one of them is refused; and no more than a given size is read (a
// link to /dev/zero would fill memory).
class RegularFile
{
public:
    enum class Status
    {
        read,
        missing,
        notRegular,
        // More than the limit: `bytes` holds its first `maxBytes`.
        tooLarge,
        failed,
    };

    struct Contents
    {
        Status status = Status::failed;
        QByteArray bytes;
        // Why the file was not read, for a log line ("not a regular file"); empty when read.
        QString failure;

        bool isRead() const { return status == Status::read; }
    };

    // Whether a link at the path counts as what it points to. A place this application stores
    // files in holds none of its own: a link there is someone else's and is not taken for a file.
    enum class Links { follow, refuse };

    // What the path holds by the rule open() applies (read: a regular file; with Links::refuse, a
    // link is notRegular whatever it points to), found without opening it: a listing must not
    // open a device it only names.
    static Status statusOf(const QString& path, Links links = Links::follow);

    // The whole file when it is a regular file of at most maxBytes.
    static Contents read(const QString& path, qint64 maxBytes);

    // The same, with one warning line ("[type] skipped <path>: not a regular file") when the path
    // holds something that could not be read; nothing is logged for a missing file.
    static std::optional<QByteArray> readOrLog(const QString& path, qint64 maxBytes, Log::LogCategory category,
                                               const char* type);

    // An open descriptor on a regular file, for code that hands the file to a library: the
    // library opens procPath(), which names this very file even if the path was replaced since.
    class Descriptor
    {
    public:
        Descriptor() = default;
        explicit Descriptor(int fd, qint64 size);
        Descriptor(Descriptor&& other) noexcept;
        Descriptor& operator=(Descriptor&& other) noexcept;
        Descriptor(const Descriptor&) = delete;
        Descriptor& operator=(const Descriptor&) = delete;
        ~Descriptor();

        bool isOpen() const { return m_fd >= 0; }
        int fd() const { return m_fd; }
        qint64 size() const { return m_size; }
        QString procPath() const;

    private:
        int m_fd = -1;
        qint64 m_size = 0;
    };

    // A closed descriptor with `failure` set ("not a regular file", the system's cause) when the
    // path holds no regular file that can be opened.
    static Descriptor open(const QString& path, Status* status = nullptr, QString* failure = nullptr);

    // What open() does, for a signal handler (async-signal-safe): the descriptor, or -1 with
    // errno set; a path that holds anything but a regular file gives -1 with errno EINVAL.
    static int openDescriptor(const char* path) noexcept;
};
