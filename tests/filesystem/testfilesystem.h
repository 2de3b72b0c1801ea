/*
 * Supplies items and folders whose content a test controls, plus helpers to register them and to
 * read results back as string lists. A folder class is chosen by its item: disk folder items go to
 * TTestDiskFolder, other folder items to TTestMemoryFolder. Opening resets the position, then each
 * IterateItem call yields one new TZelvoFile, or false at the end. The memory folder is set up
 * before listing, and its atomic counters let a test watch a listing that runs on another thread.
 */
#pragma once

// Test sources for the file model: an item class with settable data, a folder class that lists a
// real folder on the disk (a temporary tree) and folder classes that list a list given in memory,
// slowly when asked, so the model is tested without the disk source.

#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolder.h"
#include "filesystem/tzelvofolders.h"
#include "foundation/ttreefilernode.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <thread>

// An item whose data the test sets. A "disk" item (fileSystem true) has the absolute path as its
// file-system path; others keep a prefixed path such as "MEM:/a/b".
class TTestFile : public TZelvoFile
{
    ZELVO_FILE_CLASS(TTestFile)

public:
    TTestFile() = default;
    // Stores the values as given and does not look at the disk, so the path need not exist. The
    // sort name and extension override stay null, which leaves both derived from the path.
    static std::unique_ptr<TTestFile> Make(const QString &path,
                                           qint64 size = 0,
                                           const QDateTime &date = QDateTime(),
                                           TZelvoFileAttributes attributes = {},
                                           bool fileSystem = true)
    {
        auto item = std::make_unique<TTestFile>();
        item->fPath = path;
        item->fSize = size;
        item->fDate = date;
        item->fAttributes = attributes;
        item->fFileSystem = fileSystem;
        return item;
    }
    static std::unique_ptr<TTestFile> Folder(const QString &path, bool fileSystem = true)
    {
        return Make(path, 0, QDateTime(), {waFolder}, fileSystem);
    }
    static std::unique_ptr<TTestFile> FromDisk(const QString &path)
    {
        const QFileInfo info(path);
        TZelvoFileAttributes attributes;
        // isDir follows links, so a link to a directory gets both waFolder and waLink.
        if (info.isDir())
            attributes.include(waFolder);
        // A leading dot counts as hidden on every platform, so ".git" gets waHidden.
        if (info.fileName().startsWith(u'.'))
            attributes.include(waHidden);
        if (info.isSymLink())
            attributes.include(waLink);
        if (!info.isWritable())
            attributes.include(waReadOnly);
        // A relative path becomes absolute here, and the date is kept in UTC. Folders get size 0,
        // because the size the system reports for a directory varies between platforms.
        return Make(info.absoluteFilePath(),
                    info.isDir() ? 0 : info.size(),
                    info.lastModified().toUTC(),
                    attributes);
    }

    static TZelvoFile *CreateFromZelvoPath(const QString &zelvoPath, TPathExistsResult exists)
    {
        // Any path without the "MEM:" prefix is declined with null. An accepted one becomes a
        // non-disk item without attributes, and the exists value is kept so that ExistsAnswer can
        // show a test what was passed in.
        if (!zelvoPath.startsWith(QStringLiteral("MEM:")))
            return nullptr;
        auto item = Make(zelvoPath, 0, QDateTime(), {}, false);
        item->fExists = exists;
        return item.release();
    }
    static bool PossibleSlowFiler() { return false; }

    qint64 GetSize() const override { return fSize; }
    QString GetName() const override
    {
        const qsizetype slash = fPath.lastIndexOf(u'/');
        // For "MEM:/a/b" the last slash is at index 6, so mid(7) gives "b". A path without a slash
        // is its own name.
        return slash < 0 ? fPath : fPath.mid(slash + 1);
    }
    QDateTime GetDate() const override { return fDate; }
    TZelvoFileAttributes GetAttributes() const override { return fAttributes; }
    // Just one of this and GetVirtualPath returns the path, depending on fFileSystem; the other
    // returns a null string.
    QString GetFileSystemPath() const override { return fFileSystem ? fPath : QString(); }
    QString GetVirtualPath() const override { return fFileSystem ? QString() : fPath; }
    bool IsFileSystem() const override { return fFileSystem; }
    QString GetSortName() const override { return fSortName.isEmpty() ? GetName() : fSortName; }
    QString GetExtension() const override
    {
        // Tests for null, not for empty: an empty but non-null override means an item without an
        // extension, while a null one falls back to the base class.
        return fExtension.isNull() ? TZelvoFile::GetExtension() : fExtension;
    }
    bool HasParent() const override
    {
        const QString parent = FolderPartOf(fPath);
        // A path that is its own folder part counts as a root, so climbing through GetParent ends
        // there.
        return !parent.isEmpty() && parent != fPath;
    }
    std::unique_ptr<TZelvoFile> GetParent() const override
    {
        if (!HasParent())
            return nullptr;
        // The parent is a new item of the same kind, disk or not, with only the path and waFolder
        // set. It is not looked up on the disk.
        return Folder(FolderPartOf(fPath), fFileSystem);
    }

    void Assign(const TZelvoFile &source) override
    {
        TZelvoFile::Assign(source);
        // A source of another class passes on only what the base class copies; the fields here
        // then keep their values.
        if (const auto *other = dynamic_cast<const TTestFile *>(&source)) {
            fPath = other->fPath;
            fSize = other->fSize;
            fDate = other->fDate;
            fAttributes = other->fAttributes;
            fFileSystem = other->fFileSystem;
            fSortName = other->fSortName;
            fExtension = other->fExtension;
            fExists = other->fExists;
        }
    }
    void WriteToFiler(TTreeFilerNode &filer) const override
    {
        TZelvoFile::WriteToFiler(filer);
        // The date, sort name, extension override and exists answer are not written, so
        // ReadFromFiler leaves those fields as they were.
        filer.WriteWideString(QStringLiteral("Path"), fPath);
        filer.WriteInt64(QStringLiteral("Size"), fSize);
        filer.WriteInteger(QStringLiteral("Attributes"), int(fAttributes.bits()));
        filer.WriteBool(QStringLiteral("FileSystem"), fFileSystem);
    }
    bool ReadFromFiler(TTreeFilerNode &filer) override
    {
        TZelvoFile::ReadFromFiler(filer);
        fPath = filer.ReadWideString(QStringLiteral("Path"), QString());
        fSize = filer.ReadInt64(QStringLiteral("Size"), 0);
        fAttributes = TZelvoFileAttributes::FromBits(
            uint32_t(filer.ReadInteger(QStringLiteral("Attributes"), 0)));
        fFileSystem = filer.ReadBool(QStringLiteral("FileSystem"), true);
        // Reading succeeds even when values are missing; the defaults then give a disk item with
        // an empty path, size 0 and no attributes.
        return true;
    }

    void SetPath(const QString &path) { fPath = path; }
    void SetSize(qint64 size) { fSize = size; }
    void SetItemDate(const QDateTime &date) { fDate = date; }
    void SetAttributes(TZelvoFileAttributes attributes) { fAttributes = attributes; }
    void SetSortName(const QString &name) { fSortName = name; }
    // A null text restores the derived extension.
    void SetExtensionOverride(const QString &extension) { fExtension = extension; }
    void SetDescriptionText(const QString &text) { SetDescription(text); }
    TPathExistsResult ExistsAnswer() const { return fExists; }
    QString Path() const { return fPath; }

private:
    QString fPath;
    qint64 fSize = 0;
    QDateTime fDate;
    TZelvoFileAttributes fAttributes;
    bool fFileSystem = true;
    QString fSortName;
    QString fExtension;
    TPathExistsResult fExists = perNoPath;
};

// Lists a real folder: every entry but "." and "..", sorted by name, as TTestFile items. Takes
// every disk folder item.
class TTestDiskFolder : public TZelvoFolder
{
    ZELVO_FOLDER_CLASS(TTestDiskFolder)

public:
    explicit TTestDiskFolder(std::unique_ptr<TZelvoFile> folderItem)
        : TZelvoFolder(std::move(folderItem))
    {}

    static const TZelvoFolderClass *GetFolderClass(const TZelvoFile *folder, bool)
    {
        if (folder && folder->IsFileSystem() && folder->IsFolder())
            return &ZelvoFolderClass<TTestDiskFolder>();
        return nullptr;
    }

    bool InternalOpen() override
    {
        // Counted before the folder is checked, so a failed open counts too.
        ++opens;
        const QDir dir(Folder()->GetFileSystemPath());
        if (!dir.exists()) {
            SetErrorMessage(QStringLiteral("no such folder"));
            return false;
        }
        // Only the names are fixed here. The details of an entry are read from the disk when
        // IterateItem reaches it.
        fEntries = dir.entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        fNext = 0;
        return true;
    }
    bool InternalClose() override
    {
        ++closes;
        return true;
    }
    bool IterateItem(TZelvoFile *&zelvoFile) override
    {
        zelvoFile = nullptr;
        if (fNext >= fEntries.size())
            return false;
        // An entry deleted since the open still yields an item: QFileInfo reports size 0 for it
        // and not writable, so it carries waReadOnly.
        const QString path = Folder()->GetFileSystemPath() + u'/' + fEntries.at(fNext++);
        zelvoFile = TTestFile::FromDisk(path).release();
        return true;
    }

    // Plain ints, not atomics as in TTestMemoryFolder: read them on the listing thread or after
    // the listing has ended.
    int opens = 0;
    int closes = 0;

private:
    QStringList fEntries;
    qsizetype fNext = 0;
};

// Lists the items of a list set before listing (clones of them), on a thread when threaded is
// set, waiting delayMs before each item. An item named "boom" raises EZelvoFileException, and a
// folder item named "fail" does not open.
class TTestMemoryFolder : public TZelvoFolder
{
    ZELVO_FOLDER_CLASS(TTestMemoryFolder)

public:
    explicit TTestMemoryFolder(std::unique_ptr<TZelvoFile> folderItem)
        : TZelvoFolder(std::move(folderItem))
    {}

    // Takes non-disk folder items ("MEM:/...").
    static const TZelvoFolderClass *GetFolderClass(const TZelvoFile *folder, bool)
    {
        if (folder && !folder->IsFileSystem() && folder->IsFolder())
            return &ZelvoFolderClass<TTestMemoryFolder>();
        return nullptr;
    }

    // Call this before the listing starts, since IterateItem reads the list without a lock. The
    // items stay shared with the test, so a change made to one before its turn shows in its clone.
    void SetContent(const QList<std::shared_ptr<TZelvoFile>> &content) { fContent = content; }
    // Only adds states, so passing false leaves a state that is already set.
    void SetThreaded(bool threaded, bool updateDuringThread)
    {
        if (threaded)
            AddFolderStates({fsThreadedEnumeration});
        if (updateDuringThread)
            AddFolderStates({fsUpdateDuringThread});
    }
    void SetDelayMs(int delayMs) { fDelayMs = delayMs; }
    void SetUpFolderName(const QString &name) { fUpFolderName = name; }

    bool InternalOpen() override
    {
        // The name is the last path part, so "MEM:/x/fail" is refused. A refused open leaves the
        // position and the opened flag unchanged.
        if (Folder() && Folder()->GetName() == QLatin1String("fail")) {
            SetErrorMessage(QStringLiteral("cannot open"));
            return false;
        }
        fNext = 0;
        opened = true;
        return true;
    }
    bool InternalClose() override
    {
        // Polls once a millisecond until the test clears holdClose; a test that forgets to do so
        // blocks the closing thread for good. The closes count and the opened flag change only
        // after the wait, so a test can tell that a close is still pending.
        while (holdClose)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ++closes;
        opened = false;
        return true;
    }
    bool IterateItem(TZelvoFile *&zelvoFile) override
    {
        zelvoFile = nullptr;
        if (fNext >= fContent.size())
            return false;
        // The wait comes after the end check, so three items at 20 ms take at least 60 ms and the
        // final false returns without a delay.
        if (fDelayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(fDelayMs));
        const std::shared_ptr<TZelvoFile> &source = fContent.at(fNext++);
        // The position has already passed this item, so a further call would go on with the next
        // one. Nothing is handed out and iterated does not count it.
        if (source->GetName() == QLatin1String("boom"))
            throw EZelvoFileException(QStringLiteral("boom"));
        // Hands out a clone and gives up ownership of it, so fContent stays intact and the same
        // list can be listed again after another open.
        zelvoFile = source->Clone().release();
        ++iterated;
        return true;
    }
    QString GetUpFolderName() const override { return fUpFolderName; }
    void UpdateStatusText() override { ++statusUpdates; }

    // These are atomic because a threaded listing changes them while the test thread reads them.
    std::atomic<int> iterated{0};
    std::atomic<int> closes{0};
    std::atomic<int> statusUpdates{0};
    std::atomic<bool> opened{false};
    // While set, closing the listing waits.
    std::atomic<bool> holdClose{false};

    // Counts the folders of this class that were freed.
    static std::atomic<int> &Destroyed()
    {
        // One count serves the whole program and is not reset between tests, so compare it with a
        // value taken beforehand.
        static std::atomic<int> count{0};
        return count;
    }

protected:
    // Being protected, it keeps tests from deleting a folder directly or placing one on the stack.
    ~TTestMemoryFolder() override { ++Destroyed(); }

private:
    QList<std::shared_ptr<TZelvoFile>> fContent;
    qsizetype fNext = 0;
    int fDelayMs = 0;
    QString fUpFolderName;
};

// Registers classes with the global registry for the life of a test and takes them out again.
class TRegisteredClasses
{
public:
    // Returns the object itself so that calls can be chained, as in classes.folder(a).file(b).
    // Only the address is kept, so the class object must outlive this one.
    TRegisteredClasses &folder(const TZelvoFolderClass &folderClass)
    {
        GlobalFolders().Add(folderClass);
        fFolders.push_back(&folderClass);
        return *this;
    }
    TRegisteredClasses &file(const TZelvoFileClass &fileClass)
    {
        GlobalFolders().AddFile(fileClass);
        fFiles.push_back(&fileClass);
        return *this;
    }
    ~TRegisteredClasses()
    {
        // Takes out exactly what was added through this object, so classes registered elsewhere
        // stay in place.
        for (const TZelvoFolderClass *folderClass : fFolders)
            GlobalFolders().Remove(*folderClass);
        for (const TZelvoFileClass *fileClass : fFiles)
            GlobalFolders().RemoveFile(*fileClass);
    }

private:
    std::vector<const TZelvoFolderClass *> fFolders;
    std::vector<const TZelvoFileClass *> fFiles;
};

// The names of a collection's items in order.
inline QStringList NamesOf(const TZelvoFileCollection &collection)
{
    // The names are copied, so the result stays valid after the collection changes or is freed.
    QStringList names;
    for (int i = 0; i < collection.Count(); ++i)
        names.append(collection.GetFiles(i)->GetName());
    return names;
}

// The relative paths of a collection's items in order.
inline QStringList RelativePathsOf(const TZelvoFileCollection &collection)
{
    QStringList paths;
    for (int i = 0; i < collection.Count(); ++i)
        paths.append(collection.GetRelativePath(i));
    return paths;
}
