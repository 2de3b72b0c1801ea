/*
 * Starts other programs with posix_spawn and sees that each one is collected after it ends, so
 * none stays behind as a zombie. RunHelperProgram waits up to a given time, while
 * StartHelperProgram returns at once and learns of the end through the event loop. Both start the
 * child in spawnHelper and watch a pidfd, which becomes readable when the process ends. Where that
 * way is not open, or the wait runs out, a detached thread does the waiting. Each child must be
 * handed to collect exactly once, since its pid may be reused afterwards.
 */
#include "platform/helperprogram.h"

#include <QByteArrayList>
#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

struct Spawned
{
    pid_t pid = -1;
    int pidfd = -1; // -1 where the kernel has none: then the end is collected by a waiting thread
    int error = 0;
};

// The pointers lead into the byte arrays themselves, so the list must outlive the result and stay
// unchanged until the spawn has returned. The closing null is how exec finds the end.
std::vector<char *> pointersTo(QByteArrayList &texts)
{
    std::vector<char *> pointers;
    pointers.reserve(size_t(texts.size()) + 1);
    for (QByteArray &text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

Spawned spawnHelper(const QString &program,
                    const QStringList &arguments,
                    const QString &workingFolder,
                    const QStringList &environment)
{
    Spawned spawned;
    // A name with a slash is taken as it stands, any other is searched for in PATH. A relative
    // path is resolved by the child after its change of folder, so it counts from workingFolder.
    const QString path = program.contains(u'/') ? program : QStandardPaths::findExecutable(program);
    if (path.isEmpty()) {
        spawned.error = ENOENT;
        return spawned;
    }
    QByteArrayList argv{QFile::encodeName(path)};
    for (const QString &argument : arguments)
        argv << argument.toLocal8Bit();
    QByteArrayList envp;
    for (char **entry = environ; entry && *entry; ++entry) {
        const QByteArray assignment(*entry);
        // The '=' stays in the name so that only the same variable is replaced: an own "LANG=C"
        // drops the inherited "LANG=en_US.UTF-8" but not "LANGUAGE=en".
        const QByteArray name = assignment.left(assignment.indexOf('=') + 1);
        const bool replaced
            = std::any_of(environment.cbegin(), environment.cend(), [&name](const QString &own) {
                  return own.toLocal8Bit().startsWith(name);
              });
        if (!replaced)
            envp << assignment;
    }
    for (const QString &own : environment)
        envp << own.toLocal8Bit();
    std::vector<char *> argPointers = pointersTo(argv);
    std::vector<char *> envPointers = pointersTo(envp);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A helper that reads its standard input gets the end of file at once instead of taking this
    // program's input.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const QByteArray folder = QFile::encodeName(workingFolder);
    if (!folder.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.constData());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Blocked signals are inherited through exec; the empty mask keeps the child from starting
    // with whatever the calling thread has blocked.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    // An ignored signal also stays ignored after exec, so SIGPIPE is set back to its default for
    // the child.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // Its own session: a terminal's signals meant for this program do not reach it.
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
    pid_t pid = -1;
    const int result = ::posix_spawn(&pid,
                                     argv.first().constData(),
                                     &actions,
                                     &attributes,
                                     argPointers.data(),
                                     envPointers.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) {
        // posix_spawn returns the error number itself and need not set errno.
        spawned.error = result;
        return spawned;
    }
    spawned.pid = pid;
    // The child cannot have been collected yet, so the pid still names it even if it has already
    // ended.
    spawned.pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (spawned.pidfd >= 0)
        ::fcntl(spawned.pidfd, F_SETFD, FD_CLOEXEC);
    return spawned;
}

// Blocks until the child ends, then sets either the exit code or the signal that killed it. When
// waitpid fails, ended is not set.
Platform::HelperOutcome collect(pid_t pid)
{
    Platform::HelperOutcome outcome;
    int status = 0;
    pid_t got;
    do {
        got = ::waitpid(pid, &status, 0);
    } while (got < 0 && errno == EINTR);
    if (got != pid)
        return outcome;
    outcome.ended = true;
    if (WIFEXITED(status))
        outcome.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        outcome.signal = WTERMSIG(status);
    return outcome;
}

// A helper that outlives the wait (a mail program some desktops run in the foreground) is
// collected whenever it ends; the thread ends with it, or with this program.
void collectLater(pid_t pid)
{
    std::thread([pid] { collect(pid); }).detach();
}

} // namespace

namespace Platform {

HelperOutcome RunHelperProgram(const QString &program,
                               const QStringList &arguments,
                               int waitMs,
                               const QString &workingFolder)
{
    const Spawned spawned = spawnHelper(program, arguments, workingFolder, {});
    HelperOutcome outcome;
    if (spawned.error != 0) {
        outcome.startError = spawned.error;
        return outcome;
    }
    // Without a pidfd only a wait without limit blocks here, in collect; with a limit the child
    // goes to the waiting thread at once.
    bool ended = waitMs < 0;
    if (spawned.pidfd >= 0) {
        pollfd watched{spawned.pidfd, POLLIN, 0};
        int ready;
        do {
            // A negative waitMs makes poll wait without limit, and 0 only looks whether the helper
            // has already ended.
            ready = ::poll(&watched, 1, waitMs);
        } while (ready < 0 && errno == EINTR);
        ended = ready > 0;
        ::close(spawned.pidfd);
    }
    if (ended)
        return collect(spawned.pid);
    // The time ran out with the helper still running: it is not killed, and the outcome returned
    // has neither a start error nor an end.
    collectLater(spawned.pid);
    return outcome;
}

HelperOutcome StartHelperProgram(const QString &program,
                                 const QStringList &arguments,
                                 std::function<void(const HelperOutcome &)> onFailed,
                                 const QString &workingFolder,
                                 const QStringList &environment)
{
    const Spawned spawned = spawnHelper(program, arguments, workingFolder, environment);
    HelperOutcome outcome;
    if (spawned.error != 0) {
        outcome.startError = spawned.error;
        return outcome;
    }
    QCoreApplication *application = QCoreApplication::instance();
    // The notifier needs the application's event loop and is made as a child of the application,
    // so it is used only on that thread. Otherwise the helper is just collected, and onFailed is
    // not called.
    if (spawned.pidfd < 0 || !application || QThread::currentThread() != application->thread()) {
        if (spawned.pidfd >= 0)
            ::close(spawned.pidfd);
        collectLater(spawned.pid);
        return outcome;
    }
    auto *notifier = new QSocketNotifier(spawned.pidfd, QSocketNotifier::Read, application);
    const pid_t pid = spawned.pid;
    const int pidfd = spawned.pidfd;
    QObject::connect(notifier,
                     &QSocketNotifier::activated,
                     notifier,
                     [notifier, pid, pidfd, onFailed = std::move(onFailed)] {
                         // The pidfd stays readable once the process has ended, so the notifier is
                         // switched off first; deleteLater is used because this runs inside its
                         // own signal.
                         notifier->setEnabled(false);
                         notifier->deleteLater();
                         // The process has already ended, so this does not hold up the event loop.
                         const HelperOutcome ended = collect(pid);
                         ::close(pidfd);
                         if (ended.Failed() && onFailed)
                             onFailed(ended);
                     });
    return outcome;
}

} // namespace Platform
