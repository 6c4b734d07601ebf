#include "platform/diagnostics/CrashDiagnosticsSource.h"

#include "platform/core/RegularFile.h"
#include "platform/diagnostics/CrashRecord.h"
#include "platform/diagnostics/CrashRecordFiles.h"
#include "platform/diagnostics/CrashRecordFormat.h"
#include "platform/diagnostics/FatalSignalCapture.h"
#include "platform/diagnostics/ProcessMaps.h"
#include "platform/diagnostics/SignalCodeName.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

QJsonObject frameObject(const ProcessMaps& maps, quint64 address, quint64 lookupAddress)
{
    const ProcessMaps::Location location = maps.locate(lookupAddress);
    return {{QStringLiteral("binaryName"), location.binaryName},
            {QStringLiteral("offsetIntoBinaryTextSegment"), qint64(location.offset)},
            {QStringLiteral("address"), qint64(address)}};
}

// One stack, innermost first: the PC's frame is the root and each frame's caller its sub-frame.
QByteArray callStackTree(const CrashRecord& record)
{
    const ProcessMaps maps(record.maps);
    QJsonObject caller; // the frame built last, one level further out
    for (auto it = record.callers.crbegin(); it != record.callers.crend(); ++it) {
        // A return address points after the call; one byte back lies in the calling instruction
        // (a call to a function that does not return can be the last one of its caller).
        QJsonObject frame = frameObject(maps, *it, *it - 1);
        frame.insert(QStringLiteral("subFrames"), caller.isEmpty() ? QJsonArray() : QJsonArray{caller});
        caller = frame;
    }
    QJsonObject root = frameObject(maps, record.pc, record.pc);
    root.insert(QStringLiteral("subFrames"), caller.isEmpty() ? QJsonArray() : QJsonArray{caller});
    const QJsonObject stack{{QStringLiteral("threadAttributed"), true},
                            {QStringLiteral("callStackRootFrames"), QJsonArray{root}}};
    const QJsonObject tree{{QStringLiteral("callStackPerThread"), true},
                           {QStringLiteral("callStacks"), QJsonArray{stack}}};
    return QJsonDocument(tree).toJson(QJsonDocument::Compact);
}

} // namespace

CrashDiagnosticsSource& CrashDiagnosticsSource::shared()
{
    static CrashDiagnosticsSource source(FatalSignalCapture::recordsDirectory());
    return source;
}

CrashDiagnosticsSource::CrashDiagnosticsSource(QString recordsDirectory)
    : m_directory(std::move(recordsDirectory))
{
}

DiagnosticPayload CrashDiagnosticsSource::payload(const CrashRecord& record)
{
    CrashDiagnostic diagnostic;
    diagnostic.signal = record.signal;
    diagnostic.terminationReason = signalCodeName(record.signal, record.code);
    diagnostic.callStackTreeJson = callStackTree(record);
    diagnostic.metaData = {record.build, record.os, record.model};
    diagnostic.attachment = record.attachment;
    const qint64 milliseconds = qint64(record.time * 1000.0);
    return {QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC), QList<CrashDiagnostic>{diagnostic}};
}

void CrashDiagnosticsSource::addSubscriber(DiagnosticSubscriber* subscriber)
{
    QFileInfoList records = CrashRecordFiles::list(m_directory);
    std::reverse(records.begin(), records.end()); // oldest first
    QList<DiagnosticPayload> payloads;
    for (const QFileInfo& info : records) {
        const QString path = info.absoluteFilePath();
        if (CrashRecordFiles::isInUse(path))
            continue;
        // A longer record is read as far as the parser looks.
        const RegularFile::Contents stored = RegularFile::read(path, CrashRecordFormat::maxRecordBytes);
        if (stored.status != RegularFile::Status::read && stored.status != RegularFile::Status::tooLarge)
            continue;
        const QByteArray& bytes = stored.bytes;
        // Gone before it is reported: a crash while reporting cannot deliver it twice.
        if (!QFile::remove(path))
            continue;
        if (const std::optional<CrashRecord> record = CrashRecord::parse(bytes))
            payloads.append(payload(*record));
    }
    if (subscriber && !payloads.isEmpty())
        subscriber->didReceive(payloads);
}
