/*
 * Turns the source collection into a text with one line per listed item and delivers it to the
 * clipboard or to a file in the destination folder. The four choices arrive through SetChoices,
 * which ReadOptionsFrame calls with what the frame hook read. Prepare comes first and expands or
 * totals the source; ListText then only reads that collection, so Execute lists what Prepare left
 * there. Execute builds the whole text in memory before it picks the way out, and settles a
 * conflict with an existing target before it writes.
 */
#include "specialops/tzelvofilelistoperation.h"

#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolder.h"
#include "foundation/languages.h"
#include "foundation/settingsfiles.h"
#include "foundation/tmainthreadcallqueue.h"
#include "foundation/ttreefilernode.h"
#include "operations/toperationgeneric.h"
#include "operations/tzelvobaseprocess.h"
#include "operations/tzelvooperationconfig.h"
#include "platform/entrypaths.h"
#include "platform/rawfiles.h"
#include "specialops/specialopsframehooks.h"

namespace filelistoperation {

constexpr int kTextListPreparing = 40258;
constexpr int kTextListAction = 41332;
constexpr int kTextListVerb = 41334;
constexpr int kTextListCreateFailed = 40381;

// Keys of the stored choices, shared by GetOptionsFrame and ReadOptionsFrame. Changing one makes
// choices saved earlier fall back to the defaults.
const QString kFullPath = QStringLiteral("FullPath");
const QString kWriteFolders = QStringLiteral("WriteFolders");
const QString kWriteDetails = QStringLiteral("WriteDetails");
const QString kCopyToClipboard = QStringLiteral("CopyToClipboard");

} // namespace filelistoperation

TZelvoFileListOperation::TZelvoFileListOperation(TZelvoBaseProcess *process)
    : TZelvoItemOperation(process)
{}

TZelvoOperationCanHandleResult TZelvoFileListOperation::CanHandle(TZelvoOperationType operation,
                                                                  bool,
                                                                  TZelvoFolder *sourceFolder,
                                                                  TZelvoFolder *destinationFolder,
                                                                  const QString &) const
{
    // The destination must be a file system folder even if the list will go to the clipboard,
    // because that choice is not looked at here. The source may be of another kind; ListText has a
    // branch for such items.
    if (operation != otFileList || !sourceFolder || sourceFolder->Count() == 0 || !destinationFolder
        || !destinationFolder->IsFileSystem())
        return chrNo;
    return chrFast;
}

TZelvoOperationOptions TZelvoFileListOperation::GetAvailableOperationOptions() const
{
    return {ooIncludeSubfolders, ooUseFilters};
}

TZelvoOperationExOptions TZelvoFileListOperation::GetOperationExOptions() const
{
    return {ooDestinationSpecification, ooSupportsUndo};
}

TZelvoOperationOptions TZelvoFileListOperation::GetDefaultOperationOptions() const
{
    return {ooIncludeSubfolders};
}

QString TZelvoFileListOperation::GetDefaultSpecification() const
{
    // Execute appends the specification to the folder path as it finds it, so the placeholder has
    // to be replaced before then.
    return QStringLiteral("<StorageName>.txt");
}

QObject *TZelvoFileListOperation::GetOptionsFrame(const TZelvoOperationDialogConfig &config,
                                                  TTreeFilerNode *configuration) const
{
    using namespace filelistoperation;
    const TSpecialOpsFrameHooks &hooks = SpecialOpsFrameHooks();
    if (!hooks.MakeFileListFrame)
        return nullptr;
    TFileListFrameValues values;
    // Without a configuration the frame starts with the initial values of TFileListFrameValues
    // instead of the defaults given here.
    if (configuration) {
        values.FullPath = configuration->ReadBool(kFullPath, true);
        values.WriteFolders = configuration->ReadBool(kWriteFolders, false);
        values.CopyToClipboard = configuration->ReadBool(kCopyToClipboard, false);
        values.WriteDetails = configuration->ReadBool(kWriteDetails, false);
    }
    return hooks.MakeFileListFrame(values, config.DialogNotifyEvent);
}

void TZelvoFileListOperation::ReadOptionsFrame(QObject *frame, TTreeFilerNode *configuration)
{
    using namespace filelistoperation;
    TZelvoItemOperation::ReadOptionsFrame(frame, configuration);
    TFileListFrameValues values;
    const TSpecialOpsFrameHooks &hooks = SpecialOpsFrameHooks();
    // When the frame cannot be read, the choices already set stay in force and none of the four
    // keys is written.
    if (!frame || !hooks.ReadFileListFrame || !hooks.ReadFileListFrame(frame, values))
        return;
    // The choices take effect even when there is no configuration to store them in.
    SetChoices(values.FullPath, values.WriteFolders, values.WriteDetails, values.CopyToClipboard);
    if (!configuration)
        return;
    configuration->WriteBool(kFullPath, values.FullPath);
    configuration->WriteBool(kWriteFolders, values.WriteFolders);
    configuration->WriteBool(kWriteDetails, values.WriteDetails);
    configuration->WriteBool(kCopyToClipboard, values.CopyToClipboard);
}

void TZelvoFileListOperation::SetChoices(bool fullPath,
                                         bool writeFolders,
                                         bool writeDetails,
                                         bool copyToClipboard)
{
    fFullPath = fullPath;
    fWriteFolders = writeFolders;
    fWriteDetails = writeDetails;
    fCopyToClipboard = copyToClipboard;
}

TZelvoOperationResult TZelvoFileListOperation::Prepare()
{
    using namespace filelistoperation;
    // A clipboard list has no target file, so the operation's information is made anew with
    // "Clipboard" as its destination text.
    if (fCopyToClipboard) {
        TZelvoOperationConfig config;
        config.Operation = fOperationType;
        config.SourceFolder = fSourceFolder;
        config.DestinationText = QStringLiteral("Clipboard");
        SetInformation(OperationClass().GetOperationInfo(config, ioAutomatic));
    }
    if (fProcess) {
        const QString verb = GetLangText(kTextListPreparing);
        fProcess->SafeUpdateProgressItem(verb + QStringLiteral("..."), verb, {}, {}, {});
    }
    if (fDoExpandFiles)
        return ExpandFiles(nullptr, true);
    UpdateFileTotals(nullptr);
    return orSuccess;
}

QByteArray TZelvoFileListOperation::ListText() const
{
    // A missing or empty source gives an empty text, which Execute still delivers like any other.
    QByteArray text;
    if (!fSourceFolder)
        return text;
    for (int i = 0; i < fSourceFolder->Count(); ++i) {
        const TZelvoFile *item = fSourceFolder->GetFiles(i);
        // Leaves out only the folder's own line; its expanded contents are items of their own and
        // are still listed.
        if (item->GetFileType() == ftFolder && !fWriteFolders)
            continue;
        // A disk path keeps its bytes, so that the line names the file even when it is not
        // UTF-8; relative paths are the collection's own.
        QByteArray line;
        if (fFullPath)
            line = item->IsFileSystem() ? DiskPathBytes(*item) : item->ZelvoPath().toUtf8();
        else
            line = item->IsFileSystem()
                       ? TOperationGeneric::RelativeSourcePathBytes(*fSourceFolder, i)
                       : fSourceFolder->GetRelativePath(i).toUtf8();
        // With details a line reads "name (size - date)", and the name part stays in its original
        // bytes.
        if (fWriteDetails)
            line += " (" + item->SizeStr().toUtf8() + " - " + item->DateStr().toUtf8() + ')';
        text += line;
        // The last line ends with LF too: the lines "a" and "b" give four bytes, a, LF, b, LF.
        text += '\n';
    }
    return text;
}

TZelvoOperationResult TZelvoFileListOperation::Execute()
{
    using namespace filelistoperation;
    if (!fSourceFolder)
        return orFatal;
    const QString sourceText
        = fSourceFolder->Folder() ? fSourceFolder->Folder()->ZelvoPath() : QString();
    if (fProcess)
        fProcess->SafeUpdateProgressItem(GetLangText(kTextListAction),
                                         GetLangText(kTextListVerb),
                                         QString(),
                                         sourceText,
                                         fDestinationSpecification);
    const QByteArray text = ListText();
    if (fCopyToClipboard) {
        const auto &setText = SpecialOpsFrameHooks().SetClipboardText;
        if (!setText)
            return orFatal;
        // The clipboard takes text, not bytes, so a path that is not valid UTF-8 shows replacement
        // characters here while the file would keep its bytes.
        const QString shown = QString::fromUtf8(text);
        // The lambda borrows both locals, so it has to run before this method returns; a call that
        // outlived it would need copies.
        MainThreadCalls().Run([&setText, &shown] { setText(shown); });
        return orSuccess;
    }
    // Tested only after the clipboard branch, which needs no destination folder.
    if (!fDestinationFolder || !fDestinationFolder->Folder() || !fDestinationFolder->IsFileSystem())
        return orFatal;
    // Joined as bytes, so a destination folder whose path is not UTF-8 is still found.
    QByteArray target = Platform::JoinPathBytes(DiskPathBytes(*fDestinationFolder->Folder()),
                                                fDestinationSpecification.toUtf8());
    if (const std::unique_ptr<TZelvoDiskFile> existing
        = TOperationGeneric::LookUpDestination(target)) {
        TZelvoOperationResult result = orSuccess;
        bool mustRename = false;
        // The list has no single source file to compare, so the existing file stands on both sides
        // of the check. The operation gives up only when the check refuses and DecideByMark
        // refuses as well.
        if (!CheckDestination(fSourceFolder,
                              fDestinationFolder,
                              existing.get(),
                              existing.get(),
                              result,
                              mustRename)
            && !TOperationGeneric::DecideByMark(
                existing.get(), result, fOperationOptions.contains(ooNonStop), mustRename))
            return result;
        // From here on target is the name really used, in the error text and in the notice to the
        // containers too. Without a rename it remains the path of the existing file.
        if (mustRename)
            target = Platform::NextFreeNameBytes(target);
    }
    QString error;
    if (!SaveUserPathFrom(target, text.size(), SaveSourceOf(text), error))
        return ReportError(
            FormatLangArg(GetLangText(kTextListCreateFailed), Platform::PathText(target)) + u'\n'
                + error,
            QStringLiteral("FILELIST_ERROR"));
    // Comes after the save so that listeners find a finished file; release hands the new item over
    // to the call.
    GlobalContainers()->UpdateEx(DiskFileFromRawPath(target).release(), utAdded, true);
    return orSuccess;
}
