#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace Platform {

// How a desktop helper program (xdg-open, xdg-email, pkexec, an opener) went.
struct HelperOutcome
{
    int startError = 0; // errno when it could not be started at all (no such program)
    bool ended = false; // it ended within the wait; a helper still running has not failed yet
    int exitCode = 0;   // when ended normally
    int signal = 0;     // when ended by a signal
    bool Failed() const { return startError != 0 || (ended && (exitCode != 0 || signal != 0)); }
};

// Starts a helper the way the desktop starts one: never through a shell, input from /dev/null, in
// a session of its own, and never ended by this program (which may end first). program is a name
// looked up on PATH or a full path. The helper's end is always collected, so it leaves no zombie.

// Waits up to waitMs for the helper's end (negative: no limit) and says how it went. Any thread;
// meant for threads that may wait (an operation's worker).
HelperOutcome RunHelperProgram(const QString &program,
                               const QStringList &arguments,
                               int waitMs,
                               const QString &workingFolder = {});

// Starts the helper and returns at once; when it ends with a failure status, onFailed runs once
// on the main thread, from its event loop. Main thread. The outcome has startError set (and
// onFailed is not called) when nothing could be started.
HelperOutcome StartHelperProgram(const QString &program,
                                 const QStringList &arguments,
                                 std::function<void(const HelperOutcome &)> onFailed,
                                 const QString &workingFolder = {},
                                 const QStringList &environment = {});

} // namespace Platform
