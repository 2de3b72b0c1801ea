/*
 * Connects the FTP frame to its panel: folder and focus notices from the panel decide which site
 * the frame shows, in which of its two modes, and when it closes. A folder counts as part of a
 * site when its storage can be locked as a TZelvoFTPSite; lockSiteStorage makes that test for the
 * folder checks, the toggle command and showSiteOfFolder alike. FolderChanging puts a site up when
 * its listing starts, and FolderChanged settles the mode for the folder reached.
 */
#include "tools/tzelvoftptool.h"

#include "archives/ftp/tzelvoftpconfig.h"
#include "archives/ftp/tzelvoftpfolder.h"
#include "archives/ftp/tzelvoftpsite.h"
#include "controls/taerobutton.h"
#include "controls/tzelvorollup.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofolder.h"
#include "filesystem/tzelvohistory.h"
#include "filesystem/tzelvostorage.h"
#include "filesystem/tzelvostoragefile.h"
#include "filesystem/tzelvostoragefolder.h"
#include "foundation/ttreefilernode.h"
#include "panel/tzelvolistview.h"
#include "panel/tzelvopanel.h"
#include "tools/tzelvoftptoolframe.h"

#include <QFileInfo>

namespace {

const QString kShowFTPLog = QStringLiteral("ShowFTPLog");

// The FTP site storage of folder, locked for the caller; null for any other folder. The path is
// checked first so that other storages (archives) are not opened only to be asked.
TZelvoStorageLock lockSiteStorage(TZelvoFolder *folder)
{
    auto *storageFolder = dynamic_cast<TZelvoStorageFolder *>(folder);
    const TZelvoFile *item = storageFolder ? storageFolder->Folder() : nullptr;
    if (!item)
        return nullptr;
    // An item inside a storage knows the path of that storage; for any other item its own path is
    // tried as the storage.
    const auto *inside = dynamic_cast<const TZelvoStorageFile *>(item);
    const QString storagePath = inside ? inside->StoragePath() : item->ZelvoPath();
    if (!TZelvoFTPSite::IsStorageFile(
            TZelvoFTPSite::ExtractStorageRoot(storagePath), perExists, false))
        return nullptr;
    TZelvoStorage *storage = nullptr;
    if (!storageFolder->GetAndLockStorage(ZelvoStorageClass<TZelvoFTPSite>(), storage))
        return nullptr;
    // The storage arrives locked; the returned holder takes over that lock, so callers must keep
    // it for as long as they use the storage.
    return TZelvoStorageLock(storage);
}

// Items that stand for the FTP view itself, never a place to go back to.
bool isFTPItem(const TZelvoFile *item)
{
    return dynamic_cast<const TZelvoFTPFolderItem *>(item)
           || dynamic_cast<const TZelvoFTPConfig *>(item)
           || dynamic_cast<const TZelvoStorageFile *>(item);
}

} // namespace

bool IsFTPSitesFolder(const TZelvoFolder *folder)
{
    return dynamic_cast<const TZelvoFTPFolder *>(folder) != nullptr;
}

bool IsFTPSiteFolder(TZelvoFolder *folder)
{
    // The lock lasts only for this statement. A caller that goes on to use the site has to lock it
    // again, as showSiteOfFolder does.
    return lockSiteStorage(folder) != nullptr;
}

void ToggleFTPFolder(TZelvoPanel *panel)
{
    if (!panel)
        return;
    TZelvoFolder *folder = panel->Folder();
    if (!IsFTPSitesFolder(folder) && !IsFTPSiteFolder(folder)) {
        const std::unique_ptr<TZelvoFile> sites = CreateFTPFolderItem();
        panel->SetFolderItem(sites.get());
        return;
    }
    // The newest local folder visited. The sites folder and the site items are disk items too
    // (the settings folder, the ".ftp" files): they do not count as local folders here.
    std::unique_ptr<TZelvoFile> back;
    const TZelvoHistory *history = panel->History();
    // Runs from the highest index, the newest entry, down to the first match. A panel without a
    // history starts at -1 and skips the loop, and an index that yields no item is passed over.
    for (int i = history ? history->HistoryBackCount() : -1; i >= 0 && !back; --i) {
        const TZelvoFile *item = history->GetHistoryBackFile(i);
        if (item && item->IsFileSystem() && item->IsFolder() && !isFTPItem(item))
            back = item->Clone();
    }
    if (!back)
        back = SystemDriveRootItem();
    panel->SetFolderItem(back.get());
}

// ---- TZelvoFTPTool

TZelvoFTPTool::TZelvoFTPTool(TZelvoToolHost *host)
    : TZelvoTool(host)
{
    // No owner: the panel docks it; the tool frees it.
    fFrame = new TZelvoFTPToolFrame;
    fFrame->SetTool(this);
    SetFrame(fFrame);
}

TZelvoFTPToolFrame *TZelvoFTPTool::Frame() const
{
    return fFrame.data();
}

TZelvoFTPTool::~TZelvoFTPTool() = default;

bool TZelvoFTPTool::IsFolderFrame(TZelvoFolder *folder)
{
    return IsFTPSitesFolder(folder) || IsFTPSiteFolder(folder);
}

const TZelvoFile *TZelvoFTPTool::SitesFolderItem()
{
    // Kept for the tool's lifetime, so the pointer stays valid while the frame's ConnectClick
    // hands it to the panel.
    if (!fSitesFolderItem)
        fSitesFolderItem = CreateFTPFolderItem();
    return fSitesFolderItem.get();
}

void TZelvoFTPTool::ItemFocused(TZelvoFile *item)
{
    TZelvoTool::ItemFocused(item);
    if (auto *site = dynamic_cast<TZelvoFTPConfig *>(item); site && fFrame)
        fFrame->SetConfig(site);
}

QWidget *TZelvoFTPTool::GetFrame() const
{
    return fFrame.data();
}

bool TZelvoFTPTool::showSiteOfFolder(TZelvoFolder *folder, bool copyUnsecure)
{
    // Held until the method returns, because the site is read right down to its path.
    const TZelvoStorageLock storage = lockSiteStorage(folder);
    auto *site = dynamic_cast<TZelvoFTPSite *>(storage.get());
    if (!site || !fFrame)
        return false;
    const QString siteFile = site->SiteFilePath();
    const TZelvoFTPConfig *shown = fFrame->Config();
    // Compares files rather than path strings. For the site already shown, SetConfig is skipped
    // and the edits are not filled again.
    if (!shown || QFileInfo(shown->GetFileSystemPath()) != QFileInfo(siteFile)) {
        const std::unique_ptr<TZelvoFTPConfig> config = TZelvoFTPConfig::CreateUnchecked(siteFile);
        fFrame->SetConfig(config.get());
    }
    // Comes before SetConnectedMode, which reads the flag to decide on the "Not secure" caption.
    if (copyUnsecure)
        fFrame->SetIsUnsecure(site->IsUnsecure());
    fFrame->SetConnectedMode(true);
    fFrame->SetStoragePath(site->Path());
    return true;
}

void TZelvoFTPTool::FolderChanged(TZelvoFolder *folder)
{
    TZelvoTool::FolderChanged(folder);
    if (!fFrame)
        return;
    if (IsFTPSitesFolder(folder)) {
        fFrame->SetConnectedMode(false);
        return;
    }
    // Cleared first so that the log pump finds no site if this folder is not one; showSiteOfFolder
    // sets it again. The sites folder returned above with the path kept, which lets
    // disconnectOpenSite still find the site last opened.
    fFrame->SetStoragePath(QString());
    if (!showSiteOfFolder(folder, false))
        CloseFrame(false);
}

void TZelvoFTPTool::FolderChanging(TZelvoFolder *folder, TZelvoListChangingStatus status)
{
    TZelvoTool::FolderChanging(folder, status);
    if (!fFrame || !IsFTPSiteFolder(folder))
        return;
    switch (status) {
    case lcsStart:
        // Switches to the log as the listing starts, so the connection's messages can be read
        // while it runs. A failure brings the settings back.
        showSiteOfFolder(folder, true);
        break;
    case lcsFailed:
        fFrame->SetConnectedMode(false);
        break;
    case lcsFinish:
        break;
    }
}

void TZelvoFTPTool::SetColor(TColor value)
{
    TZelvoTool::SetColor(value);
    if (fFrame) {
        fFrame->SetBarColor(value);
        fFrame->btnAdvanced()->SetColor(value);
    }
}

bool TZelvoFTPTool::WriteToFiler(TTreeFilerNode &filer)
{
    TZelvoTool::WriteToFiler(filer);
    if (fFrame)
        filer.WriteBool(kShowFTPLog, fFrame->LogBarOpen());
    return true;
}

bool TZelvoFTPTool::ReadFromFiler(TTreeFilerNode &filer)
{
    TZelvoTool::ReadFromFiler(filer);
    // Only true needs applying: the frame creates the log bar closed, so a stored false and a
    // missing value both leave it as it is.
    if (fFrame && filer.ReadBool(kShowFTPLog, false))
        fFrame->SetLogBarOpen(true);
    return true;
}

bool TZelvoFTPTool::OpenFrame()
{
    TZelvoTool::OpenFrame();
    if (fFrame)
        fFrame->SetBarColor(Color());
    return true;
}

void TZelvoFTPTool::SwitchTabStop(bool enableTab)
{
    SetChildTabStops(fFrame.data(), enableTab);
}

void RegisterFTPTool()
{
    RegisterToolClass(ZelvoToolClass<TZelvoFTPTool>());
}

void UnregisterFTPTool()
{
    UnregisterToolClass(ZelvoToolClass<TZelvoFTPTool>());
}
