/*
 * Changes the permissions of items on an FTP site by turning the listing's mode text and the
 * user's input into one numeric code that can be compared. CanHandle claims otAttributes when the
 * source folder belongs to such a site; the frame starts with the code of a single selected item,
 * and ReadOptionsFrame takes back the chosen code and the folder switch. Prepare expands or totals
 * the selection, then Execute sends the code to the items whose mode differs. The frame is reached
 * through SpecialOpsFrameHooks, so nothing here depends on a concrete user interface class.
 */
#include "specialops/tzelvochmodoperation.h"

#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolder.h"
#include "filesystem/tzelvostorage.h"
#include "filesystem/tzelvostoragefolder.h"
#include "foundation/languages.h"
#include "operations/tzelvobaseprocess.h"
#include "operations/tzelvooperationconfig.h"
#include "operations/tzelvooperationhandler.h"
#include "specialops/specialopsframehooks.h"
#include "specialops/tzelvofilelistoperation.h"

namespace chmodoperation {

constexpr int kTextChmodPreparing = 40258;
constexpr int kTextNotChanged = 42636;
// The FTP site's storage class, named as the archives library registers it.
constexpr char kFtpSiteClass[] = "TZelvoFTPSite";

// Compares the storage's class name as text instead of casting to a site class, so no archives
// header is needed here. A null folder fails the cast and gives false, as does a storage that
// cannot be locked.
bool isFtpFolder(TZelvoFolder *folder)
{
    auto *storageFolder = dynamic_cast<TZelvoStorageFolder *>(folder);
    TZelvoStorage *storage = nullptr;
    if (!storageFolder || !storageFolder->GetAndLockStorage(storage))
        return false;
    const TZelvoStorageLock hold(storage);
    return storage->StorageClass().ClassName() == QLatin1String(kFtpSiteClass);
}

} // namespace chmodoperation

TZelvoCHMODOperation::TZelvoCHMODOperation(TZelvoBaseProcess *process)
    : TZelvoItemOperation(process)
{}

int TZelvoCHMODOperation::ModeTextToCode(const QString &modeText)
{
    // Ten characters are the least a mode needs: the type and nine permission places. What follows
    // the tenth is not looked at.
    if (modeText.size() < 10)
        return -1;
    // Per place: the letters it knows and what each adds.
    struct TPlace
    {
        const char *letters;
        int values[3];
    };
    // The values are octal digits written in decimal, so plain addition builds the code. In the
    // execute places the letters stand for execute alone, execute with the special bit, and the
    // special bit alone: "-rwsr-xr-x" adds 400+200+4100, 40+10 and 4+1, which is 4755; with "S"
    // instead of "s" it is 4655.
    static constexpr TPlace kPlaces[9] = {{"r", {400}},
                                          {"w", {200}},
                                          {"xsS", {100, 4100, 4000}},
                                          {"r", {40}},
                                          {"w", {20}},
                                          {"xsS", {10, 2010, 2000}},
                                          {"r", {4}},
                                          {"w", {2}},
                                          {"xtT", {1, 1001, 1000}}};
    // A listing may give other facts in that place (MLSD's "perm=radfw"): no code then.
    if (!QStringLiteral("-dlcbps").contains(modeText.at(0)))
        return -1;
    int code = 0;
    for (int i = 0; i < 9; ++i) {
        const QChar c = modeText.at(i + 1);
        // A dash adds nothing but counts as known. A letter that fits another place, such as "w"
        // where "r" belongs, still rejects the whole text.
        bool known = c == u'-';
        for (int k = 0; kPlaces[i].letters[k]; ++k) {
            if (c == QLatin1Char(kPlaces[i].letters[k])) {
                code += kPlaces[i].values[k];
                known = true;
            }
        }
        if (!known)
            return -1;
    }
    return code;
}

TZelvoOperationCanHandleResult TZelvoCHMODOperation::CanHandle(TZelvoOperationType operation,
                                                               bool,
                                                               TZelvoFolder *sourceFolder,
                                                               TZelvoFolder *,
                                                               const QString &) const
{
    // The null test must precede the calls on the folder; the site test stands last because it has
    // to lock the storage.
    if (operation != otAttributes || !sourceFolder || sourceFolder->Count() == 0
        || !sourceFolder->OperationCapabilities(nullptr).contains(ocCanSetSpecAttributes)
        || !chmodoperation::isFtpFolder(sourceFolder))
        return chrNo;
    return sourceFolder->ContainsFileSystem() ? chrFast : chrSlow;
}

TZelvoOperationOptions TZelvoCHMODOperation::GetAvailableOperationOptions() const
{
    return {ooIncludeSubfolders, ooUseFilters, ooLinked};
}

TZelvoOperationExOptions TZelvoCHMODOperation::GetOperationExOptions() const
{
    return {ooDestinationSpecification};
}

TZelvoOperationOptions TZelvoCHMODOperation::GetDefaultOperationOptions() const
{
    return {};
}

QObject *TZelvoCHMODOperation::GetOptionsFrame(const TZelvoOperationDialogConfig &config,
                                               TTreeFilerNode *) const
{
    const TSpecialOpsFrameHooks &hooks = SpecialOpsFrameHooks();
    if (!hooks.MakeCHModFrame)
        return nullptr;
    // -1 tells the frame that no code is known: for several items, whose modes may differ, and for
    // a single item whose mode text cannot be read.
    int code = -1;
    if (config.SourceFolder && config.SourceFolder->Count() == 1)
        code = ModeTextToCode(config.SourceFolder->GetFiles(0)->GetSpecAttributes());
    return hooks.MakeCHModFrame(code, config.DialogNotifyEvent);
}

// When no frame can be read, fAttributes and fIncludeFolders keep their earlier values, such as
// those given through the setters.
void TZelvoCHMODOperation::ReadOptionsFrame(QObject *frame, TTreeFilerNode *configuration)
{
    TZelvoItemOperation::ReadOptionsFrame(frame, configuration);
    TCHModFrameValues values;
    const TSpecialOpsFrameHooks &hooks = SpecialOpsFrameHooks();
    if (!frame || !hooks.ReadCHModFrame || !hooks.ReadCHModFrame(frame, values))
        return;
    fAttributes = values.Attributes;
    fIncludeFolders = values.IncludeFolders;
}

TZelvoOperationResult TZelvoCHMODOperation::Prepare()
{
    if (fProcess) {
        const QString verb = GetLangText(chmodoperation::kTextChmodPreparing);
        fProcess->SafeUpdateProgressItem(verb + QStringLiteral("..."), verb, {}, {}, {});
    }
    if (fDoExpandFiles)
        return ExpandFiles(nullptr, true);
    UpdateFileTotals(nullptr);
    return orSuccess;
}

TZelvoOperationResult TZelvoCHMODOperation::Execute()
{
    if (!fSourceFolder)
        return orFatal;
    // Without a code there is nothing to send: the frame never confirms so.
    bool isNumber = false;
    // Parsed in base ten to match ModeTextToCode: "0755" becomes 755, not the octal value 493. An
    // empty text is no number and ends the run here.
    const int code = fAttributes.toInt(&isNumber);
    if (!isNumber || code < 0)
        return orFatal;
    const QString folderText
        = fSourceFolder->Folder() ? fSourceFolder->Folder()->ZelvoPath() : QString();
    TZelvoOperationResult result = orSuccess;
    for (int i = fSourceFolder->Count() - 1; i >= 0; --i) {
        // Checked before each item, so an abort leaves the items already sent with their new
        // permissions.
        if (fProcess && fProcess->GetAborted())
            return orAborted;
        TZelvoFile *item = fSourceFolder->GetFiles(i);
        if (item->GetFileType() == ftFolder && !fIncludeFolders)
            continue;
        UpdateProgressItem(item->GetName(), folderText, QString());
        // Compared as numbers: "0755" and "755" are the same code.
        if (ModeTextToCode(item->GetSpecAttributes()) == code)
            continue;
        // An item whose mode text is unreadable has the code -1, which never equals the wanted
        // one, so it is sent too.
        if (!fSourceFolder->OperationSetSpecAttributes(item, QString::number(code))) {
            // The folder's call reports to no process: the run's log tells.
            if (fProcess)
                fProcess->SafeLog(
                    FormatLangArg(GetLangText(chmodoperation::kTextNotChanged), item->ZelvoPath()));
            // The error sticks: later items are still tried, but their success does not reset it.
            result = orError;
            continue;
        }
        item->Update();
        GlobalContainers()->UpdateEx(item, utChanged, false);
    }
    return result;
}

void RegisterCHModAndFileListOperations()
{
    GlobalOperationHandler()->AddOperation({&ZelvoOperationClass<TZelvoCHMODOperation>(),
                                            &ZelvoOperationClass<TZelvoFileListOperation>()});
}
