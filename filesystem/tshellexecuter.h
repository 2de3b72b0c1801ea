#pragma once

#include "foundation/tmirelthread.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

// Opens one file as the desktop does (ShellOpenPath: a program runs with the arguments, a trusted
// launcher starts its program, anything else goes to the opener) on a thread of its own, so that
// neither the look at the file, which waits as long as its volume does, nor the start of its
// program nor the opener's answer holds up the caller. It frees itself when it ends. A file that
// did not open is shown to the user with the reason (the storage dialogs' message, on the main
// thread); a file that was gone before anything was tried is only logged.
class TShellExecuter final : public TMirelThread
{
public:
    // How a file is run: path, arguments, working folder; true when a process started.
    using TRunFunction = std::function<bool(
        const QByteArray &path, const QStringList &arguments, const QString &workingFolder)>;

    // Made not started, freeing itself when it ends.
    TShellExecuter(const QByteArray &fileName,
                   const QString &workingDir,
                   const QStringList &cmdLineArgument);

    // Tests put a run here to see or hold up what the threads do (false: nothing started, which
    // is logged); empty: ShellOpenPath. Any thread.
    static void SetRunFunction(TRunFunction run);
    // Executers that exist now, held-up ones included.
    static int LiveCount();

protected:
    void Execute() override;
    // Nothing goes back to the main thread, which never waits for an open.
    void DoTerminate() override {}

private:
    ~TShellExecuter() override;
    void tell(const QString &reason);

    const QByteArray fFileName;
    const QString fWorkingDir;
    const QStringList fCmdLineArgument;

    static std::atomic<int> fLiveCount;
};
