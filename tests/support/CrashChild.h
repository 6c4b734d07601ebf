#pragma once

#include <QString>

#include <functional>
#include <sys/types.h>

// A child process of the test binary that installs the fatal-signal capture and then dies in a
// chosen way, for tests of what a real crash leaves behind. The test's main() calls
// runIfAsked() first; the parent calls spawn() and wait().
namespace CrashChild {

enum class Way { NullWrite, Abort, BusError, DivisionByZero, Trap, Hang, CleanExit };

// In a child: installs the capture with `attachedFile` (the first time the child asks for it),
// runs `prepare` and dies the asked way; never returns. Elsewhere: returns at once.
void runIfAsked(int argc, char** argv, const std::function<QString()>& attachedFile,
                const std::function<void()>& prepare);

// Starts this binary as a crash child with HOME and the XDG folders under `root`; 0 on failure.
pid_t spawn(Way way, const QString& root);

// Waits for the child: the signal that ended it, or 0 when it exited (its code in `exitCode`).
int wait(pid_t child, int* exitCode = nullptr);

// The function that dies the given way, as addr2line names it.
QString crashingFunction(Way way);

// The XDG data folder of a child spawned under `root`.
QString dataHome(const QString& root);

} // namespace CrashChild
