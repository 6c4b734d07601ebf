#pragma once

#include <QString>

// Records a crash of this process so that the next launch can report it.
//
// install() opens this run's record in "crash-records" with a header that says what ran; when a
// fatal signal arrives, the handler appends the signal, the fault, the stack of the crashing
// thread, the memory map and a copy of the attached file, then lets the signal kill the process.
// A run that ends cleanly removes its record. CrashDiagnosticsSource reads the records back.
//
// Not recorded: deaths without a catchable signal (SIGKILL, the OOM killer), crashes before
// install(), other threads' stacks, and stack overflows off the main thread (only the main
// thread has an alternate signal stack).
class FatalSignalCapture
{
public:
    FatalSignalCapture() = delete;

    // Call first thing in main(), once. `attachedFile` is a small file (at most 64 KiB are kept)
    // whose content at the moment of the crash goes into the record: what the application was
    // showing. Failures leave the process without crash capture; they never stop it.
    static void install(const QString& attachedFile);

    // The folder of the records, below the application's data folder.
    static QString recordsDirectory();

    // Records kept at most: the newest, counting this run's.
    static constexpr int keptRecords = 10;
};
