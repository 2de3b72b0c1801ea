#include "filesystem/tzelvoshelldroptarget.h"

#include "filesystem/fileactions.h"
#include "filesystem/operationstarter.h"
#include "filesystem/tzelvodataobject.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolder.h"
#include "filesystem/tzelvofolders.h"

#include <QFile>
#include <QFileInfo>

TZelvoShellDropTarget::TZelvoShellDropTarget(std::unique_ptr<TZelvoFile> item)
    : fItem(std::move(item))
{}

TZelvoShellDropTarget::~TZelvoShellDropTarget() = default;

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
    const QByteArray path = ShellPathOf(*fItem);
    if (IsExecutableProgram(path)) {
        const QString workingFolder = TZelvoFile::FolderPartOf(QFile::decodeName(path));
        if (ShellRunPath(path, ShellParameters(files.get()), workingFolder))
            dwEffect = ZelvoDropEffectCopy;
        return 0;
    }
    TZelvoFolder *destination = GlobalFolders().CreateFolder(fItem.get(), false, false);
    if (!destination)
        return 0;
    const int effect = effectFor(grfKeyState);
    const TZelvoOperationType operationType = effect == ZelvoDropEffectLink   ? otLink
                                              : effect == ZelvoDropEffectMove ? otMove
                                                                              : otCopy;
    const QString text = files->Folder() ? files->Folder()->GetFileSystemPath() : QString();
    if (StartOperations(operationType, files.get(), destination, text, nullptr, false, true)
        == sorOK)
        dwEffect = effect;
    return 0;
}
