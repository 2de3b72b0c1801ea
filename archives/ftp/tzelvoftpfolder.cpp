/*
 * Presents the settings folder as the place "FTP:/", where site files are listed together with a
 * "New..." entry. The folder class filters what the disk listing yields and then adds that entry;
 * running the entry asks for a name, writes a site file and passes the new item to the containers.
 * User messages go through one process-wide hook guarded by a mutex, and an atomic flag carries
 * the wish to open the settings bar from the new entry to whoever takes it. Registration makes the
 * classes known to the folder registry, and unregistration undoes it in reverse order.
 */
#include "archives/ftp/tzelvoftpfolder.h"

#include "archives/ftp/tzelvoftpconfig.h"
#include "controls/icons/tzelvoiconlibrary.h"
#include "filesystem/izelvoshellinfo.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvofolders.h"
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "foundation/tzelvocolors.h"

#include <QFileInfo>

#include <atomic>
#include <mutex>

namespace {

std::mutex &messageLock()
{
    static std::mutex lock;
    return lock;
}

TFTPMessageHook &messageHook()
{
    static TFTPMessageHook hook;
    return hook;
}

std::atomic<bool> showSettingsRequest{false};

const QString kExtension = QStringLiteral(".ftp");

} // namespace

void SetFTPMessageHook(TFTPMessageHook hook)
{
    std::lock_guard lock(messageLock());
    messageHook() = std::move(hook);
}

void ShowFTPMessage(const QString &text)
{
    // The hook is copied under the lock and called after it is released, so a dialog that stays
    // open does not block SetFTPMessageHook, and a hook may itself replace the hook without a
    // deadlock.
    TFTPMessageHook hook;
    {
        std::lock_guard lock(messageLock());
        hook = messageHook();
    }
    if (hook)
        hook(text);
    else
        qWarning("%s", qUtf8Printable(text));
}

bool TakeFTPShowSettingsRequest()
{
    // Reading and clearing are one atomic step, so two callers cannot both receive the same
    // request.
    return showSettingsRequest.exchange(false);
}

int FTPIconIndex()
{
    // -2 means "not looked up yet". It has to differ from a real index, which is 0 or more; a
    // negative answer from the library is replaced by the default file icon before it is kept.
    static int index = -2;
    if (index == -2) {
        index = GlobalIconLibrary()->GetImageListIndex(QStringLiteral("FTP"));
        if (index < 0)
            index = ZelvoShellInfo().DefaultFileIcon();
    }
    return index;
}

std::unique_ptr<TZelvoFile> CreateFTPFolderItem()
{
    // GetSettingsFolder makes the folder when it is missing.
    return DiskFileFromPath(GetSettingsFolder(), &TZelvoFTPFolderItem::CreateAs);
}

// --- TZelvoFTPFolderItem

TZelvoFTPFolderItem::TZelvoFTPFolderItem(TDiskFindRecord &&record,
                                         const QString &folder,
                                         const QByteArray &rawFolder)
    : TZelvoDiskFile(std::move(record), folder, rawFolder)
{}

TZelvoDiskFile *TZelvoFTPFolderItem::CreateAs(TDiskFindRecord &&record,
                                              const QString &folder,
                                              const QByteArray &rawFolder)
{
    return new TZelvoFTPFolderItem(std::move(record), folder, rawFolder);
}

// Compares the whole path, ignoring case: "ftp:/" matches, while "FTP:/site" gives null and is
// left to other classes. The caller owns the raw pointer returned.
TZelvoFile *TZelvoFTPFolderItem::CreateFromZelvoPath(const QString &zelvoPath, TPathExistsResult)
{
    if (zelvoPath.compare(QStringLiteral("FTP:/"), Qt::CaseInsensitive) != 0
        && zelvoPath.compare(QStringLiteral("FTP:"), Qt::CaseInsensitive) != 0)
        return nullptr;
    return CreateFTPFolderItem().release();
}

QString TZelvoFTPFolderItem::GetName() const
{
    return GetLangText(40307);
}

bool TZelvoFTPFolderItem::ExtractIcon(bool, bool)
{
    fIcon = FTPIconIndex();
    return true;
}

// --- TZelvoFTPNew

TZelvoFTPNew::TZelvoFTPNew(TDiskFindRecord &&record,
                           const QString &folder,
                           const QByteArray &rawFolder)
    : TZelvoDiskFile(std::move(record), folder, rawFolder)
{}

TZelvoDiskFile *
TZelvoFTPNew::CreateAs(TDiskFindRecord &&record, const QString &folder, const QByteArray &rawFolder)
{
    return new TZelvoFTPNew(std::move(record), folder, rawFolder);
}

std::unique_ptr<TZelvoFTPNew> TZelvoFTPNew::Make()
{
    std::unique_ptr<TZelvoDiskFile> item = DiskFileFromPathUnchecked(
        GetSettingsFolder() + u'/' + GetLangText(40247) + QStringLiteral("..."),
        false,
        &TZelvoFTPNew::CreateAs);
    // The cast relies on CreateAs above being the factory that built the item; with another
    // factory here it would be undefined behaviour.
    return std::unique_ptr<TZelvoFTPNew>(static_cast<TZelvoFTPNew *>(item.release()));
}

QString TZelvoFTPNew::GetZelvoPath() const
{
    return GetSettingsFolder() + QStringLiteral("/New");
}

std::unique_ptr<TZelvoFile> TZelvoFTPNew::GetParent() const
{
    return CreateFTPFolderItem();
}

bool TZelvoFTPNew::ExtractIcon(bool, bool)
{
    fIcon = ZelvoShellInfo().DefaultFolderIcon();
    return true;
}

bool TZelvoFTPNew::Execute(TZelvoFolder *, IZelvoFileContainer *, TZelvoOperationType)
{
    QString name;
    if (!FTPInputQuery(GetLangText(40305), GetLangText(40306), name, QChar()))
        return true;
    std::unique_ptr<TZelvoFTPConfig> site = CreateSite(name);
    if (!site)
        return false;
    // Set before the containers are told, so that code which shows the site during the update
    // already finds the request.
    showSettingsRequest = true;
    // release() gives up ownership of the new item here; it must not be used through site
    // afterwards.
    GlobalContainers()->Update(site.release(), utAdded, hlHighlight, -1, true);
    return true;
}

// Checks the name, then the file, then writes. Nothing reaches the disk until both checks have
// passed, and a null result means that a message has been shown already.
std::unique_ptr<TZelvoFTPConfig> TZelvoFTPNew::CreateSite(const QString &name)
{
    static const QString refused = QStringLiteral("/\\:*?<>|\"");
    bool valid = !name.trimmed().isEmpty() && name != u"." && name != u"..";
    // One bad character makes the whole name invalid, since valid can only go from true to false:
    // "a:b" fails at the colon. Control characters below 0x20 are refused as well.
    for (const QChar c : name)
        valid = valid && !refused.contains(c) && c.unicode() >= 0x20;
    const QString message = QStringLiteral("Name \"%1\" is not a valid FTP file name").arg(name);
    if (!valid) {
        ShowFTPMessage(message);
        return nullptr;
    }
    const QString path = TZelvoFTPConfig::SiteFilePath(name);
    // SaveConfig over an existing site would reset its settings to a new site's.
    if (QFileInfo::exists(path)) {
        ShowFTPMessage(message);
        return nullptr;
    }
    std::unique_ptr<TZelvoFTPConfig> site = TZelvoFTPConfig::CreateUnchecked(path);
    // The host starts out as the site's name, so a site named after its server needs no further
    // entry for it.
    site->Host = name;
    if (!site->SaveConfig()) {
        ShowFTPMessage(site->ErrorText());
        return nullptr;
    }
    return site;
}

// --- TZelvoFTPFolder

TZelvoFTPFolder::TZelvoFTPFolder(std::unique_ptr<TZelvoFile> folderItem)
    : TZelvoFileFolder(std::move(folderItem))
{
    // Makes the disk listing build its entries as TZelvoFTPConfig; the cast in IterateItem depends
    // on this, and without it the site files would be dropped.
    SetItemClass(&TZelvoFTPConfig::CreateAs);
}

TZelvoFTPFolder::~TZelvoFTPFolder() = default;

const TZelvoFolderClass *TZelvoFTPFolder::GetFolderClass(const TZelvoFile *item, bool)
{
    return dynamic_cast<const TZelvoFTPFolderItem *>(item) ? &ZelvoFolderClass<TZelvoFTPFolder>()
                                                           : nullptr;
}

// The "New..." entry goes before the others whatever the sort type; two items of the same kind
// fall through to the ordinary comparison.
int TZelvoFTPFolder::CompareItems(const TZelvoFile *file1,
                                  const TZelvoFile *file2,
                                  TZelvoFileSortType sortType) const
{
    const bool new1 = dynamic_cast<const TZelvoFTPNew *>(file1) != nullptr;
    const bool new2 = dynamic_cast<const TZelvoFTPNew *>(file2) != nullptr;
    if (new1 != new2)
        return new1 ? -1 : 1;
    return TZelvoFileFolder::CompareItems(file1, file2, sortType);
}

bool TZelvoFTPFolder::InternalOpen()
{
    // A folder object can be opened again, and each listing needs its own "New..." entry.
    fNewHandedOut = false;
    return TZelvoFileFolder::InternalOpen();
}

bool TZelvoFTPFolder::IterateItem(TZelvoFile *&zelvoFile)
{
    for (;;) {
        zelvoFile = nullptr;
        if (!TZelvoFileFolder::IterateItem(zelvoFile) || !zelvoFile)
            break;
        fNewHandedOut = false;
        auto *site = dynamic_cast<TZelvoFTPConfig *>(zelvoFile);
        // The comparison is case-sensitive, so accepting ".FTP" depends on GetExtension giving
        // lower case. A folder named like a site file is left out.
        if (site && site->GetExtension() == kExtension && !site->IsFolder()) {
            site->SetParentFolder(Folder());
            return true;
        }
        // A rejected item was already handed over by the base iteration, so it has to be freed
        // here.
        delete zelvoFile;
    }
    zelvoFile = nullptr;
    if (fNewHandedOut)
        return false;
    fNewHandedOut = true;
    zelvoFile = TZelvoFTPNew::Make().release();
    return true;
}

TColor TZelvoFTPFolder::GetColor() const
{
    return ZelvoColors()->GetColor(QStringLiteral("FTP"));
}

QString TZelvoFTPFolder::GetGroupDisplayName() const
{
    return GetLangText(40849);
}

bool TZelvoFTPFolder::GetFreeSpace(qint64 &totalFree, qint64 &totalSize) const
{
    // Zero and false tell the caller that there are no figures for this folder.
    totalFree = 0;
    totalSize = 0;
    return false;
}

QString TZelvoFTPFolder::GetTargetFolder()
{
    return GetSettingsFolder();
}

void RegisterFTPSites()
{
    TZelvoFolders &folders = GlobalFolders();
    folders.Add(ZelvoFolderClass<TZelvoFTPFolder>());
    folders.AddFile(ZelvoFileClass<TZelvoFTPFolderItem>());
    // A stored site item is restored by its class name.
    folders.AddFile(ZelvoFileClass<TZelvoFTPConfig>());
}

void UnregisterFTPSites()
{
    TZelvoFolders &folders = GlobalFolders();
    folders.RemoveFile(ZelvoFileClass<TZelvoFTPConfig>());
    folders.RemoveFile(ZelvoFileClass<TZelvoFTPFolderItem>());
    folders.Remove(ZelvoFolderClass<TZelvoFTPFolder>());
}
