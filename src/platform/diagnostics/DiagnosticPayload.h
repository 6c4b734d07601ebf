#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// What the process's diagnostics deliver after the fact: one payload per recorded crash.
struct CrashDiagnosticMetaData
{
    QString applicationBuildVersion; // the build number of the run that crashed
    QString osVersion;
    QString deviceType;
};

struct CrashDiagnostic
{
    std::optional<qint64> signal;
    std::optional<qint64> exceptionType; // a Linux crash has none
    std::optional<QString> terminationReason; // the si_code name, "SEGV_MAPERR"
    // {"callStacks":[{"callStackRootFrames":[frame]}]}; a frame holds "binaryName",
    // "offsetIntoBinaryTextSegment", "address" and "subFrames" with its caller.
    QByteArray callStackTreeJson;
    CrashDiagnosticMetaData metaData;
    // The file attached at installation as it was at the crash; none when it could not be read.
    std::optional<QByteArray> attachment;
};

struct DiagnosticPayload
{
    QDateTime timeStampBegin; // when the crash happened
    std::optional<QList<CrashDiagnostic>> crashDiagnostics;
};

// Receives the diagnostics of earlier runs.
class DiagnosticSubscriber
{
public:
    virtual ~DiagnosticSubscriber() = default;
    virtual void didReceive(const QList<DiagnosticPayload>& payloads) = 0;
};
