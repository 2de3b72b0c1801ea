/*
 * Keeps the program's folder and file classes in registration order and asks them in turn to make
 * folders and items from an item, a class name or a path. The registry object lives behind
 * GlobalFolders(), while the display switches and the date format are file-level state that
 * outlives it. LoadSettings stores the switches and then has the date format built;
 * DateTimeDisplayFormat hands that text out and builds it itself when nothing has done so yet.
 * Classes have to be added before other threads look them up, as the class lists carry no lock.
 */
#include "filesystem/tzelvofolders.h"

#include "filesystem/filemodelhelpers.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolder.h"
#include "filesystem/tzelvostorages.h"
#include "foundation/pathhelpers.h"
#include "foundation/sizetexts.h"
#include "foundation/ttreefilernode.h"
#include "foundation/tzelvodriveinfo.h"
#include "foundation/tzelvodrives.h"

#include <QLocale>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

namespace {

std::unique_ptr<TZelvoFolders> &foldersInstance()
{
    // A function-local static exists before its first use, whatever order the program's other
    // static objects are built in. It starts as null.
    static std::unique_ptr<TZelvoFolders> instance;
    return instance;
}

// Each switch is atomic on its own. Two of them read one after the other may still come from
// before and after a LoadSettings.
std::atomic<bool> foldersLongTimeFormat{false};
std::atomic<bool> foldersStrictTimeCompare{false};
std::atomic<bool> foldersNaturalSortOrder{false};

// An empty text can stand for "not built yet" because a built format is never empty: it holds at
// least the blank between date and time.
struct TFoldersDateFormat
{
    std::mutex fLock;
    QString fFormat; // guarded by fLock; empty until first built
};

TFoldersDateFormat &foldersDateFormat()
{
    static TFoldersDateFormat format;
    return format;
}

void foldersReplaceAll(QString &text, const QString &from, const QString &to)
{
    text.replace(from, to, Qt::CaseSensitive);
}

// Widens every run of ch shorter than width to width; longer runs (day and month names) stay.
void foldersWidenRuns(QString &text, QChar ch, int width)
{
    QString result;
    result.reserve(text.size() + 4);
    // Text between apostrophes is literal and copied as it is: with ch d, "d 'de' MMMM" becomes
    // "dd 'de' MMMM". A doubled apostrophe flips the state twice and so leaves it as it was.
    bool quoted = false;
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text.at(i);
        if (c == u'\'') {
            quoted = !quoted;
            result += c;
            ++i;
            continue;
        }
        if (quoted || c != ch) {
            result += c;
            ++i;
            continue;
        }
        qsizetype run = 0;
        while (i + run < text.size() && text.at(i + run) == ch)
            ++run;
        result += QString(std::max<qsizetype>(run, width), ch);
        // Moves on by the run's old length in the source text. With width 2, a run of 1 is written
        // as 2 and a run of 4 stays 4.
        i += run;
    }
    text = result;
}

} // namespace

TZelvoFolders::TZelvoFolders()
    : fStorages(std::make_unique<TZelvoStorages>())
{}

// Defined here, where TZelvoStorages is complete; the header only declares it, and unique_ptr
// cannot delete an incomplete type.
TZelvoFolders::~TZelvoFolders() = default;

void TZelvoFolders::Add(const TZelvoFolderClass &folderClass)
{
    // Only the address is kept, so the class object must live until it is removed or the registry
    // is freed. The position counts too, since lookups take the first answer.
    FolderClasses.push_back(&folderClass);
}

void TZelvoFolders::AddFile(const TZelvoFileClass &fileClass)
{
    FileClasses.push_back(&fileClass);
}

void TZelvoFolders::Remove(const TZelvoFolderClass &folderClass)
{
    // Finds the class by address, not by name. A class that was added twice loses only its first
    // entry, and one that was never added changes nothing.
    const auto found = std::find(FolderClasses.begin(), FolderClasses.end(), &folderClass);
    if (found != FolderClasses.end())
        FolderClasses.erase(found);
}

void TZelvoFolders::RemoveFile(const TZelvoFileClass &fileClass)
{
    const auto found = std::find(FileClasses.begin(), FileClasses.end(), &fileClass);
    if (found != FileClasses.end())
        FileClasses.erase(found);
}

TZelvoFolder *
TZelvoFolders::CreateFolder(TZelvoFile *item, bool transferOwner, bool byContent) const
{
    if (!item)
        return nullptr;
    // The class is looked up before ownership moves, so an item that no class takes is still the
    // caller's.
    const TZelvoFolderClass *folderClass = GetFolderClass(item, byContent);
    if (!folderClass)
        return nullptr;
    // Without transferOwner the folder gets a clone, and the caller's item stays untouched and
    // independent of the folder's life.
    TZelvoFolder *folder
        = folderClass->Create(transferOwner ? std::unique_ptr<TZelvoFile>(item) : item->Clone());
    if (folder && folder->Folder())
        folder->Folder()->SetStorageByContent(byContent);
    return folder;
}

TZelvoFolder *TZelvoFolders::CreateParentFolder(const TZelvoFile *item) const
{
    if (!item)
        return nullptr;
    std::unique_ptr<TZelvoFile> parent = item->GetParent();
    if (!parent)
        return nullptr;
    TZelvoFolder *folder = CreateFolder(parent.get(), true, false);
    if (folder)
        parent.release();
    return folder;
}

const TZelvoFolderClass *TZelvoFolders::GetFolderClass(const TZelvoFile *item, bool byContent) const
{
    if (!item)
        return nullptr;
    for (const TZelvoFolderClass *folderClass : FolderClasses) {
        // The registered class may answer with a class other than itself, so the answer is
        // returned and not the list entry.
        if (const TZelvoFolderClass *answer = folderClass->GetFolderClass(item, byContent))
            return answer;
    }
    return nullptr;
}

const TZelvoFileClass *TZelvoFolders::GetFileClassByName(const QString &fileClassName) const
{
    for (const TZelvoFileClass *fileClass : FileClasses) {
        if (fileClass->ClassName().compare(fileClassName, Qt::CaseInsensitive) == 0)
            return fileClass;
    }
    return nullptr;
}

TZelvoFile *TZelvoFolders::CreateFile(const QString &fileClassName) const
{
    const TZelvoFileClass *fileClass = GetFileClassByName(fileClassName);
    return fileClass ? fileClass->Create() : nullptr;
}

TZelvoFile *TZelvoFolders::CreateFileFromZelvoPath(const QString &zelvoPath,
                                                   const TZelvoFileClass *fileClass,
                                                   bool) const
{
    // The path is probed once and the result handed to each class that is asked. Only a missing
    // root stops here; for other results the file classes decide.
    const TPathExistsResult exists = ProbePathQuick(zelvoPath, eftBoth);
    if (exists == perRootNotExists)
        return nullptr;
    if (fileClass)
        return fileClass->CreateFromZelvoPath(zelvoPath, exists);
    for (const TZelvoFileClass *candidate : FileClasses) {
        if (TZelvoFile *item = candidate->CreateFromZelvoPath(zelvoPath, exists))
            return item;
    }
    return nullptr;
}

void TZelvoFolders::SetCurrentDirectory(const QString &directory) const
{
    if (!IsFileSystemPath(directory))
        return;
    TZelvoDriveInfo *drive = DriveList().GetDriveByPath(directory);
    // NoDriveInfo is the shared record for "no such drive", told apart by its address; it must not
    // remember a folder.
    if (drive != DriveList().NoDriveInfo())
        drive->SetCurrentDirectory(directory);
}

void TZelvoFolders::LoadSettings(TTreeFilerNode &filer)
{
    const bool longTime = filer.ReadBool(QStringLiteral("LongTimeFormat"), false);
    SetDisplaySizeInBytes(filer.ReadBool(QStringLiteral("DisplaySizeInBytes"), false));
    SetStrictTimeCompare(filer.ReadBool(QStringLiteral("StrictTimeCompare"), false));
    SetNaturalSortOrder(filer.ReadBool(QStringLiteral("NaturalSortOrder"), false));
    // The switch and the built format are separate state. Setting the switch alone would leave the
    // old format in use, so the rebuild follows.
    SetLongTimeFormat(longTime);
    RebuildDateTimeDisplayFormat(longTime);
}

void TZelvoFolders::SetSelectedDragOperation(TZelvoOperationType value)
{
    fSelectedDragOperation = value;
    // The choice stays in force until SetUseSelectedDragOperation(false), which keeps the chosen
    // operation stored.
    fUseSelectedDragOperation = true;
}

TZelvoFolders &GlobalFolders()
{
    std::unique_ptr<TZelvoFolders> &instance = foldersInstance();
    // The check and the creation take no lock, so the first call belongs on the main thread at
    // start-up, before other threads ask.
    if (!instance)
        instance = std::make_unique<TZelvoFolders>();
    return *instance;
}

void FreeGlobalFolders()
{
    // References obtained from GlobalFolders() earlier dangle after this, and the registered
    // classes are forgotten with the registry.
    foldersInstance().reset();
}

bool LongTimeFormat()
{
    return foldersLongTimeFormat;
}

bool StrictTimeCompare()
{
    return foldersStrictTimeCompare;
}

bool NaturalSortOrder()
{
    return foldersNaturalSortOrder;
}

void SetLongTimeFormat(bool value)
{
    foldersLongTimeFormat = value;
}

void SetStrictTimeCompare(bool value)
{
    foldersStrictTimeCompare = value;
}

void SetNaturalSortOrder(bool value)
{
    foldersNaturalSortOrder = value;
}

QString DateTimeDisplayFormat()
{
    TFoldersDateFormat &format = foldersDateFormat();
    {
        std::lock_guard lock(format.fLock);
        if (!format.fFormat.isEmpty())
            return format.fFormat;
    }
    // The lock is released before this call because the rebuild takes it too, and a std::mutex
    // cannot be locked twice by one thread. Two threads arriving together may both build, and the
    // later text stays.
    RebuildDateTimeDisplayFormat(LongTimeFormat());
    std::lock_guard lock(format.fLock);
    return format.fFormat;
}

void RebuildDateTimeDisplayFormat(bool longTime)
{
    // The text is built before the lock is taken, so readers wait only for the assignment.
    const QLocale locale;
    const QString built = BuildDateTimeDisplayFormat(
        locale.dateFormat(QLocale::ShortFormat),
        locale.timeFormat(longTime ? QLocale::LongFormat : QLocale::ShortFormat));
    TFoldersDateFormat &format = foldersDateFormat();
    std::lock_guard lock(format.fLock);
    format.fFormat = built;
}

// For example, "d/M/yy" and "h:mm AP" join to "d/M/yy h:mm AP"; the widening gives "dd/MM/yy hh:mm
// AP" and the year pass "dd/MM/yyyy hh:mm AP".
QString BuildDateTimeDisplayFormat(const QString &shortDateFormat, const QString &timeFormat)
{
    // Qt's codes: d day, M month, y year, h/H hour, m minute, s second, AP/ap the marker.
    QString format = shortDateFormat + u' ' + timeFormat;
    // The replacement is case-sensitive and uses a different placeholder for each spelling, so
    // "AP" and "ap" come back at the end in their own case.
    foldersReplaceAll(format, QStringLiteral("AP"), QStringLiteral("\x01"));
    foldersReplaceAll(format, QStringLiteral("ap"), QStringLiteral("\x02"));
    foldersWidenRuns(format, u'd', 2);
    foldersWidenRuns(format, u'M', 2);
    foldersWidenRuns(format, u'h', 2);
    foldersWidenRuns(format, u'H', 2);
    foldersWidenRuns(format, u'm', 2);
    // Every year becomes four digits.
    QString years;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        if (c == u'\'')
            quoted = !quoted;
        if (!quoted && c == u'y') {
            // The whole run is skipped and written once as four letters, so "y", "yy" and "yyyy"
            // all end up the same. A quoted y is copied like other text.
            while (i < format.size() && format.at(i) == u'y')
                ++i;
            years += QStringLiteral("yyyy");
            continue;
        }
        years += c;
        ++i;
    }
    format = years;
    foldersReplaceAll(format, QStringLiteral("\x01"), QStringLiteral("AP"));
    foldersReplaceAll(format, QStringLiteral("\x02"), QStringLiteral("ap"));
    return format;
}
