#pragma once

#include "platform/diagnostics/DiagnosticPayload.h"
#include "telemetry/CrashBreadcrumb.h"
#include "account/CrashReport.h"

#include <QMap>
#include <QObject>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <optional>

class UserDefaults;

// Turns crashes of earlier runs into reports for the "submitCrash" cloud function: a crash
// reported in the last seven days is not sent again, one run starts at most three uploads, and
// a report whose upload fails waits in the pending folder (at most ten files) for later runs.
// Shows nothing and logs nothing. Main thread; uploads run as tasks nobody waits for.
class CrashReporter : public QObject, public DiagnosticSubscriber
{
    Q_OBJECT
public:
    // Sends one report; true only when the function answered with a status from 200 to 299.
    using Upload = std::function<QCoro::Task<bool>(CrashReport)>;

    struct Dependencies
    {
        UserDefaults* defaults = nullptr; // the de-duplication map
        Upload upload;
        std::function<double()> now; // seconds since 1970
        std::function<QString()> installId;
        QString pendingDirectory;
    };

    static inline const QString dedupKey = QStringLiteral("tavro.crash.reportedSignatures");
    static constexpr double dedupWindow = 604800.0; // seconds
    static constexpr int maxUploadsPerLaunch = 3;
    static constexpr int maxPendingFiles = 10;
    // Far above a report's size (its call stack is cut at sentFrames lines).
    static constexpr qint64 maxPendingBytes = 1024 * 1024;
    static constexpr int signedFrames = 20;
    static constexpr int sentFrames = 60;

    // The process's reporter over the cloud functions and the standard user defaults.
    static CrashReporter& shared();

    explicit CrashReporter(Dependencies dependencies, QObject* parent = nullptr);

    // Asked for the loop on the main display each time a report is built.
    std::function<std::optional<QString>()> primaryLoopIdProvider = [] { return std::nullopt; };

    // Handles the crashes on a later turn of the main thread's event loop.
    void didReceive(const QList<DiagnosticPayload>& payloads) override;

    // On a later turn of the event loop, sends the pending reports while the budget lasts.
    void flushPending();

    // Rewrites the breadcrumb file now: install id, version, build, the loop per display id,
    // the display count and the current time.
    void updateBreadcrumb(const QMap<quint32, QString>& loopIdPerDisplay, qint64 displayCount);

    // Stores a report in the pending folder and keeps only the newest files there.
    static void persistPending(const CrashReport& report, const QString& pendingDirectory);
    // The folder of reports waiting for a later upload.
    static QString pendingDir();

    // The frame lines of a call-stack tree, depth first ("<no call stack>", "<no frames>").
    static QStringList frames(const QByteArray& callStackTreeJson);
    // "SIG(n)", "EXC(n)", the termination reason, or "unknown".
    static QString exceptionType(const CrashDiagnostic& diagnostic);

private:
    void handlePayloads(const QList<DiagnosticPayload>& payloads);
    void handleCrash(const CrashDiagnostic& diagnostic, double crashedAtMs);
    void retryPending();
    CrashBreadcrumb breadcrumbAtCrash(const CrashDiagnostic& diagnostic) const;
    std::optional<QString> loopId(const CrashBreadcrumb& breadcrumb) const;
    QVariantMap reportedSignatures() const;
    bool alreadyReported(const QString& signature) const;
    void markReported(const QString& signature);
    static void trimPending(int max, const QString& pendingDirectory);
    static QCoro::Task<> uploadFresh(Upload upload, CrashReport report, QString pendingDirectory);
    static QCoro::Task<> uploadPending(Upload upload, CrashReport report, QString path);

    Dependencies m_dependencies;
    int m_uploadsThisLaunch = 0;
};
