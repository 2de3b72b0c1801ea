/*
 * Starts a program on a new pseudo-terminal and answers questions about it from the terminal's
 * modes and from /proc. Start opens the terminal, prepares arguments and environment, forks, and
 * learns through a pipe whether the exec worked; only then are the master, the process id and the
 * exit descriptor stored. Because the child calls setsid, its process id is also its session and
 * process group number, and the foreground test and the session scan both compare against it. Reap
 * sets the ended flag, after which the queries that look at the program itself stop using the
 * process id.
 */
#include "platform/pseudoterminal.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <vector>

extern char **environ;

namespace Platform {

namespace {

// The session of a process from /proc/<pid>/stat; -1 when gone or a zombie.
pid_t livingSessionOf(const char *pidName)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%s/stat", pidName);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char buffer[512];
    const ssize_t got = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (got <= 0)
        return -1;
    // For "1234 (my (odd) app) S 1 1234 1234" the search finds the parenthesis after "app", and
    // the scan reads state S, parent 1, group 1234 and session 1234.
    buffer[got] = 0;
    // The name may hold blanks and parentheses: the fields start after the last ')'.
    const char *close = std::strrchr(buffer, ')');
    if (!close)
        return -1;
    char state = 0;
    int ppid = 0, pgrp = 0, session = 0;
    if (std::sscanf(close + 1, " %c %d %d %d", &state, &ppid, &pgrp, &session) != 4)
        return -1;
    if (state == 'Z' || state == 'X')
        return -1;
    return session;
}

} // namespace

// Device and inode together identify a folder whatever path leads to it. A path that is empty,
// unreachable or not a folder leaves Valid false, and such an identity equals nothing, not even
// another invalid one.
TFolderIdentity FolderIdentityOf(const QString &path)
{
    TFolderIdentity identity;
    struct stat info;
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0
        || !S_ISDIR(info.st_mode))
        return identity;
    identity.Device = info.st_dev;
    identity.Inode = info.st_ino;
    identity.Valid = true;
    return identity;
}

TPseudoTerminal::~TPseudoTerminal()
{
    if (fMaster >= 0)
        ::close(fMaster);
    if (fExitFd >= 0)
        ::close(fExitFd);
}

TPseudoTerminal::TStartError TPseudoTerminal::Start(const QString &program,
                                                    const QStringList &args,
                                                    const QString &folder,
                                                    const QStringList &extraEnvironment,
                                                    QString &errorText)
{
    QString path = program;
    // A name containing a slash is taken as a path and skips the PATH search; if it cannot be run,
    // the exec reports that later.
    if (!program.contains(u'/'))
        path = QStandardPaths::findExecutable(program);
    if (path.isEmpty()) {
        errorText = QString::fromLocal8Bit(std::strerror(ENOENT));
        return TStartError::NoProcess;
    }

    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        return TStartError::NoTerminal;
    ::fcntl(master, F_SETFD, FD_CLOEXEC);

    // Everything the child needs is made before the fork: after it only async-signal-safe calls.
    std::vector<QByteArray> argStore;
    argStore.push_back(QFile::encodeName(path));
    for (const QString &arg : args)
        argStore.push_back(arg.toLocal8Bit());
    // These pointers lead into argStore, which must stay alive and unchanged until the child has
    // called execve. envp depends on envStore in the same way.
    std::vector<char *> argv;
    for (QByteArray &arg : argStore)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    std::vector<QByteArray> envStore;
    for (const QString &entry : extraEnvironment)
        envStore.push_back(entry.toLocal8Bit());
    for (char **entry = environ; entry && *entry; ++entry) {
        const QByteArray text(*entry);
        const qsizetype equals = text.indexOf('=');
        // The "=" stays part of the compared name: an inherited "LANG=C" is looked for as "LANG=",
        // so an extra "LANGUAGE=de" does not replace it.
        const QByteArray name = text.left(equals + 1);
        bool replaced = false;
        // envStore starts with the extra entries, so they win over inherited ones; it also grows
        // with each entry kept, so a name inherited twice is passed on once.
        for (const QByteArray &extra : std::as_const(envStore))
            replaced = replaced || extra.startsWith(name);
        if (!replaced)
            envStore.push_back(text);
    }
    std::vector<char *> envp;
    for (QByteArray &entry : envStore)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    const QByteArray folderBytes = QFile::encodeName(folder);

    // Close-on-exec on both ends is what makes a successful exec visible: it closes the child's
    // write end without a byte written.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        ::close(master);
        ::close(slave);
        return TStartError::NoTerminal;
    }

    // In the child, setsid must come before TIOCSCTTY, since only a session leader without a
    // controlling terminal can acquire one.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        ::ioctl(slave, TIOCSCTTY, 0);
        ::dup2(slave, 0);
        ::dup2(slave, 1);
        ::dup2(slave, 2);
        // Had openpty returned one of the descriptors 0 to 2, closing it here would take away a
        // standard stream just set up.
        if (slave > 2)
            ::close(slave);
        ::close(master);
        // The signal mask and ignored signals survive an exec. Without this reset the program
        // would inherit this process's choices and might, for instance, not react to an interrupt.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGCHLD})
            ::signal(sig, SIG_DFL);
        // A failed chdir is not reported: the program then starts in this process's current
        // folder.
        if (!folderBytes.isEmpty())
            (void)::chdir(folderBytes.constData());
        ::execve(argv[0], argv.data(), envp.data());
        // errno is saved at once, before the write can change it. _exit then ends the child
        // without running the exit handlers copied from the parent.
        const int error = errno;
        (void)::write(report[1], &error, sizeof error);
        ::_exit(127);
    }
    // Saved before the close calls, which may overwrite errno. The parent must close its copy of
    // the write end before reading, or the read would never see the end of the pipe.
    const int forkError = errno;
    ::close(slave);
    ::close(report[1]);
    if (pid < 0) {
        ::close(report[0]);
        ::close(master);
        errorText = QString::fromLocal8Bit(std::strerror(forkError));
        return TStartError::NoProcess;
    }
    // The report pipe closes on a successful exec; otherwise it carries the reason.
    int childError = 0;
    ssize_t got;
    do
        got = ::read(report[0], &childError, sizeof childError);
    while (got < 0 && errno == EINTR);
    ::close(report[0]);
    // A full int arrived, so the exec failed: the child is collected here to leave no zombie, and
    // the object keeps its unstarted state.
    if (got == sizeof childError) {
        ::waitpid(pid, nullptr, 0);
        ::close(master);
        errorText = QString::fromLocal8Bit(std::strerror(childError));
        return TStartError::NoProcess;
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    fMaster = master;
    fPid = pid;
    // The raw system call returns -1 where the kernel does not offer it, which matches the "no
    // descriptor" value of fExitFd.
    fExitFd = int(::syscall(SYS_pidfd_open, pid, 0));
    return TStartError::None;
}

// Has no effect before a successful Start. When the size changes, the kernel tells the foreground
// group with SIGWINCH.
void TPseudoTerminal::SetWindowSize(int columns, int rows)
{
    if (fMaster < 0)
        return;
    struct winsize size = {};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    ::ioctl(fMaster, TIOCSWINSZ, &size);
}

bool TPseudoTerminal::ProgramInForeground() const
{
    // A shell with job control gives the terminal to each foreground command's own group, so the
    // numbers differ while one runs and match again at the prompt.
    return fMaster >= 0 && !fEnded && ::tcgetpgrp(fMaster) == fPid;
}

bool TPseudoTerminal::WaitingForInput() const
{
    if (fPid <= 0 || fEnded)
        return false;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/syscall", int(fPid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return true;
    char buffer[128];
    const ssize_t got = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (got <= 0)
        return true;
    buffer[got] = 0;
    // "running" while on a processor; otherwise the number of the call it sleeps in.
    char *end = nullptr;
    const long call = std::strtol(buffer, &end, 10);
    // No digits were read, as for "running": the program is busy, not waiting.
    if (end == buffer)
        return false;
    // Besides a plain read, programs wait for keys in the select and poll families. Some
    // architectures lack the older two calls, hence the conditions. The check sees the call but
    // not its descriptor, so a wait on something else counts as well.
    for (long waiting : {long(SYS_read),
                         long(SYS_pselect6),
                         long(SYS_ppoll)
#ifdef SYS_poll
                             ,
                         long(SYS_poll)
#endif
#ifdef SYS_select
                             ,
                         long(SYS_select)
#endif
         })
        if (call == waiting)
            return true;
    return false;
}

bool TPseudoTerminal::SecretInput() const
{
    struct termios modes;
    if (fMaster < 0 || ::tcgetattr(fMaster, &modes) != 0)
        return false;
    // A line editor turns echo off as well, but reads keys one by one and echoes them itself.
    return !(modes.c_lflag & ECHO) && (modes.c_lflag & ICANON);
}

char TPseudoTerminal::InterruptCharacter() const
{
    struct termios modes;
    // Falls back to Ctrl+C (code 3) when the modes cannot be read or the terminal has its
    // interrupt character disabled.
    if (fMaster < 0 || ::tcgetattr(fMaster, &modes) != 0 || modes.c_cc[VINTR] == _POSIX_VDISABLE)
        return '\003';
    return char(modes.c_cc[VINTR]);
}

QString TPseudoTerminal::CurrentFolder() const
{
    if (fPid <= 0 || fEnded)
        return {};
    const QString link = QStringLiteral("/proc/%1/cwd").arg(fPid);
    char target[4096];
    const ssize_t got = ::readlink(QFile::encodeName(link).constData(), target, sizeof target);
    // A result that fills the buffer may have been cut short, so it counts as unreadable.
    if (got <= 0 || got == ssize_t(sizeof target))
        return {};
    return QFile::decodeName(QByteArray(target, int(got)));
}

// Goes through the /proc link to the folder itself rather than through its path as text, so it
// still holds after the folder was renamed.
TFolderIdentity TPseudoTerminal::CurrentFolderIdentity() const
{
    if (fPid <= 0 || fEnded)
        return {};
    return FolderIdentityOf(QStringLiteral("/proc/%1/cwd").arg(fPid));
}

// The ended flag is deliberately not checked: background jobs can outlive the program and keep its
// session number.
QList<pid_t> TPseudoTerminal::SessionProcesses() const
{
    QList<pid_t> found;
    if (fPid <= 0)
        return found;
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return found;
    while (const dirent *entry = ::readdir(proc)) {
        // Process folders have numeric names with no leading zero; everything else in /proc is
        // skipped.
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9')
            continue;
        if (livingSessionOf(entry->d_name) == fPid)
            found.append(pid_t(std::atoi(entry->d_name)));
    }
    ::closedir(proc);
    return found;
}

void TPseudoTerminal::SignalSession(int signal) const
{
    for (pid_t pid : SessionProcesses()) {
        ::kill(pid, signal);
        // A stopped job would not see the hang-up before it runs again.
        if (signal == SIGHUP)
            ::kill(pid, SIGCONT);
    }
}

// waitpid gives 0 while the program runs, which leaves the flag alone. ECHILD means that its exit
// was already collected elsewhere, so it counts as ended too. Once set, the flag stays set and
// waitpid is not called again, as the number may by then belong to another process.
bool TPseudoTerminal::Reap()
{
    if (fEnded || fPid <= 0)
        return fEnded;
    int status = 0;
    const pid_t done = ::waitpid(fPid, &status, WNOHANG);
    if (done == fPid || (done < 0 && errno == ECHILD))
        fEnded = true;
    return fEnded;
}

} // namespace Platform
