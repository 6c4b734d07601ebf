#include "platform/core/QuitOnSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The handler only writes a byte; the event loop reads it and quits.
int signalPipe[2] = {-1, -1};
volatile sig_atomic_t receivedSignal = 0;

// The quit cannot finish while the main thread, or a worker the application waits for at exit,
// is stuck in a call that never returns: the process then ends without it.
void endNow(int)
{
    ::_exit(128 + receivedSignal);
}

void onSignal(int signalNumber)
{
    // Asked again: the user or the system will not wait for the orderly quit.
    if (receivedSignal != 0)
        ::_exit(128 + signalNumber);
    receivedSignal = signalNumber;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[0], &byte, 1);
    ::alarm(QuitOnSignals::orderlyQuitSeconds);
}

} // namespace

namespace QuitOnSignals {

void install()
{
    if (signalPipe[0] != -1 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char byte = 0;
        [[maybe_unused]] const ssize_t read = ::read(signalPipe[1], &byte, 1);
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    struct sigaction deadline = {};
    deadline.sa_handler = endNow;
    sigemptyset(&deadline.sa_mask);
    ::sigaction(SIGALRM, &deadline, nullptr);
}

} // namespace QuitOnSignals
