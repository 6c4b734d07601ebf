#include "platform/diagnostics/FatalSignalCapture.h"

#include "BuildConfig.h"
#include "platform/core/AppPaths.h"
#include "platform/core/Log.h"
#include "platform/core/RegularFile.h"
#include "platform/diagnostics/CrashRecordFiles.h"
#include "platform/diagnostics/CrashRecordFormat.h"

#include <QDateTime>
#include <QFile>
#include <QSysInfo>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

namespace {

constexpr int fatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
constexpr size_t alternateStackSize = 256 * 1024;

// Everything the handler touches is prepared by install(): once a signal arrives nothing is
// allocated, locked or formatted by a library.
int recordFd = -1;
char recordPath[4096];
char attachedPath[4096];
std::atomic<bool> crashClaimed{false};
void* frameBuffer[CrashRecordFormat::maxFrames + 64];
char copyBuffer[CrashRecordFormat::maxMapsBytes]; // the maps, then the attached file

// --- async-signal-safe writing -------------------------------------------------------------

void writeBytes(const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(recordFd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        data += written;
        size -= size_t(written);
    }
}

void writeText(const char* text)
{
    writeBytes(text, std::strlen(text));
}

void writeDecimal(long long value)
{
    char digits[24];
    int at = sizeof digits;
    const bool negative = value < 0;
    unsigned long long rest = negative ? 0ULL - static_cast<unsigned long long>(value) : value;
    do {
        digits[--at] = char('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    if (negative)
        digits[--at] = '-';
    writeBytes(digits + at, sizeof digits - at);
}

void writePadded(long value, int width)
{
    char digits[16];
    for (int at = width - 1; at >= 0; --at) {
        digits[at] = char('0' + value % 10);
        value /= 10;
    }
    writeBytes(digits, size_t(width));
}

void writeHex(uintptr_t value)
{
    char digits[2 + 2 * sizeof(uintptr_t)];
    int at = sizeof digits;
    do {
        digits[--at] = "0123456789abcdef"[value & 0xf];
        value >>= 4;
    } while (value != 0);
    digits[--at] = 'x';
    digits[--at] = '0';
    writeBytes(digits + at, sizeof digits - at);
}

void writeKey(const char* key)
{
    writeText(key);
    writeText(" ");
}

void writeDecimalLine(const char* key, long long value)
{
    writeKey(key);
    writeDecimal(value);
    writeText("\n");
}

void writeHexLine(const char* key, uintptr_t value)
{
    writeKey(key);
    writeHex(value);
    writeText("\n");
}

// Reads up to `limit` bytes of a regular file into copyBuffer; -1 when it cannot be opened or is
// something else (a FIFO in the breadcrumb's place must not hold up the crash record).
long readIntoBuffer(const char* path, long limit)
{
    const int fd = RegularFile::openDescriptor(path);
    if (fd < 0)
        return -1;
    long total = 0;
    while (total < limit) {
        const ssize_t got = ::read(fd, copyBuffer + total, size_t(limit - total));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        total += got;
    }
    ::close(fd);
    return total;
}

void writeFileCopy(const char* key, const char* path, long limit)
{
    if (path[0] == '\0')
        return;
    const long size = readIntoBuffer(path, limit);
    if (size < 0)
        return;
    writeDecimalLine(key, size);
    writeBytes(copyBuffer, size_t(size));
    writeText("\n");
}

uintptr_t interruptedPc(const void* context)
{
    const auto* state = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    return uintptr_t(state->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return uintptr_t(state->uc_mcontext.pc);
#elif defined(__i386__)
    return uintptr_t(state->uc_mcontext.gregs[REG_EIP]);
#else
    return 0;
#endif
}

void writeTime()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    writeKey(CrashRecordFormat::time);
    writeDecimal(now.tv_sec);
    writeText(".");
    writePadded(now.tv_nsec, 9);
    writeText("\n");
}

// The frames of the crashing thread: the interrupted PC, then the callers that backtrace()
// finds beyond it (the frames before it are this handler and the kernel's signal trampoline).
void writeFrames(uintptr_t pc)
{
    const int count = ::backtrace(frameBuffer, int(std::size(frameBuffer)));
    int first = 1; // when the PC is not among them, everything but the handler itself
    for (int index = 0; index < count; ++index) {
        if (reinterpret_cast<uintptr_t>(frameBuffer[index]) == pc) {
            first = index + 1;
            break;
        }
    }
    for (int index = first, written = 0; index < count && written < CrashRecordFormat::maxFrames; ++index, ++written)
        writeHexLine(CrashRecordFormat::frame, reinterpret_cast<uintptr_t>(frameBuffer[index]));
}

void writeCrash(int signalNumber, const siginfo_t* info, const void* context)
{
    writeDecimalLine(CrashRecordFormat::signal, signalNumber);
    writeDecimalLine(CrashRecordFormat::code, info ? info->si_code : 0);
    writeHexLine(CrashRecordFormat::address, info ? reinterpret_cast<uintptr_t>(info->si_addr) : 0);
    writeTime();
    const uintptr_t pc = context ? interruptedPc(context) : 0;
    writeHexLine(CrashRecordFormat::pc, pc);
    writeFrames(pc);
    writeFileCopy(CrashRecordFormat::maps, "/proc/self/maps", CrashRecordFormat::maxMapsBytes);
    writeFileCopy(CrashRecordFormat::attachment, attachedPath, CrashRecordFormat::maxAttachmentBytes);
    writeText(CrashRecordFormat::end);
    writeText("\n");
}

void onFatalSignal(int signalNumber, siginfo_t* info, void* context)
{
    bool expected = false;
    if (!crashClaimed.compare_exchange_strong(expected, true)) {
        // Another thread is writing the record; the signal it raises again ends the process.
        for (;;)
            ::pause();
    }
    if (recordFd >= 0)
        writeCrash(signalNumber, info, context);

    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    ::sigaction(signalNumber, &defaultAction, nullptr);
    // Blocked while this handler runs: delivered, with its default action, when it returns.
    ::raise(signalNumber);
}

// --- installation (ordinary code) --------------------------------------------------------

bool copyPath(const QString& path, char (&target)[4096])
{
    const QByteArray encoded = QFile::encodeName(path);
    if (encoded.size() >= qsizetype(sizeof target))
        return false;
    std::memcpy(target, encoded.constData(), size_t(encoded.size()));
    target[encoded.size()] = '\0';
    return true;
}

QByteArray headerValue(QString text)
{
    text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    text = text.trimmed();
    return (text.isEmpty() ? QStringLiteral("unknown") : text).toUtf8();
}

QString hardwareModel()
{
    QFile file(QStringLiteral("/sys/class/dmi/id/product_name"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

QByteArray header()
{
    QByteArray text = QByteArray(CrashRecordFormat::magic) + '\n';
    const auto line = [&text](const char* key, const QString& value) {
        text += QByteArray(key) + ' ' + headerValue(value) + '\n';
    };
    line(CrashRecordFormat::build, QString::fromUtf8(BuildConfig::buildNumber));
    line(CrashRecordFormat::version, QString::fromUtf8(BuildConfig::appVersion));
    line(CrashRecordFormat::os, QSysInfo::prettyProductName());
    line(CrashRecordFormat::model, hardwareModel());
    return text;
}

// Older records beyond the kept number go, except those that live processes are writing.
void trimRecords(const QString& directory)
{
    const QFileInfoList records = CrashRecordFiles::list(directory);
    for (qsizetype index = FatalSignalCapture::keptRecords; index < records.size(); ++index) {
        const QString path = records.at(index).absoluteFilePath();
        if (path != QFile::decodeName(recordPath) && !CrashRecordFiles::isInUse(path))
            QFile::remove(path);
    }
}

void removeRecordIfUnused()
{
    if (crashClaimed.load() || recordFd < 0)
        return;
    const int fd = recordFd;
    recordFd = -1;
    ::unlink(recordPath);
    ::close(fd);
}

bool openRecord()
{
    const QString directory = FatalSignalCapture::recordsDirectory();
    const QString name = QStringLiteral("%1-%2%3")
                             .arg(QDateTime::currentMSecsSinceEpoch())
                             .arg(::getpid())
                             .arg(QLatin1String(CrashRecordFormat::fileSuffix));
    if (!copyPath(directory + QLatin1Char('/') + name, recordPath))
        return false;
    const int fd = ::open(recordPath, O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    recordFd = fd;
    ::flock(fd, LOCK_EX | LOCK_NB);
    const QByteArray text = header();
    writeBytes(text.constData(), size_t(text.size()));
    trimRecords(directory);
    return true;
}

void setAlternateStack()
{
    void* memory = std::malloc(alternateStackSize);
    if (!memory)
        return;
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = alternateStackSize;
    ::sigaltstack(&stack, nullptr);
}

void installHandlers()
{
    struct sigaction action {};
    action.sa_sigaction = onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    // A second fault inside the handler must not re-enter it: with every fatal signal blocked
    // there, the kernel ends the process at once.
    for (int signalNumber : fatalSignals)
        sigaddset(&action.sa_mask, signalNumber);
    for (int signalNumber : fatalSignals)
        ::sigaction(signalNumber, &action, nullptr);
}

} // namespace

QString FatalSignalCapture::recordsDirectory()
{
    return AppPaths::subdirectory(QStringLiteral("crash-records"));
}

void FatalSignalCapture::install(const QString& attachedFile)
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;

    if (!copyPath(attachedFile, attachedPath))
        attachedPath[0] = '\0';
    if (!openRecord()) {
        const int cause = errno;
        // The run goes on without crash reports; say so once rather than not at all.
        Log::warning(lcSystem, "FatalSignalCapture",
                     QStringLiteral("crash records off: cannot open a record in %1: %2")
                         .arg(FatalSignalCapture::recordsDirectory(), QString::fromLocal8Bit(std::strerror(cause))));
        return;
    }
    // backtrace() loads the unwinder on its first call, which allocates: do it now.
    void* warmUp[4];
    ::backtrace(warmUp, 4);
    setAlternateStack();
    installHandlers();
    std::atexit(removeRecordIfUnused);
}
