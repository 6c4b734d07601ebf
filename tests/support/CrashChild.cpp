/*
 * Runs the calling program a second time as a child that dies in a chosen way, and tells the
 * parent how it ended. spawn() starts the same executable with a flag and a word for the way, in a
 * home of its own under `root`. In the child, runIfAsked() recognises the flag, installs the fatal
 * signal capture and goes through die() to the function that crashes, hangs or exits. The parent
 * then collects the child with wait() and can compare what was captured with crashingFunction().
 * Both processes read the same `ways` table.
 */
#include "support/CrashChild.h"

#include "platform/diagnostics/FatalSignalCapture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

const char childFlag[] = "--crash-child";

// The third column must spell the extern "C" function's name exactly, because crashingFunction()
// hands it out as text.
const struct
{
    CrashChild::Way way;
    const char* argument;
    const char* function;
} ways[] = {
    {CrashChild::Way::NullWrite, "null-write", "crashByNullWrite"},
    {CrashChild::Way::Abort, "abort", "crashByAbort"},
    {CrashChild::Way::BusError, "bus-error", "crashByBusError"},
    {CrashChild::Way::DivisionByZero, "division-by-zero", "crashByDivisionByZero"},
    {CrashChild::Way::Trap, "trap", "crashByTrap"},
    {CrashChild::Way::Hang, "hang", "hangUntilKilled"},
    {CrashChild::Way::CleanExit, "clean-exit", "exitCleanly"},
};

} // namespace

// The crashing functions: out of line, so that a frame of their own names them.
extern "C" {

[[gnu::noinline]] void crashByNullWrite()
{
    // Volatile twice over: the compiler may neither assume the pointer is null nor drop the store.
    volatile int* volatile target = nullptr;
    *target = 1;
}

[[gnu::noinline]] void crashByAbort()
{
    std::abort();
}

[[gnu::noinline]] void crashByBusError(const volatile char* beyondFileEnd)
{
    (void)*beyondFileEnd;
}

[[gnu::noinline]] void crashByDivisionByZero()
{
    volatile int dividend = 7; // 1 / x would be compiled into comparisons
    volatile int zero = 0;
    volatile int quotient = dividend / zero;
    (void)quotient;
}

[[gnu::noinline]] void crashByTrap()
{
    __builtin_trap();
}

[[gnu::noinline]] void hangUntilKilled()
{
    // pause() returns once a signal handler has run, so the loop goes back to sleep.
    for (;;)
        ::pause();
}

[[gnu::noinline]] void exitCleanly()
{
    // Unlike _Exit, this runs the atexit handlers and static destructors.
    std::exit(0);
}

} // extern "C"

namespace {

// A page mapped from an empty file: reading it raises SIGBUS.
const volatile char* pageBeyondFileEnd()
{
    char path[] = "/tmp/tavro-bus-XXXXXX";
    const int fd = ::mkstemp(path);
    ::unlink(path);
    // The mapping itself succeeds on an empty file; only touching the page fails. It also keeps
    // the unlinked file alive.
    void* page = ::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
    return page == MAP_FAILED ? nullptr : static_cast<const volatile char*>(page);
}

void die(CrashChild::Way way)
{
    switch (way) {
    case CrashChild::Way::NullWrite: crashByNullWrite(); break;
    case CrashChild::Way::Abort: crashByAbort(); break;
    case CrashChild::Way::BusError: crashByBusError(pageBeyondFileEnd()); break;
    case CrashChild::Way::DivisionByZero: crashByDivisionByZero(); break;
    case CrashChild::Way::Trap: crashByTrap(); break;
    case CrashChild::Way::Hang: hangUntilKilled(); break;
    case CrashChild::Way::CleanExit: exitCleanly(); break;
    }
    std::_Exit(99); // survived: the parent sees an exit instead of the signal
}

} // namespace

namespace CrashChild {

// Returns only when the flag or the word after it is absent; otherwise the process ends in here.
// `attachedFile` is called in the child alone.
void runIfAsked(int argc, char** argv, const std::function<QString()>& attachedFile,
                const std::function<void()>& prepare)
{
    if (argc < 3 || std::strcmp(argv[1], childFlag) != 0)
        return;
    // These crashes are deliberate, so they leave no core files.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    FatalSignalCapture::install(attachedFile());
    if (prepare)
        prepare();
    for (const auto& entry : ways) {
        if (std::strcmp(argv[2], entry.argument) == 0)
            die(entry.way);
    }
    // The word matched no row; 98 tells this apart from the 99 of a survived crash.
    std::_Exit(98);
}

// Must name the "data" folder that spawn() creates.
QString dataHome(const QString& root)
{
    return root + QStringLiteral("/data");
}

pid_t spawn(Way way, const QString& root)
{
    const char* argument = nullptr;
    for (const auto& entry : ways) {
        if (entry.way == way)
            argument = entry.argument;
    }
    // The inherited HOME and XDG_ entries are left out, so the ones added below have no
    // duplicates.
    QList<QByteArray> environment;
    for (char** variable = environ; *variable; ++variable) {
        if (!QByteArray(*variable).startsWith("XDG_") && !QByteArray(*variable).startsWith("HOME="))
            environment.append(*variable);
    }
    for (const char* name : {"home", "data", "config", "cache"})
        QDir().mkpath(root + QLatin1Char('/') + QLatin1String(name));
    environment << "HOME=" + QFile::encodeName(root + "/home") << "XDG_DATA_HOME=" + QFile::encodeName(dataHome(root))
                << "XDG_CONFIG_HOME=" + QFile::encodeName(root + "/config")
                << "XDG_CACHE_HOME=" + QFile::encodeName(root + "/cache");
    // Points into the strings of `environment`, which must stay unchanged until the spawn.
    QList<char*> envp;
    for (QByteArray& variable : environment)
        envp.append(variable.data());
    envp.append(nullptr);

    QByteArray program = QFile::encodeName(QCoreApplication::applicationFilePath());
    QByteArray flag(childFlag);
    QByteArray wayArgument(argument);
    char* argv[] = {program.data(), flag.data(), wayArgument.data(), nullptr};
    pid_t child = 0;
    // posix_spawn returns its error number directly; a failure becomes pid 0 here.
    if (::posix_spawn(&child, program.constData(), nullptr, nullptr, argv, envp.data()) != 0)
        return 0;
    return child;
}

// Gives the signal that ended the child, 0 if it exited, or -1 if waiting failed, which leaves
// `exitCode` untouched. Death by SIGABRT gives 6 with exit code -1; _Exit(99) gives 0 with 99.
// Blocks until the child ends, so a hanging one has to be killed first.
int wait(pid_t child, int* exitCode)
{
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    if (exitCode)
        *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

QString crashingFunction(Way way)
{
    for (const auto& entry : ways) {
        if (entry.way == way)
            return QString::fromLatin1(entry.function);
    }
    return {};
}

} // namespace CrashChild
