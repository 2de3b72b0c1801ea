#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <sys/types.h>

// A program run in a pseudo-terminal of its own: a new session whose controlling terminal is the
// pty, standard input, output and error on it. The owner reads and writes the master side; the
// state queries look at the terminal and /proc, never at the program's output. Ending is the
// owner's: nothing is signalled when the object goes, only the master is closed (which hangs the
// terminal up). One thread uses an object at a time.
namespace Platform {

struct TFolderIdentity
{
    dev_t Device = 0;
    ino_t Inode = 0;
    bool Valid = false;
    bool operator==(const TFolderIdentity &other) const
    {
        return Valid && other.Valid && Device == other.Device && Inode == other.Inode;
    }
};

// The folder that path names, symbolic links followed; invalid when it cannot be reached.
TFolderIdentity FolderIdentityOf(const QString &path);

class TPseudoTerminal
{
public:
    TPseudoTerminal() = default;
    ~TPseudoTerminal();
    TPseudoTerminal(const TPseudoTerminal &) = delete;
    TPseudoTerminal &operator=(const TPseudoTerminal &) = delete;

    enum class TStartError { None, NoTerminal, NoProcess };
    // Starts program (a path, or a name looked up in PATH) with args in folder, the environment
    // of this process with extraEnvironment ("NAME=value") laid over it. The master is
    // non-blocking and closed on exec. On NoProcess errorText holds the system's reason.
    TStartError Start(const QString &program,
                      const QStringList &args,
                      const QString &folder,
                      const QStringList &extraEnvironment,
                      QString &errorText);

    int MasterFd() const { return fMaster; }
    pid_t Pid() const { return fPid; }
    // A descriptor that becomes readable when the program has ended (-1 on kernels without it).
    int ExitFd() const { return fExitFd; }

    void SetWindowSize(int columns, int rows);
    // The program is the terminal's foreground group: no command of it is running.
    bool ProgramInForeground() const;
    // The program is blocked waiting for input (a shell at its prompt), as far as /proc tells;
    // true when it cannot be told.
    bool WaitingForInput() const;
    // Whoever reads the terminal reads lines without echo (a password prompt).
    bool SecretInput() const;
    // The character whose typing interrupts the foreground group.
    char InterruptCharacter() const;
    // The program's current folder; empty when it cannot be read.
    QString CurrentFolder() const;
    TFolderIdentity CurrentFolderIdentity() const;

    // The living (not zombie) processes of the program's session.
    QList<pid_t> SessionProcesses() const;
    // Sends signal to every living process of the session.
    void SignalSession(int signal) const;
    // Collects the program's exit without waiting; true once it has ended.
    bool Reap();
    bool Ended() const { return fEnded; }

private:
    int fMaster = -1;
    int fExitFd = -1;
    pid_t fPid = -1;
    bool fEnded = false;
};

} // namespace Platform
