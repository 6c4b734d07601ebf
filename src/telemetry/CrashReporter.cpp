/*
 * Turns delivered crash diagnostics into reports, uploads them and keeps the refused ones on disk
 * for another try. A new crash must pass the upload limit and the check for a recently reported
 * signature; it then gets its context from the breadcrumb copy and goes to uploadFresh, which
 * stores it if the upload isn't accepted. flushPending sends stored files through uploadPending,
 * which deletes a file once it is accepted. Both paths draw on the same count of uploads and are
 * queued to the reporter's own thread.
 */
#include "telemetry/CrashReporter.h"

#include "BuildConfig.h"
#include "account/CloudFunctions.h"
#include "account/InstallID.h"
#include "platform/core/AppPaths.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/FirstFew.h"
#include "platform/core/Log.h"
#include "platform/core/RegularFile.h"
#include "platform/core/UserDefaults.h"
#include "telemetry/CrashSignature.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// These stand in as the only frame line, so that frames never returns an empty list: the first for
// JSON that can't be parsed or isn't an object, the second for a tree that held no usable frame.
const QString noCallStack = QStringLiteral("<no call stack>");
const QString noFrames = QStringLiteral("<no frames>");

QString buildValue(const char* configured)
{
    const QString value = QString::fromUtf8(configured);
    return value.isEmpty() ? QStringLiteral("unknown") : value;
}

// An array whose every element is an object, else none: a tree of another shape adds nothing.
std::optional<QJsonArray> objectArray(const QJsonValue& value)
{
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray array = value.toArray();
    for (const QJsonValue& element : array) {
        if (!element.isObject())
            return std::nullopt;
    }
    return array;
}

QString numberText(const QJsonValue& value)
{
    if (!value.isDouble())
        return {};
    const qint64 low = value.toInteger(std::numeric_limits<qint64>::min());
    const qint64 high = value.toInteger(std::numeric_limits<qint64>::max());
    return low == high ? QString::number(low) : QString::number(value.toDouble(), 'g', 17);
}

// Writes a frame before its subframes, depth first, as name+offset, for example "libfoo.so+4096".
// A missing name or offset leaves its side of the plus sign empty.
void walk(const QJsonObject& frame, QStringList& lines)
{
    const QJsonValue name = frame.value(QStringLiteral("binaryName"));
    lines.append((name.isString() ? name.toString() : QString()) + QLatin1Char('+')
                 + numberText(frame.value(QStringLiteral("offsetIntoBinaryTextSegment"))));
    if (const auto subFrames = objectArray(frame.value(QStringLiteral("subFrames")))) {
        for (const QJsonValue& subFrame : *subFrames)
            walk(subFrame.toObject(), lines);
    }
}

QFileInfoList pendingEntries(const QString& directory)
{
    // Hidden files count like any other; folders are not reports and are left alone.
    return QDir(directory).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
}

QString pendingFileName(const CrashReport& report)
{
    constexpr double limit = 9.2e18; // inside the signed 64-bit range
    // Converting a double outside the integer's range is undefined, hence the clamp; NaN and
    // infinity become 0. Two reports with the same signature and time get the same name, so the
    // later one takes the earlier one's place.
    const qint64 crashedAt = std::isfinite(report.crashedAt) ? qint64(std::clamp(report.crashedAt, -limit, limit)) : 0;
    return report.signature + QLatin1Char('-') + QString::number(crashedAt) + QStringLiteral(".json");
}

} // namespace

CrashReporter& CrashReporter::shared()
{
    // Built on the first call and kept until the process exits. The clock gives seconds, 1500 ms
    // being 1.5, whereas handlePayloads passes crash times in milliseconds.
    static CrashReporter reporter({&UserDefaults::standard(),
                                   &CloudFunctions::submitCrash,
                                   [] { return QDateTime::currentMSecsSinceEpoch() / 1000.0; },
                                   [] { return InstallID::current(UserDefaults::standard()); },
                                   pendingDir()});
    return reporter;
}

CrashReporter::CrashReporter(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_dependencies(std::move(dependencies))
{
}

QString CrashReporter::pendingDir()
{
    return AppPaths::subdirectory(QStringLiteral("pending-crashes"));
}

void CrashReporter::didReceive(const QList<DiagnosticPayload>& payloads)
{
    // The payloads are copied into the queued call, so the caller may let go of its list at once.
    // Nothing is handled until the event loop of this object's thread runs, which also holds for
    // flushPending.
    QMetaObject::invokeMethod(this, [this, payloads] { handlePayloads(payloads); }, Qt::QueuedConnection);
}

void CrashReporter::flushPending()
{
    QMetaObject::invokeMethod(this, [this] { retryPending(); }, Qt::QueuedConnection);
}

void CrashReporter::handlePayloads(const QList<DiagnosticPayload>& payloads)
{
    for (const DiagnosticPayload& payload : payloads) {
        // Diagnostics in one payload share its start time as their crash time.
        const double crashedAtMs = double(payload.timeStampBegin.toMSecsSinceEpoch());
        for (const CrashDiagnostic& diagnostic : payload.crashDiagnostics.value_or(QList<CrashDiagnostic>()))
            handleCrash(diagnostic, crashedAtMs);
    }
}

void CrashReporter::handleCrash(const CrashDiagnostic& diagnostic, double crashedAtMs)
{
    // Returns before the signature is marked, so a crash turned away here doesn't count as
    // reported if it is delivered again.
    if (m_uploadsThisLaunch >= maxUploadsPerLaunch)
        return;
    const QStringList lines = frames(diagnostic.callStackTreeJson);
    const QString type = exceptionType(diagnostic);
    const QString signature = CrashSignature::make(type, lines, signedFrames);
    if (alreadyReported(signature))
        return;

    const CrashBreadcrumb breadcrumb = breadcrumbAtCrash(diagnostic);
    // Filled by position: the order must match the fields of CrashReport, and two neighbouring
    // strings in the wrong order would still compile.
    const CrashReport report{breadcrumb.installId,
                             QStringLiteral("linux"),
                             breadcrumb.appVersion,
                             breadcrumb.build,
                             QStringLiteral("Linux"),
                             diagnostic.metaData.osVersion,
                             diagnostic.metaData.deviceType,
                             signature,
                             type,
                             diagnostic.terminationReason,
                             loopId(breadcrumb),
                             breadcrumb.displayCount,
                             lines.mid(0, sentFrames).join(QLatin1Char('\n')),
                             crashedAtMs};
    ++m_uploadsThisLaunch;
    markReported(signature); // before the upload, whatever its outcome
    // The task isn't awaited here; the coroutine goes on alone and works on its own copies of the
    // arguments. A refused report is kept as a file, which retryPending sends without asking
    // whether its signature was reported.
    uploadFresh(m_dependencies.upload, report, m_dependencies.pendingDirectory);
}

// The breadcrumb as it was when the process crashed: the crash record's copy. The file itself
// has been rewritten by the running application by the time the crash arrives.
CrashBreadcrumb CrashReporter::breadcrumbAtCrash(const CrashDiagnostic& diagnostic) const
{
    if (diagnostic.attachment) {
        if (const std::optional<CrashBreadcrumb> copy = CrashBreadcrumb::decoded(*diagnostic.attachment))
            return *copy;
    }
    const QString build = diagnostic.metaData.applicationBuildVersion;
    // Without a readable copy the loops stay empty and the display count 0; the build version
    // fills both version fields, and the id and time are the current ones, not those of the crash.
    return {m_dependencies.installId(), build, build, {}, 0, m_dependencies.now()};
}

std::optional<QString> CrashReporter::loopId(const CrashBreadcrumb& breadcrumb) const
{
    if (primaryLoopIdProvider) {
        if (std::optional<QString> primary = primaryLoopIdProvider())
            return primary;
    }
    const QList<QString> loops = breadcrumb.loopIdPerDisplay.values();
    if (loops.isEmpty())
        return std::nullopt;
    // Taking the smallest id in string order makes the choice independent of which display shows
    // which loop; "10" comes before "9".
    return *std::min_element(loops.cbegin(), loops.cend());
}

void CrashReporter::retryPending()
{
    // Folders are listed too, only to be reported and left alone.
    const QFileInfoList entries = QDir(m_dependencies.pendingDirectory)
                                      .entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                     QDir::Unsorted);
    QStringList skipped;
    for (const QFileInfo& entry : entries) {
        if (m_uploadsThisLaunch >= maxUploadsPerLaunch)
            break;
        const QString path = entry.absoluteFilePath();
        const RegularFile::Contents stored = RegularFile::read(path, maxPendingBytes);
        if (!stored.isRead() && stored.status != RegularFile::Status::missing)
            skipped.append(QStringLiteral("%1 (%2)").arg(entry.fileName(), stored.failure));
        const std::optional<CrashReport> report = stored.isRead() ? CrashReport::decoded(stored.bytes) : std::nullopt;
        if (!report) {
            // What gives no report is deleted, so the next run doesn't meet it again. A real
            // folder stays; a link to a folder also passes as a folder, hence the second test, and
            // only the link itself is removed.
            if (!entry.isDir() || entry.isSymLink())
                QFile::remove(path);
            continue;
        }
        ++m_uploadsThisLaunch;
        // The loop doesn't wait for the answer. A refused upload has already used up one of the
        // launch's uploads, and its file stays for a later flush.
        uploadPending(m_dependencies.upload, *report, path);
    }
    // One line for them all, however many there are.
    skipped.sort();
    if (!skipped.isEmpty())
        Log::warning(lcTelemetry, "CrashReporter",
                     QStringLiteral("skipped %1 pending report(s) in %2: %3")
                         .arg(skipped.size())
                         .arg(m_dependencies.pendingDirectory, Log::firstFew(skipped)));
}

// The answer is awaited into a variable: GCC 12 miscompiles a co_await of a temporary task
// inside an if condition (the awaiting frame is resumed after it was freed).
QCoro::Task<> CrashReporter::uploadFresh(Upload upload, CrashReport report, QString pendingDirectory)
{
    const bool accepted = co_await upload(report);
    if (!accepted)
        persistPending(report, pendingDirectory);
}

QCoro::Task<> CrashReporter::uploadPending(Upload upload, CrashReport report, QString path)
{
    const bool accepted = co_await upload(report);
    if (accepted)
        QFile::remove(path);
}

void CrashReporter::persistPending(const CrashReport& report, const QString& pendingDirectory)
{
    const std::optional<QByteArray> bytes = report.encoded();
    if (!bytes)
        return;
    QDir().mkpath(pendingDirectory);
    // Private like the crash records it comes from.
    const QString failure =
        AtomicFile::tryWrite(QDir(pendingDirectory).filePath(pendingFileName(report)), *bytes, AtomicFile::privateMode);
    if (!failure.isEmpty())
        Log::warning(lcTelemetry, "CrashReporter", QStringLiteral("pending crash report not kept: %1").arg(failure));
    trimPending(maxPendingFiles, pendingDirectory);
}

void CrashReporter::trimPending(int max, const QString& pendingDirectory)
{
    QFileInfoList entries = pendingEntries(pendingDirectory);
    if (entries.size() <= max)
        return;
    // A file without a valid time sorts as the oldest and is deleted first.
    const auto modified = [](const QFileInfo& entry) {
        const QDateTime time = entry.lastModified();
        return time.isValid() ? time.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
    };
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const QFileInfo& a, const QFileInfo& b) { return modified(a) < modified(b); });
    // The oldest come first after sorting: 12 files with a limit of 10 lose those at index 0 and
    // 1.
    for (qsizetype index = 0; index < entries.size() - max; ++index)
        QFile::remove(entries.at(index).absoluteFilePath());
}

QStringList CrashReporter::frames(const QByteArray& callStackTreeJson)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(callStackTreeJson, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {noCallStack};
    QStringList lines;
    if (const auto stacks = objectArray(document.object().value(QStringLiteral("callStacks")))) {
        for (const QJsonValue& stack : *stacks) {
            if (const auto roots = objectArray(stack.toObject().value(QStringLiteral("callStackRootFrames")))) {
                for (const QJsonValue& root : *roots)
                    walk(root.toObject(), lines);
            }
        }
    }
    return lines.isEmpty() ? QStringList{noFrames} : lines;
}

QString CrashReporter::exceptionType(const CrashDiagnostic& diagnostic)
{
    // The signal wins over the exception type, and that over the termination reason; signal 11
    // gives "SIG(11)". The text goes into the signature, so changing its form can make known
    // crashes look new.
    if (diagnostic.signal)
        return QStringLiteral("SIG(%1)").arg(*diagnostic.signal);
    if (diagnostic.exceptionType)
        return QStringLiteral("EXC(%1)").arg(*diagnostic.exceptionType);
    if (diagnostic.terminationReason)
        return *diagnostic.terminationReason;
    return QStringLiteral("unknown");
}

// A missing or spoiled map reads as empty, so nothing counts as reported; the next markReported
// then replaces the stored value.
QVariantMap CrashReporter::reportedSignatures() const
{
    const QVariantMap map = m_dependencies.defaults->value(dedupKey).toMap();
    for (const QVariant& value : map) {
        switch (value.typeId()) {
        case QMetaType::Double: case QMetaType::Float: case QMetaType::Int: case QMetaType::UInt:
        case QMetaType::LongLong: case QMetaType::ULongLong:
            continue;
        default:
            return {}; // one value that is not a number spoils the whole map
        }
    }
    return map;
}

bool CrashReporter::alreadyReported(const QString& signature) const
{
    const QVariantMap map = reportedSignatures();
    // A stored time ahead of the clock gives a negative age and still counts as reported.
    return map.contains(signature) && m_dependencies.now() - map.value(signature).toDouble() < dedupWindow;
}

void CrashReporter::markReported(const QString& signature)
{
    QVariantMap map = reportedSignatures();
    const double now = m_dependencies.now();
    map.insert(signature, now);
    // Expired signatures are dropped on each write, which keeps the map from growing without end.
    // erase returns the next position, so only the other branch advances.
    for (auto it = map.begin(); it != map.end();) {
        if (now - it.value().toDouble() < dedupWindow)
            ++it;
        else
            it = map.erase(it);
    }
    m_dependencies.defaults->setValue(dedupKey, map);
    m_dependencies.defaults->sync(); // a crash soon after must not lose it
}

void CrashReporter::updateBreadcrumb(const QMap<quint32, QString>& loopIdPerDisplay, qint64 displayCount)
{
    // JSON object keys are strings, so display 7 becomes "7".
    QMap<QString, QString> loops;
    for (auto it = loopIdPerDisplay.cbegin(); it != loopIdPerDisplay.cend(); ++it)
        loops.insert(QString::number(it.key()), it.value());
    CrashBreadcrumb{m_dependencies.installId(),
                    buildValue(BuildConfig::appVersion),
                    buildValue(BuildConfig::buildNumber),
                    loops,
                    displayCount,
                    m_dependencies.now()}
        .save();
}

#include "moc_CrashReporter.cpp"
