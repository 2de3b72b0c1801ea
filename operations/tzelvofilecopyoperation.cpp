#include "operations/tzelvofilecopyoperation.h"

#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolder.h"
#include "foundation/languages.h"
#include "operations/tzelvobaseprocess.h"
#include "platform/rawfiles.h"

#include <QElapsedTimer>

TZelvoFileCopyOperation::TZelvoFileCopyOperation(TZelvoBaseProcess *process)
    : TZelvoFileOperation(process)
{}

TZelvoOperationCanHandleResult
TZelvoFileCopyOperation::CanHandleFileSystem(TZelvoFolder *sourceFolder,
                                             TZelvoFolder *destinationFolder)
{
    if (!sourceFolder || sourceFolder->Count() == 0 || !destinationFolder)
        return chrNo;
    if (!destinationFolder->IsFileSystem())
        return chrNo;
    if (sourceFolder->IsFileSystem())
        return chrFast;
    for (int i = 0; i < sourceFolder->Count(); ++i)
        if (!sourceFolder->GetFiles(i)->IsFileSystem())
            return chrNo;
    return chrFast;
}

TZelvoOperationOptions TZelvoFileCopyOperation::FileOperationOptions()
{
    return {ooIncludeSubfolders,
            ooUseFilters,
            ooCRCCheck,
            ooClearAttributes,
            ooOnlyNewerFiles,
            ooAllowUndo,
            ooLinked,
            ooNonStop};
}

TZelvoOperationCanHandleResult
TZelvoFileCopyOperation::CanHandle(TZelvoOperationType operation,
                                   bool quick,
                                   TZelvoFolder *sourceFolder,
                                   TZelvoFolder *destinationFolder,
                                   const QString &destinationText) const
{
    Q_UNUSED(quick);
    Q_UNUSED(destinationText);
    return operation == otCopy ? CanHandleFileSystem(sourceFolder, destinationFolder) : chrNo;
}

TZelvoOperationOptions TZelvoFileCopyOperation::GetAvailableOperationOptions() const
{
    return FileOperationOptions();
}

TZelvoOperationExOptions TZelvoFileCopyOperation::GetOperationExOptions() const
{
    return {ooDestinationSpecification};
}

TZelvoOperationResult TZelvoFileCopyOperation::Prepare()
{
    ShowCheckingProgress();
    if (DoExpandFiles())
        ExpandFiles(nullptr, true);
    else
        UpdateFileTotals(nullptr);
    if (fProcess && fProcess->GetAborted())
        return orAborted;
    return CheckAndQueryDestinations(true);
}

TZelvoOperationResult TZelvoFileCopyOperation::Execute()
{
    QElapsedTimer timer;
    timer.start();
    const int itemCount = fSourceFolder->Count();
    const bool small = itemCount < kReportEachFileBelow;
    TZelvoOperationResult result = orSuccess;
    for (int i = 0; i < fSourceFolder->Count(); ++i) {
        if (fProcess && fProcess->GetAborted()) {
            result = orAborted;
            break;
        }
        TZelvoFile *item = fSourceFolder->GetFiles(i);
        const QByteArray destPath = DestinationPathOf(*fSourceFolder, i);
        UpdateProgressItem(item->GetName(),
                           item->ZelvoFolder(),
                           TZelvoFile::FolderPartOf(Platform::PathText(destPath)));
        TZelvoOperationResult itemResult = orError;
        if (IsLinkItem(item) || item->GetFileType() == ftFile) {
            itemResult = CopyFileItem(fSourceFolder, item, destPath, fOperationOptions, small);
        } else if (item->GetFileType() == ftFolder) {
            const int error = CopyFolderItem(item, destPath, false);
            itemResult = error == 0 ? orSuccess : orError;
            if (error && fProcess)
                fProcess->SafeLog(Platform::PathText(destPath) + QStringLiteral(": ")
                                  + Platform::ErrorText(error));
        }
        if (itemResult == orError)
            result = orError;
        else if (itemResult == orFatal || itemResult == orAborted) {
            result = itemResult;
            break;
        }
    }
    FinishFolders();
    if (fProcess)
        fProcess->SafeLog(
            QStringLiteral("Total operation time [ms]: %1").arg(qint64(timer.elapsed())));
    if (!small && fSourceFolder->Folder())
        GlobalContainers()->UpdateEx(fSourceFolder->Folder()->Clone().release(), utRefresh, true);
    return result;
}
