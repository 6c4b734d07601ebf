#pragma once

#include "catalog/UserVideoLibrary.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <QCoroTask>

#include <csignal>
#include <optional>
#include <sys/resource.h>
#include <unistd.h>

// An import into the user video library killed with SIGKILL in the middle of its copy, in a
// child process of the test binary: the child's file size limit stands for the moment of the
// kill, so it always falls once the copy has passed killedAfterBytes. The test's main() calls
// runIfAsked() first; the parent calls run(). Header-only: the catalog is above the support
// library.
namespace KilledImport {

constexpr const char* sourceVariable = "TAVRO_TEST_IMPORT_AND_DIE";
constexpr qint64 killedAfterBytes = 2 * 1024 * 1024;

namespace Detail {

[[noreturn]] inline void killSelf(int)
{
    ::kill(::getpid(), SIGKILL);
    ::_exit(1);
}

inline QCoro::Task<> importThenExit(UserVideoLibrary& library, QString source)
{
    co_await library.importVideo(QUrl::fromLocalFile(source));
    QCoreApplication::exit(3); // the kill never came
}

} // namespace Detail

// In the child: imports the file named in the environment and dies mid-copy; returns the exit
// code when the kill never came. Elsewhere: nothing.
inline std::optional<int> runIfAsked(int argc, char** argv, bool testPaths)
{
    if (!qEnvironmentVariableIsSet(sourceVariable))
        return std::nullopt;
    QCoreApplication app(argc, argv);
    if (testPaths)
        QStandardPaths::setTestModeEnabled(true);
    std::signal(SIGXFSZ, Detail::killSelf);
    const rlimit limit { rlim_t(killedAfterBytes), rlim_t(killedAfterBytes) };
    ::setrlimit(RLIMIT_FSIZE, &limit);
    UserVideoLibrary library;
    QTimer::singleShot(0, &app, [&library] { Detail::importThenExit(library, qEnvironmentVariable(sourceVariable)); });
    return app.exec();
}

// Runs this binary as the child for `source`; the signal that ended it (SIGKILL as meant), or 0
// when it exited.
inline int run(const QString& source)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(sourceVariable), source);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {});
    if (!child.waitForFinished(60000))
        return 0;
    return child.exitStatus() == QProcess::CrashExit ? child.exitCode() : 0;
}

} // namespace KilledImport
