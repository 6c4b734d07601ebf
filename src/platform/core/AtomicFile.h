#pragma once

#include "platform/core/Error.h"

#include <QByteArray>
#include <QString>

#include <sys/types.h>

#include <functional>

// Writes files so that a reader sees either the previous content or all of the new one, never a
// part: the bytes go to a temporary file beside the target, every write's count is checked, the
// file is flushed to disk and only then renamed over the target. A failure leaves the previous
// file untouched, removes the temporary file and throws with the system's own cause ("No space
// left on device"), so callers can report why a save failed.
class AtomicFile
{
public:
    class WriteError : public Error
    {
    public:
        WriteError(QString message, QString cause, int code = 0)
            : Error(std::move(message))
            , m_cause(std::move(cause))
            , m_code(code)
        {
        }
        // The system's description of what went wrong, without the file name.
        const QString& cause() const noexcept { return m_cause; }
        // The errno value behind it; 0 when unknown.
        int code() const noexcept { return m_code; }
        // The disk, the user's quota or the file size limit ran out.
        bool isOutOfSpace() const noexcept;

    private:
        QString m_cause;
        int m_code = 0;
    };

    static constexpr mode_t defaultMode = 0644;
    static constexpr mode_t privateMode = 0600;

    // Replaces path with data. Creates the parent folder when it is missing.
    static void write(const QString& path, const QByteArray& data, mode_t mode = defaultMode);

    // Replaces target with a copy of source, read and written in chunks; cancelled (when given)
    // is asked between chunks and stops the copy with an error, leaving target as it was.
    static void copy(const QString& source, const QString& target, mode_t mode = defaultMode,
                     const std::function<bool()>& cancelled = {});

    // The same as copy, but never over an existing file: when target exists by the time the copy
    // is complete, the copy is dropped and WriteError says "File exists". Until then the copy is
    // a temporary file beside target ("<target name>.XXXXXX").
    static void copyAsNew(const QString& source, const QString& target, mode_t mode = defaultMode);

    // The same as write, for callers whose failure is only logged: returns the error's message,
    // or an empty string when the file was stored.
    static QString tryWrite(const QString& path, const QByteArray& data, mode_t mode = defaultMode);

    // An unreadable file, or whatever occupies its path, is kept under a name of its own beside it
    // ("cache-manifest.unreadable-20261216-212500.json", with "-2", "-3" … after the time when
    // that name is taken), never over an earlier copy. moveAside renames it there, so the path is
    // free for a fresh file; copyAside leaves it in place. Both return the new path and throw
    // WriteError when the copy could not be kept.
    static QString moveAside(const QString& path);
    static QString copyAside(const QString& path);

    // The system's description of an errno value ("No space left on device").
    static QString causeOf(int error);
    // "Could not <what> <path>: <cause>" for the errno value.
    static WriteError errorOf(const QString& what, const QString& path, int error);

private:
    static void copyInto(const QString& source, const QString& target, mode_t mode,
                         const std::function<bool()>& cancelled, bool replace);
};
