#include "filesystem/tzelvoshelldroptarget.h"

#include "filesystem/fileactions.h"
#include "filesystem/operationstarter.h"
#include "filesystem/tzelvodataobject.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolder.h"
#include "filesystem/tzelvofolders.h"
#include "foundation/tmirelthread.h"

#include <QFile>
#include <QFileInfo>

#include <atomic>

namespace shelldroptarget {

std::atomic<int> gPendingStarts{0};

// Starts a program with the files dropped on it, on a thread of its own: the look at the
// program's head waits as long as its volume does (a dead network mount never answers), and the
// start of the program may take its time too. Frees itself when it ends and tells nobody: a file
// that is no program (any more) is logged.
class TProgramDropStarter final : public TMirelThread
{
public:
    TProgramDropStarter(const QByteArray &path,
                        const QStringList &arguments,
                        const QString &workingFolder)
        : TMirelThread(QStringLiteral("ProgramDrop"))
        , fPath(path)
        , fArguments(arguments)
        , fWorkingFolder(workingFolder)
    {
        ++gPendingStarts;
        SetFreeOnTerminate(true);
    }

protected:
    void Execute() override
    {
        try {
            if (!IsExecutableProgram(fPath))
                qWarning("Not started, no program: %s", fPath.constData());
            else if (!ShellRunPath(fPath, fArguments, fWorkingFolder))
                qWarning("Not started: %s", fPath.constData());
        } catch (...) {
            qWarning("Not started: %s: %s",
                     fPath.constData(),
                     qUtf8Printable(ExceptionText(std::current_exception())));
        }
    }
    // Nothing goes back to the main thread, which never waits for a start.
    void DoTerminate() override {}

private:
    ~TProgramDropStarter() override { --gPendingStarts; }

    const QByteArray fPath;
    const QStringList fArguments;
    const QString fWorkingFolder;
};

} // namespace shelldroptarget

TZelvoShellDropTarget::TZelvoShellDropTarget(std::unique_ptr<TZelvoFile> item)
    : fItem(std::move(item))
{}

TZelvoShellDropTarget::~TZelvoShellDropTarget() = default;

int TZelvoShellDropTarget::PendingProgramStarts()
{
    return shelldroptarget::gPendingStarts.load();
}

int TZelvoShellDropTarget::effectFor(int grfKeyState) const
{
    return fItem ? fItem->DragEffect(grfKeyState) : ZelvoDropEffectNone;
}

int TZelvoShellDropTarget::DragEnter(const QMimeData *,
                                     int grfKeyState,
                                     const QPoint &,
                                     int &dwEffect)
{
    dwEffect = effectFor(grfKeyState);
    return 0;
}

int TZelvoShellDropTarget::DragOver(int grfKeyState, const QPoint &, int &dwEffect)
{
    dwEffect = effectFor(grfKeyState);
    return 0;
}

int TZelvoShellDropTarget::DragLeave()
{
    return 0;
}

int TZelvoShellDropTarget::Drop(const QMimeData *dataObj,
                                int grfKeyState,
                                const QPoint &,
                                int &dwEffect)
{
    dwEffect = ZelvoDropEffectNone;
    if (!fItem)
        return 0;
    const TZelvoFolderPtr files(FilesFromDataObject(dataObj));
    if (!files || files->Count() == 0)
        return 0;
    // What the item knows of itself decides, without a look at the disk: a folder takes the
    // files, anything else is a program to start with them.
    if (!fItem->IsFolder()) {
        const QByteArray path = ShellPathOf(*fItem);
        if (path.isEmpty())
            return 0;
        auto *starter = new shelldroptarget::TProgramDropStarter(
            path, ShellParameters(files.get()), TZelvoFile::FolderPartOf(QFile::decodeName(path)));
        try {
            starter->Start();
        } catch (const std::exception &e) {
            qWarning("Not started, no thread: %s: %s", path.constData(), e.what());
            starter->Release();
            return 0;
        }
        dwEffect = ZelvoDropEffectCopy;
        return 0;
    }
    TZelvoFolderPtr destination(GlobalFolders().CreateFolder(fItem.get(), false, false));
    if (!destination)
        return 0;
    const int effect = effectFor(grfKeyState);
    const TZelvoOperationType operationType = effect == ZelvoDropEffectLink   ? otLink
                                              : effect == ZelvoDropEffectMove ? otMove
                                                                              : otCopy;
    TOperationRequest request(operationType, files->Clone(false), std::move(destination));
    request.sourceFolderText = files->Folder() ? files->Folder()->GetFileSystemPath() : QString();
    if (StartOperations(std::move(request)) == sorOK)
        dwEffect = effect;
    return 0;
}
