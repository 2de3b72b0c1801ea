#pragma once

#include "foundation/tmirelthread.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

// Opens one file as the desktop does (ShellRunPath: a program runs with the arguments, anything
// else goes to the opener) on a thread of its own, so that neither the look at the file, which
// waits as long as its volume does, nor the start of its program holds up the caller. It frees
// itself when it ends and reports nothing back: a file that is gone or did not open is logged.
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

    // Tests put a run here to see or hold up what the threads do; empty: ShellRunPath. Any thread.
    static void SetRunFunction(TRunFunction run);
    // Executers that exist now, held-up ones included.
    static int LiveCount();

protected:
    void Execute() override;
    // Nothing goes back to the main thread, which never waits for an open.
    void DoTerminate() override {}

private:
    ~TShellExecuter() override;

    const QByteArray fFileName;
    const QString fWorkingDir;
    const QStringList fCmdLineArgument;

    static std::atomic<int> fLiveCount;
};
