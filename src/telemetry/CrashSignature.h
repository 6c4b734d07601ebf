#pragma once

#include <QString>
#include <QStringList>

// A stable fingerprint of a crash: the SHA-256 of its exception type and its first frames,
// with every hexadecimal literal reduced to "0x" and spaces and tabs trimmed from each frame.
class CrashSignature
{
public:
    CrashSignature() = delete;

    // 64 lower-case hexadecimal digits. Only the exception type and the first `topN` frames
    // count (`topN` not negative).
    static QString make(const QString& exceptionType, const QStringList& frames, int topN);

    // One frame line as it enters the signature (exposed for tests).
    static QString normalised(const QString& frame);
};
