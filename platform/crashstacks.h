#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <cstdint>

// Stacks for crash reports.
//
// Every C++ throw in the process records its stack (a hook on the runtime's throw), so a report
// made where the exception is caught, possibly on another thread, names the function that threw.
// The last 32 throws are kept; the calling thread's latest one also apart. Addresses are turned
// into function, file and line through the program's debug information (GCC's libbacktrace),
// falling back to the symbol tables.
//
// Fatal signals (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) write the stack of the thread that
// caught them to a log file and end the program: nothing goes on after memory may be corrupt.
//
// Safe on any thread except where a function says otherwise.
namespace Platform {

// Program counters, the innermost frame first.
using TStackAddresses = QList<uintptr_t>;

struct TStackFrame
{
    uintptr_t Address = 0;
    // Demangled; empty when unknown. File empty and Line 0 without debug information.
    QString Function;
    QString File;
    int Line = 0;
};

struct TLoadedModule
{
    uintptr_t Address = 0; // where its first segment is mapped
    QString Path;          // the program file itself for the program
};

// The stack at the throw of the exception object at thrown (the most-derived object's address,
// as dynamic_cast<const void *> gives it); empty when it is not among the recent throws.
TStackAddresses ThrowStack(const void *thrown);
// The stack of the calling thread's latest throw; empty when it has thrown nothing.
TStackAddresses LastThrowStack();

// Function, file and line of each address; an inlined call gives a frame of its own.
QList<TStackFrame> ResolveStack(const TStackAddresses &stack);

// The program and its shared libraries, by load address.
QList<TLoadedModule> LoadedModules();

// Installs the fatal-signal handlers, which append the stack to logPath (created when missing)
// with header (lines such as the program version) in front, then end the program with the
// signal. Main thread (it also gives that thread an alternate stack, so that a stack overflow is
// reported). A second call replaces the path and header.
void InstallFatalSignalHandlers(const QByteArray &logPath, const QByteArray &header);
// Back to the system's default handling.
void RemoveFatalSignalHandlers();
// A save another thread is making that must reach the disk even when the program dies of a fatal
// signal meanwhile (the start's mark, which tells the next start that this one failed): the
// handler, once its report is written, waits up to maxMs for *saved before it ends the program.
// saved must outlive the program; null: nothing to wait for.
void SetFatalSignalWait(const std::atomic<bool> *saved, int maxMs);

} // namespace Platform
