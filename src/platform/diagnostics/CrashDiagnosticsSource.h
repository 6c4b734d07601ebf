#pragma once

#include "platform/diagnostics/DiagnosticPayload.h"

#include <QString>

struct CrashRecord;

// Delivers the crashes that FatalSignalCapture recorded in earlier runs.
class CrashDiagnosticsSource
{
public:
    // Reads the records of FatalSignalCapture::recordsDirectory().
    static CrashDiagnosticsSource& shared();

    explicit CrashDiagnosticsSource(QString recordsDirectory);

    // Hands every record of an earlier run to the subscriber at once, one payload per crash,
    // oldest first. Each record is removed before its payload is built, so a crash is delivered
    // once; records without a crash are removed and deliver nothing; records that running
    // processes hold stay. Main thread.
    void addSubscriber(DiagnosticSubscriber* subscriber);

    // The payload of one record (exposed for tests).
    static DiagnosticPayload payload(const CrashRecord& record);

private:
    QString m_directory;
};
