#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// One crash as FatalSignalCapture recorded it (the file format is in CrashRecordFormat.h).
struct CrashRecord
{
    // The header: what ran.
    QString build;
    QString version;
    QString os;
    QString model;

    // The crash.
    int signal = 0;
    int code = 0; // si_code
    quint64 faultAddress = 0;
    double time = 0; // seconds since 1970, with fraction
    quint64 pc = 0;
    QList<quint64> callers; // return addresses beyond the PC, innermost first
    QByteArray maps; // the process's /proc/self/maps at the crash
    std::optional<QByteArray> attachment; // the attached file at the crash, when it could be read

    // None when the bytes are no record, or a record without a crash (a run killed by SIGKILL,
    // a power loss, a handler that died before it wrote the signal and the time).
    static std::optional<CrashRecord> parse(const QByteArray& bytes);
};
