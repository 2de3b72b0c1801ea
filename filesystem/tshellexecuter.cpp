#include "filesystem/tshellexecuter.h"

#include "filesystem/fileactions.h"
#include "filesystem/tzelvostorageoperation.h"
#include "platform/rawfiles.h"

#include <mutex>

namespace {

std::mutex &executerRunLock()
{
    static std::mutex lock;
    return lock;
}

TShellExecuter::TRunFunction &executerRun()
{
    static TShellExecuter::TRunFunction run;
    return run;
}

} // namespace

std::atomic<int> TShellExecuter::fLiveCount{0};

TShellExecuter::TShellExecuter(const QByteArray &fileName,
                               const QString &workingDir,
                               const QStringList &cmdLineArgument)
    : TMirelThread(QStringLiteral("ShellExecuter"))
    , fFileName(fileName)
    , fWorkingDir(workingDir)
    , fCmdLineArgument(cmdLineArgument)
{
    ++fLiveCount;
    SetFreeOnTerminate(true);
}

TShellExecuter::~TShellExecuter()
{
    --fLiveCount;
}

void TShellExecuter::SetRunFunction(TRunFunction run)
{
    std::lock_guard lock(executerRunLock());
    executerRun() = std::move(run);
}

int TShellExecuter::LiveCount()
{
    return fLiveCount.load();
}

void TShellExecuter::tell(const QString &reason)
{
    qWarning("Not opened: %s", qUtf8Printable(reason));
    // The user asked for the file and waits for it: the reason is shown, this thread waiting
    // for the answer (the main thread never waits for this one).
    Synchronize([&reason] {
        if (const auto &show = StorageDialogs().ShowMessage)
            show(reason, TMsgDlgType::mtError);
    });
}

void TShellExecuter::Execute()
{
    TRunFunction run;
    {
        std::lock_guard lock(executerRunLock());
        run = executerRun();
    }
    try {
        // The opener would show its own error for a missing file, long after the user acted.
        if (!Platform::EntryExists(fFileName)) {
            qWarning("Not opened, the file is gone: %s", fFileName.constData());
            return;
        }
        if (run) {
            if (!run(fFileName, fCmdLineArgument, fWorkingDir))
                qWarning("Not opened, no program started: %s", fFileName.constData());
            return;
        }
        const QString reason = ShellOpenPath(fFileName, fCmdLineArgument, fWorkingDir);
        if (!reason.isEmpty())
            tell(reason);
    } catch (...) {
        qWarning("Not opened: %s: %s",
                 fFileName.constData(),
                 qUtf8Printable(ExceptionText(std::current_exception())));
    }
}
