#pragma once

#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofilefolder.h"

#include <QString>

#include <functional>
#include <memory>

class TZelvoFTPConfig;

// How the sites folder shows a message (an OK button only). Set by the program's dialogs at
// registration; tests record the texts. Unset, the text goes to the log.
using TFTPMessageHook = std::function<void(const QString &text)>;
void SetFTPMessageHook(TFTPMessageHook hook);
void ShowFTPMessage(const QString &text);

// The item of the FTP sites folder "FTP:/": the settings folder on the disk, shown by the name of
// text 40307, without parent.
class TZelvoFTPFolderItem : public TZelvoDiskFile
{
    ZELVO_FILE_CLASS(TZelvoFTPFolderItem)

public:
    TZelvoFTPFolderItem() = default;
    TZelvoFTPFolderItem(TDiskFindRecord &&record,
                        const QString &folder,
                        const QByteArray &rawFolder);
    static TZelvoDiskFile *
    CreateAs(TDiskFindRecord &&record, const QString &folder, const QByteArray &rawFolder);
    // "FTP:/" (or "FTP:") gives the folder item; anything else null.
    static TZelvoFile *CreateFromZelvoPath(const QString &zelvoPath, TPathExistsResult exists);
    static bool PossibleSlowFiler() { return false; }

    qint64 GetSize() const override { return 0; }
    QString GetName() const override;
    TZelvoFileAttributes GetAttributes() const override { return {}; }
    QString GetZelvoPath() const override { return QStringLiteral("FTP:/"); }
    bool HasParent() const override { return false; }
    std::unique_ptr<TZelvoFile> GetParent() const override { return nullptr; }
    bool ExtractIcon(bool openIcon, bool largeIcon) override;
};

// The "New..." entry that ends every listing of the sites folder: running it asks for a name
// and creates the site file.
class TZelvoFTPNew : public TZelvoDiskFile
{
    ZELVO_FILE_CLASS(TZelvoFTPNew)

public:
    TZelvoFTPNew() = default;
    TZelvoFTPNew(TDiskFindRecord &&record, const QString &folder, const QByteArray &rawFolder);
    static TZelvoDiskFile *
    CreateAs(TDiskFindRecord &&record, const QString &folder, const QByteArray &rawFolder);
    // The entry, made without touching the disk.
    static std::unique_ptr<TZelvoFTPNew> Make();

    qint64 GetSize() const override { return 0; }
    QString GetName() const override { return QStringLiteral("New..."); }
    TZelvoFileAttributes GetAttributes() const override { return {}; }
    QString GetZelvoPath() const override;
    bool HasParent() const override { return true; }
    std::unique_ptr<TZelvoFile> GetParent() const override;
    bool ExtractIcon(bool openIcon, bool largeIcon) override;
    bool IsBrowsable(bool) const override { return false; }
    // Asks for a site name (text 40305, 40306) and writes the new site file. Cancel: true,
    // nothing made. A name with / \ : * ? < > | or ", an empty name, "." and "..", or the name of
    // an existing site: the invalid-name message, false. Main thread.
    bool Execute(TZelvoFolder *files,
                 IZelvoFileContainer *container,
                 TZelvoOperationType operationType) override;

    // The same with the name given; the created item, or null (message shown) when refused.
    static std::unique_ptr<TZelvoFTPConfig> CreateSite(const QString &name);
};

// The FTP sites folder: lists the site files (".ftp", any letter case) of the settings folder as
// site items, followed by one "New..." entry that sorts first.
//
// A listing runs on the thread that opens it.
class TZelvoFTPFolder : public TZelvoFileFolder
{
    ZELVO_FOLDER_CLASS(TZelvoFTPFolder)

public:
    explicit TZelvoFTPFolder(std::unique_ptr<TZelvoFile> folderItem);

    // This class for a TZelvoFTPFolderItem, nothing otherwise.
    static const TZelvoFolderClass *GetFolderClass(const TZelvoFile *item, bool byContent);

    int CompareItems(const TZelvoFile *file1,
                     const TZelvoFile *file2,
                     TZelvoFileSortType sortType) const override;
    bool InternalOpen() override;
    bool IterateItem(TZelvoFile *&zelvoFile) override;
    TColor GetColor() const override;
    QString GetGroup() const override { return QStringLiteral("FTP"); }
    QString GetGroupDisplayName() const override;
    bool GetFreeSpace(qint64 &totalFree, qint64 &totalSize) const override;
    QString GetTargetFolder() override;

protected:
    ~TZelvoFTPFolder() override;
    bool hasOwnItemOrder() const override { return true; }

private:
    bool fNewHandedOut = false;
};

// The item of the sites folder; the settings folder is made when missing.
std::unique_ptr<TZelvoFile> CreateFTPFolderItem();
// The FTP icon of the icon set, looked up once (main thread); the unknown-type icon when the set
// has none.
int FTPIconIndex();
// Whether the FTP tool's settings bar is to open the next time a site is shown (set by "New...");
// reading it clears it.
bool TakeFTPShowSettingsRequest();

// The module: the folder class, the sites folder item and the site item as file classes of the
// folder registry. The program calls these at start and end.
void RegisterFTPSites();
void UnregisterFTPSites();
