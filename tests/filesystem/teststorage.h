/*
 * Treats the archive file itself as the only lasting state: FindFile and the TTestStorageOperation
 * methods load it afresh, and just an open listing works on a copy held in TTestStorage. An
 * operation that changes entries loads the archive, edits them in memory and saves once at the
 * end, so an early return leaves the file as it was. A listing runs through InternalOpen, repeated
 * IterateItem calls and InternalClose, in that order. TestStorageControl is shared by the
 * TTestStorage objects of the process: they raise its counters, answer from its values and call
 * its hooks. TTestStorageSetup brackets a test, registering the classes and resetting that shared
 * state at both ends.
 */
#pragma once

// A storage for tests of the storage framework: an archive that is a real file on the disk (its
// name ends in ".ztst", or its content starts with the line "ZTST1"), one line per entry, read and
// written on every use. Its operation object really gets, puts, renames, deletes, creates and
// changes entries and asks its questions (overwrite, password, read-only delete) through the
// routing of the storage operation. The disk side is the test items of testfilesystem.h: a host
// item class for the archive file and the disk folder class for the sources of a put.
//
// Archive file:
//   ZTST1
//   #password=<text>                      (optional: getting needs the password)
//   F|D <tab> path <tab> attribute bits <tab> ms since 1970 UTC <tab> special text <tab> base64

#include "filesystem/filemodelhelpers.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvostorage.h"
#include "filesystem/tzelvostoragefile.h"
#include "filesystem/tzelvostoragefolder.h"
#include "filesystem/tzelvostorageoperation.h"
#include "filesystem/tzelvostorages.h"
#include "tests/filesystem/testfilesystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <functional>
#include <mutex>

// The archive file as the disk sees it: a test item made from the disk, offered as the storage's
// own item (the role of the disk item class in the program).
class TTestHostFile : public TTestFile
{
    ZELVO_FILE_CLASS(TTestHostFile)

public:
    TTestHostFile() = default;
    static std::unique_ptr<TTestHostFile> FromPath(const QString &path)
    {
        // FromDisk yields a plain TTestFile, so its values are copied into a new item of this
        // class. The temporary is freed on return and the caller owns the copy.
        const std::unique_ptr<TTestFile> disk = TTestFile::FromDisk(path);
        auto item = std::make_unique<TTestHostFile>();
        item->Assign(*disk);
        return item;
    }
    static TZelvoFile *CreateFromZelvoPath(const QString &zelvoPath, TPathExistsResult exists)
    {
        // Takes only absolute paths already known to exist; for the rest the answer is null. The
        // item leaves FromPath's unique_ptr as a raw pointer, so the receiver has to own it.
        if (!zelvoPath.startsWith(u'/') || exists != perExists)
            return nullptr;
        return FromPath(zelvoPath).release();
    }
    static bool PossibleSlowFiler() { return false; }
};

// One entry of a test archive.
struct TTestArchiveEntry
{
    QString path; // "d/f.txt"
    bool folder = false;
    quint32 attributes = 0; // Windows bits
    qint64 msecs = 0;
    QString spec;
    QByteArray data;
};

// Reads and writes test archives.
class TTestArchive
{
public:
    static QByteArray Header() { return QByteArrayLiteral("ZTST1\n"); }

    QList<TTestArchiveEntry> entries;
    QString password;

    // Clears the old content first, so after a failed Load the object is empty and not a mix of
    // two archives. A file that cannot be opened, or whose first line is not exactly the header,
    // gives false; damaged entry lines are skipped without failing the load.
    bool Load(const QString &fileName)
    {
        entries.clear();
        password.clear();
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QList<QByteArray> lines = file.readAll().split('\n');
        if (lines.isEmpty() || lines.first() != "ZTST1")
            return false;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray &line = lines.at(i);
            // Save ends the last line with a line break, so the split leaves an empty piece at the
            // end.
            if (line.isEmpty())
                continue;
            // The marker is 10 bytes long, so "#password=abc" gives "abc". The line then goes on
            // to the field test below, where it has one field and is dropped as an entry.
            if (line.startsWith("#password="))
                password = QString::fromUtf8(line.mid(10));
            const QList<QByteArray> fields = line.split('\t');
            // Splitting keeps empty fields, so a folder line with no special text and no data
            // still counts six. Numbers that do not parse become 0.
            if (fields.size() != 6)
                continue;
            TTestArchiveEntry entry;
            entry.folder = fields[0] == "D";
            entry.path = QString::fromUtf8(fields[1]);
            entry.attributes = fields[2].toUInt();
            entry.msecs = fields[3].toLongLong();
            entry.spec = QString::fromUtf8(fields[4]);
            entry.data = QByteArray::fromBase64(fields[5]);
            entries.append(entry);
        }
        return true;
    }
    // Paths and special texts are written unescaped, so they must hold no tab or line break: Load
    // would count the wrong number of fields and drop the entry. The data may hold any bytes
    // because it is base64.
    bool Save(const QString &fileName) const
    {
        QByteArray text = Header();
        if (!password.isEmpty())
            text += "#password=" + password.toUtf8() + '\n';
        for (const TTestArchiveEntry &entry : entries) {
            text += (entry.folder ? "D\t" : "F\t") + entry.path.toUtf8() + '\t'
                    + QByteArray::number(entry.attributes) + '\t' + QByteArray::number(entry.msecs)
                    + '\t' + entry.spec.toUtf8() + '\t' + entry.data.toBase64() + '\n';
        }
        // The whole text is built before the file is truncated, and writing fewer bytes than that
        // text has counts as a failure.
        QFile file(fileName);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
               && file.write(text) == text.size();
    }
    // Compares whole paths with regard to case. Folders are stored without a trailing slash, so
    // "d" is found and "d/" is not; -1 means no entry.
    int IndexOf(const QString &path) const
    {
        for (qsizetype i = 0; i < entries.size(); ++i) {
            if (entries.at(i).path == path)
                return int(i);
        }
        return -1;
    }
    // Writes an archive of files ("d/f.txt") and folders ("d/").
    static QString Write(const QString &fileName,
                         const QList<QPair<QString, QByteArray>> &content,
                         const QString &password = QString())
    {
        TTestArchive archive;
        archive.password = password;
        for (const auto &[path, data] : content) {
            TTestArchiveEntry entry;
            // The trailing slash is what marks a folder in the input, and it is cut off for
            // storing: "d/" becomes a folder entry "d", while "d/f.txt" stays a file. Parent
            // folders are not added, so a test has to list "d/" itself if it wants "d" to appear.
            entry.folder = path.endsWith(u'/');
            entry.path = entry.folder ? path.chopped(1) : path;
            // 0x10 is the Windows directory bit and 0x20 the archive bit.
            entry.attributes = entry.folder ? 0x10 : 0x20;
            // A fixed time in UTC, 1589711400000 ms, so expected dates do not depend on the clock
            // or time zone of the machine.
            entry.msecs = QDateTime(QDate(2020, 5, 17), QTime(10, 30), Qt::UTC).toMSecsSinceEpoch();
            entry.data = data;
            archive.entries.append(entry);
        }
        archive.Save(fileName);
        return fileName;
    }
};

// What the tests set and observe of the test storages. Hooks are set before threads start and
// cleared after they end.
struct TTestStorageControl
{
    std::atomic<int> constructed{0};
    std::atomic<int> destroyed{0};
    std::atomic<int> listingsOpen{0};
    // The highest value listingsOpen has reached since the last Reset; InternalOpen raises it and
    // nothing lowers it in between.
    std::atomic<int> mostListingsOpen{0};
    std::atomic<int> supportsLargeFiles{0};
    std::atomic<qint64> freeSpace{-1}; // -1: unknown
    std::atomic<bool> canRelease{true};
    std::atomic<int> operationsMade{0};
    // Runs inside the storage's constructor (the race of two openers).
    std::function<void(const QString &path)> onConstruct;
    // Runs inside IsStorageFile, which the registry asks under its lock.
    std::function<void(const QString &path)> onIsStorageFile;
    // Runs before each item a listing hands out.
    std::function<void(const QString &path)> onIterate;

    void Reset()
    {
        constructed = 0;
        destroyed = 0;
        listingsOpen = 0;
        mostListingsOpen = 0;
        supportsLargeFiles = 0;
        freeSpace = -1;
        canRelease = true;
        operationsMade = 0;
        onConstruct = nullptr;
        onIsStorageFile = nullptr;
        onIterate = nullptr;
    }
};

inline TTestStorageControl &TestStorageControl()
{
    // A local static of an inline function is one object for the whole program, even when several
    // source files include this header, and its first construction is guarded against concurrent
    // callers.
    static TTestStorageControl control;
    return control;
}

class TTestStorage;

// The operation object of the test storage.
class TTestStorageOperation : public TZelvoStorageOperation
{
public:
    TTestStorageOperation(TZelvoStorage *storage, TZelvoProgress *progress)
        : TZelvoStorageOperation(storage, progress)
    {}

    TZelvoOperationResult OperationGet(TZelvoFolder *sourceFolder,
                                       const QString &destination,
                                       const QString &specification) override
    {
        TTestArchive archive;
        if (!archive.Load(Storage()->Path()))
            return orError;
        // The password is asked once, before anything is written to the destination. An archive
        // with an empty password is read without a question.
        if (!archive.password.isEmpty()) {
            QString typed;
            if (!DoInputQuery(QStringLiteral("Password"),
                              QStringLiteral("Password for ") + Storage()->Path(),
                              typed,
                              u'*'))
                return orAborted;
            if (typed != archive.password) {
                DoShowMessage(QStringLiteral("Wrong password"), TMsgDlgType::mtError);
                return orError;
            }
        }
        for (int i = 0; i < sourceFolder->Count(); ++i) {
            const QString path = sourceFolder->GetFiles(i)->GetVirtualPath();
            // An empty specification or one with a star keeps the item's own name; other text is
            // used as the target name itself. With "*.*" the entry "d/f.txt" goes to
            // destination/f.txt, with "g.txt" to destination/g.txt.
            const QString name = specification.isEmpty() || specification.contains(u'*')
                                     ? sourceFolder->GetFiles(i)->GetName()
                                     : specification;
            // The first result other than success ends the whole get. Files already written to the
            // disk stay there.
            const TZelvoOperationResult result = getEntry(archive, path, destination + u'/' + name);
            if (result != orSuccess)
                return result;
        }
        return orSuccess;
    }

    TZelvoOperationResult OperationPut(TZelvoFolder *sourceFolder,
                                       const QString &destination,
                                       const QString &specification,
                                       bool silent) override
    {
        TTestArchive archive;
        if (!archive.Load(Storage()->Path()))
            return orError;
        for (int i = 0; i < sourceFolder->Count(); ++i) {
            const TZelvoFile *item = sourceFolder->GetFiles(i);
            if (item->IsFolder())
                continue; // this archive keeps files only
            QFile local(item->GetFileSystemPath());
            if (!local.open(QIODevice::ReadOnly))
                return orError;
            const QString name = specification.isEmpty() ? item->GetName() : specification;
            QString folder = destination;
            // Entry paths have no doubled or leading slash, and IndexOf needs an exact match. So
            // "d/" and "d" both give "d/f.txt", and "/" gives "f.txt" at the root.
            while (folder.endsWith(u'/'))
                folder.chop(1);
            const QString target = folder.isEmpty() ? name : folder + u'/' + name;
            int index = archive.IndexOf(target);
            // With silent set, an existing entry is replaced without a question.
            if (index >= 0 && !silent) {
                std::unique_ptr<TZelvoFile> existing = Storage()->FindFile(target);
                const TConfirmationResult answer
                    = DoGetConfirmation(ctOverwrite,
                                        existing.get(),
                                        const_cast<TZelvoFile *>(item),
                                        otCopy,
                                        {crOneYes, crOneNo, crAllYes, crAllNo, crAbort});
                // Aborting drops the items already put by this call too, since they exist only in
                // the loaded copy until Save. A No skips just this item and the loop goes on.
                if (answer == crAbort)
                    return orAborted;
                if (answer == crOneNo || answer == crAllNo)
                    continue;
            }
            if (index < 0) {
                archive.entries.append(TTestArchiveEntry());
                index = int(archive.entries.size()) - 1;
            }
            // The reference is taken after the append above, because appending can move the list's
            // elements and would leave an earlier reference dangling.
            TTestArchiveEntry &entry = archive.entries[index];
            entry.path = target;
            entry.data = local.readAll();
            // The archive bit is set whatever the source has, as Write does for files. The time
            // stored is the moment of the put, not that of the source file.
            entry.attributes = FileAttributesToWindows(item->GetAttributes()) | 0x20;
            entry.msecs = QDateTime::currentMSecsSinceEpoch();
            DoProgress(name, entry.data.size(), 1, {poDeltaProgress});
        }
        return archive.Save(Storage()->Path()) ? orSuccess : orError;
    }

    TZelvoOperationResult OperationRename(TZelvoFolder *sourceFolder,
                                          const QString &newName) override
    {
        TTestArchive archive;
        // Only a single item can be renamed; zero or several give an error.
        if (!archive.Load(Storage()->Path()) || sourceFolder->Count() != 1)
            return orError;
        const QString path = sourceFolder->GetFiles(0)->GetVirtualPath();
        // The new name replaces the last part only: "a/d" renamed to "e" becomes "a/e", and "d"
        // without a slash becomes "e".
        const qsizetype slash = path.lastIndexOf(u'/');
        const QString target = slash < 0 ? newName : path.left(slash + 1) + newName;
        // Refuses a missing source and a target that is already taken, which includes renaming an
        // entry to its present name. Otherwise two entries could share a path and IndexOf would
        // find only the first.
        if (archive.IndexOf(path) < 0 || archive.IndexOf(target) >= 0)
            return orError;
        for (TTestArchiveEntry &entry : archive.entries) {
            if (entry.path == path)
                entry.path = target;
            else if (entry.path.startsWith(path + u'/'))
                entry.path = target + entry.path.mid(path.size());
        }
        return archive.Save(Storage()->Path()) ? orSuccess : orError;
    }

    TZelvoOperationResult OperationDelete(TZelvoFolder *sourceFolder) override
    {
        TTestArchive archive;
        if (!archive.Load(Storage()->Path()))
            return orError;
        for (int i = 0; i < sourceFolder->Count(); ++i) {
            const QString path = sourceFolder->GetFiles(i)->GetVirtualPath();
            const int index = archive.IndexOf(path);
            if (index < 0)
                return orError;
            // Bit 0x1 is the Windows read-only bit. An answer other than Yes keeps this entry and
            // moves on to the next item.
            if ((archive.entries.at(index).attributes & 0x1)
                && DoMessageDlg(QStringLiteral("Delete the read-only ") + path + u'?',
                                TMsgDlgType::mtConfirmation,
                                {mbYes, mbNo},
                                0)
                       != mrYes)
                continue;
            // Removes a folder together with all that lies below it. Positions in the list shift
            // here, so the index is looked up anew for the next item.
            archive.entries.removeIf([&path](const TTestArchiveEntry &entry) {
                return entry.path == path || entry.path.startsWith(path + u'/');
            });
        }
        return archive.Save(Storage()->Path()) ? orSuccess : orError;
    }

    TZelvoOperationResult OperationCreateFolder(TZelvoFolder *sourceFolder,
                                                const QString &newFolderName,
                                                TZelvoFile *&item) override
    {
        // Set before the first possible return, so the caller never sees an old pointer after a
        // failure.
        item = nullptr;
        TTestArchive archive;
        if (!archive.Load(Storage()->Path()))
            return orError;
        // The virtual path is empty at the archive's root, where the new folder gets no leading
        // slash. The entry's time stays 0, the start of 1970.
        const QString base = sourceFolder->Folder()->GetVirtualPath();
        const QString path = base.isEmpty() ? newFolderName : base + u'/' + newFolderName;
        if (archive.IndexOf(path) >= 0)
            return orError;
        TTestArchiveEntry entry;
        entry.path = path;
        entry.folder = true;
        entry.attributes = 0x10;
        archive.entries.append(entry);
        if (!archive.Save(Storage()->Path()))
            return orError;
        // FindFile reads the archive from the disk, so it finds the new folder only because Save
        // has already run. Ownership passes out through the raw pointer.
        item = Storage()->FindFile(path).release();
        return orSuccess;
    }

    TZelvoOperationResult OperationSetAttr(TZelvoFolder *sourceFolder,
                                           TZelvoFileAttributes attributes) override
    {
        return changeEntries(sourceFolder, [attributes](TTestArchiveEntry &entry) {
            entry.attributes = FileAttributesToWindows(attributes);
        });
    }

    TZelvoOperationResult OperationSetSpecAttr(TZelvoFolder *sourceFolder,
                                               const QString &attributes) override
    {
        return changeEntries(sourceFolder,
                             [&attributes](TTestArchiveEntry &entry) { entry.spec = attributes; });
    }

private:
    TZelvoOperationResult
    getEntry(const TTestArchive &archive, const QString &path, const QString &target)
    {
        // Writes one entry to target, going down into folders by calling itself. For a file, the
        // folder that holds target must exist; for a folder, mkpath makes missing parents and also
        // succeeds if it is there already.
        const int index = archive.IndexOf(path);
        if (index < 0)
            return orError;
        const TTestArchiveEntry &entry = archive.entries.at(index);
        if (entry.folder) {
            if (!QDir().mkpath(target))
                return orError;
            for (const TTestArchiveEntry &child : archive.entries) {
                // Picks direct children only: below "d", "d/f.txt" qualifies, but "d/s/g.txt"
                // leaves "s/g.txt" and is passed over. It is reached through the entry "d/s"
                // instead, so without that entry it is not written.
                if (child.path.startsWith(path + u'/')
                    && !child.path.mid(path.size() + 1).contains(u'/')) {
                    const TZelvoOperationResult result
                        = getEntry(archive, child.path, target + child.path.mid(path.size()));
                    if (result != orSuccess)
                        return result;
                }
            }
            return orSuccess;
        }
        if (QFileInfo::exists(target)) {
            std::unique_ptr<TZelvoFile> local(TTestHostFile::FromPath(target));
            std::unique_ptr<TZelvoFile> inside = Storage()->FindFile(path);
            const TConfirmationResult answer = DoGetConfirmation(
                ctOverwrite, local.get(), inside.get(), otCopy, {crOneYes, crOneNo, crAbort});
            if (answer == crAbort)
                return orAborted;
            // Keeping the local file counts as success, so the surrounding get goes on with the
            // next entry; an abort ends it through all levels of the recursion.
            if (answer == crOneNo || answer == crAllNo)
                return orSuccess;
        }
        QFile file(target);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write(entry.data) != entry.data.size())
            return orError;
        DoProgress(path, entry.data.size(), 1, {poDeltaProgress});
        return orSuccess;
    }

    // Shared by the two attribute operations. The change works directly on the loaded entries, and
    // one item missing from the archive ends the call before Save, so no part of the change
    // reaches the file.
    TZelvoOperationResult changeEntries(TZelvoFolder *sourceFolder,
                                        const std::function<void(TTestArchiveEntry &)> &change)
    {
        TTestArchive archive;
        if (!archive.Load(Storage()->Path()))
            return orError;
        for (int i = 0; i < sourceFolder->Count(); ++i) {
            const int index = archive.IndexOf(sourceFolder->GetFiles(i)->GetVirtualPath());
            if (index < 0)
                return orError;
            change(archive.entries[index]);
        }
        return archive.Save(Storage()->Path()) ? orSuccess : orError;
    }
};

// The test storage class: archives named "*.ztst" (or, by content, starting with "ZTST1").
class TTestStorage : public TZelvoStorage
{
    ZELVO_STORAGE_CLASS(TTestStorage)

public:
    TTestStorage(const QString &path, bool locked)
        : TZelvoStorage(path, locked)
    {
        // Counted before the hook runs, so a hook that waits for a second opener already finds
        // this storage in the count. Objects of TReadOnlyTestStorage are counted here too.
        ++TestStorageControl().constructed;
        if (TestStorageControl().onConstruct)
            TestStorageControl().onConstruct(path);
    }
    ~TTestStorage() override { ++TestStorageControl().destroyed; }

    static bool IsStorageFile(const QString &path, TPathExistsResult, bool byContent)
    {
        // Called before any test of the path, so the hook also sees empty paths and names that
        // will be refused.
        if (TestStorageControl().onIsStorageFile)
            TestStorageControl().onIsStorageFile(path);
        if (path.isEmpty())
            return false;
        // The name alone is enough: such a path is accepted without opening the file, even if it
        // does not exist. Content is read only when byContent asks for it, and then just the six
        // bytes of the header.
        if (path.endsWith(QLatin1String(".ztst")))
            return true;
        if (!byContent)
            return false;
        QFile file(path);
        return file.open(QIODevice::ReadOnly) && file.read(6) == TTestArchive::Header();
    }
    static QString ExtractStorageRoot(const QString &path)
    {
        // Cuts behind the extension and before the slash: in "/a/x.ztst/d/f.txt" the match is at
        // 4, so the first 9 characters, "/a/x.ztst", are the root. A path that ends at the archive
        // has no slash there and gives an empty string.
        const qsizetype at = path.indexOf(QLatin1String(".ztst/"));
        return at < 0 ? QString() : path.left(at + 5);
    }
    static QString GetStorageName() { return QStringLiteral("Test archive"); }
    static TZelvoStorageOperationCapabilities OperationCapabilities()
    {
        return {socCanGet,
                socCanPut,
                socCanDelete,
                socCanRename,
                socCanCreateFolder,
                socCanArchive,
                socCanSetAttr,
                socCanSetSpecAttr,
                sotCanNewFile};
    }
    // "OLD:" was how an earlier version stored the paths of its archives.
    static bool UpgradeStoragePath(QString &storagePath)
    {
        if (!storagePath.startsWith(QLatin1String("OLD:")))
            return false;
        // Drops the four characters of the prefix, so "OLD:/a/x.ztst" becomes "/a/x.ztst".
        storagePath = storagePath.mid(4);
        return true;
    }
    static const TZelvoFileClass *StoragePathClass() { return &ZelvoFileClass<TTestHostFile>(); }

    // Takes a snapshot of the archive, so entries an operation saves later do not show in this
    // listing. No folder item means the root. The listing is counted as open only once the load
    // has succeeded.
    bool InternalOpen(const TZelvoFile *folderItem) override
    {
        TZelvoStorage::InternalOpen(folderItem);
        fFolderPath = folderItem ? folderItem->GetVirtualPath() : QString();
        fNext = 0;
        if (!fArchive.Load(Path())) {
            SetErrorMessage(QStringLiteral("Not a test archive: ") + Path());
            return false;
        }
        const int open = ++TestStorageControl().listingsOpen;
        int most = TestStorageControl().mostListingsOpen;
        // Raises the maximum without a lock. When another thread changes it first, the exchange
        // fails and reloads most, and the loop ends as soon as the stored value is at least open:
        // with open 2 and most already 3, nothing is written.
        while (open > most
               && !TestStorageControl().mostListingsOpen.compare_exchange_weak(most, open)) {
        }
        return true;
    }
    bool InternalClose() override
    {
        --TestStorageControl().listingsOpen;
        fArchive.entries.clear();
        return TZelvoStorage::InternalClose();
    }
    bool IterateItem(TZelvoFile *&zelvoFile) override
    {
        zelvoFile = nullptr;
        while (fNext < fArchive.entries.size()) {
            const TTestArchiveEntry &entry = fArchive.entries.at(fNext++);
            // Hands out only direct children of the opened folder: "d/f.txt" has the parent "d",
            // and "f.txt" has an empty one, which equals the root's path. Folders appear only if
            // they have an entry of their own.
            const qsizetype slash = entry.path.lastIndexOf(u'/');
            const QString parent = slash < 0 ? QString() : entry.path.left(slash);
            if (parent != fFolderPath)
                continue;
            if (TestStorageControl().onIterate)
                TestStorageControl().onIterate(entry.path);
            // The caller receives an item of its own; at the end of the list it gets false and a
            // null pointer.
            zelvoFile = itemOf(entry).release();
            return true;
        }
        return false;
    }
    std::unique_ptr<TZelvoStorageOperation>
    CreateStorageOperation(TZelvoProgress *progress) override
    {
        Touch();
        ++TestStorageControl().operationsMade;
        return std::make_unique<TTestStorageOperation>(this, progress);
    }
    std::unique_ptr<TZelvoFile> FindFile(const QString &filePath) override
    {
        // Reads the file and not the listing's copy, so it works with no listing open and sees
        // what the last operation saved. An unreadable archive and an unknown path both give null.
        TTestArchive archive;
        if (!archive.Load(Path()))
            return nullptr;
        const int index = archive.IndexOf(filePath);
        return index < 0 ? nullptr : itemOf(archive.entries.at(index));
    }
    bool CanRelease() const override { return TestStorageControl().canRelease; }
    bool GetFreeSpace(qint64 &totalFree, qint64 &totalSize) override
    {
        // Read once, so the test and both results rest on the same value even if a test changes it
        // meanwhile. A setting of 100 gives 100 free of 200; when it is negative the outputs are
        // left untouched.
        const qint64 free = TestStorageControl().freeSpace;
        if (free < 0)
            return false;
        totalFree = free;
        totalSize = free * 2;
        return true;
    }
    quint8 SupportsLargeFiles() override { return quint8(TestStorageControl().supportsLargeFiles); }

private:
    std::unique_ptr<TZelvoFile> itemOf(const TTestArchiveEntry &entry) const
    {
        // The folder flag is not passed on, so only bit 0x10 in the attributes tells a folder from
        // a file here. Code that adds folder entries has to set both, as Write and
        // OperationCreateFolder do.
        return TZelvoStorageFile::CreateAs(*this,
                                           entry.path,
                                           entry.data.size(),
                                           FileAttributesFromWindows(entry.attributes),
                                           QDateTime::fromMSecsSinceEpoch(entry.msecs, Qt::UTC),
                                           entry.spec,
                                           ftNone);
    }

    TTestArchive fArchive; // the listing's copy; listing thread
    QString fFolderPath;
    qsizetype fNext = 0;
};

// Test archives named "*.rtst" that can only be read.
class TReadOnlyTestStorage : public TTestStorage
{
    ZELVO_STORAGE_CLASS(TReadOnlyTestStorage)

public:
    using TTestStorage::TTestStorage;
    static bool IsStorageFile(const QString &path, TPathExistsResult, bool)
    {
        // Decides by name alone, without calling the onIsStorageFile hook. Being static, this
        // function hides the inherited one and does not override it.
        return path.endsWith(QLatin1String(".rtst"));
    }
    // Gives no root for any path, so an archive of this kind is not recognised inside a longer
    // path.
    static QString ExtractStorageRoot(const QString &) { return QString(); }
    static TZelvoStorageOperationCapabilities OperationCapabilities() { return {socCanGet}; }
};

// A storage class without a name and without capabilities, for the base behaviour.
class TPlainTestStorage : public TZelvoStorage
{
    ZELVO_STORAGE_CLASS(TPlainTestStorage)

public:
    using TZelvoStorage::TZelvoStorage;
    static bool IsStorageFile(const QString &path, TPathExistsResult, bool)
    {
        return path.endsWith(QLatin1String(".plain"));
    }
    static bool UpgradeStoragePath(QString &storagePath)
    {
        if (!storagePath.startsWith(QLatin1String("OLD:")))
            return false;
        // Accepts the same prefix as TTestStorage but gives a fixed text, so the result shows
        // which of the two classes did the upgrade.
        storagePath = QStringLiteral("plain upgrade");
        return true;
    }
};

// Registers the test storage with the disk-side test classes and the storage folder for the life
// of a test, and leaves no storage open behind it.
class TTestStorageSetup
{
public:
    TTestStorageSetup()
    {
        TestStorageControl().Reset();
        fClasses.file(ZelvoFileClass<TTestHostFile>())
            .folder(ZelvoFolderClass<TTestDiskFolder>())
            .folder(ZelvoFolderClass<TZelvoStorageFolder>())
            .file(ZelvoFileClass<TZelvoStorageFile>());
        // Only TTestStorage is registered here. A test that needs one of the other two storage
        // classes has to register and unregister it itself.
        GlobalFolders().Storages().RegisterStorageClass(ZelvoStorageClass<TTestStorage>());
    }
    ~TTestStorageSetup()
    {
        // Storages go first, while their class is still registered. The member fClasses is
        // destroyed only after this body, and the final Reset clears the counts that these
        // destructors have just raised.
        GlobalFolders().Storages().DeleteAllStorages();
        GlobalFolders().Storages().UnregisterStorageClass(ZelvoStorageClass<TTestStorage>());
        // The function is set for the class and not for one object, so one left in place would
        // carry over into the next test.
        TZelvoStorages::SetTickCountFunction({});
        TestStorageControl().Reset();
    }

private:
    TRegisteredClasses fClasses;
};

// The folder the registry makes for item (taking it), or nothing.
inline TZelvoFolderPtr folderOf(std::unique_ptr<TZelvoFile> item)
{
    // The item is let go only when a folder was made and has taken it; otherwise the unique_ptr
    // still owns it and frees it on return.
    TZelvoFolder *folder = GlobalFolders().CreateFolder(item.get(), true, false);
    if (folder)
        item.release();
    return TZelvoFolderPtr(folder);
}

// A storage item as a listing hands it out.
inline std::unique_ptr<TZelvoFile> storageItem(const QString &archive, const QString &path)
{
    // The lock object lives until FindFile has returned, so the lookup runs on a held storage. No
    // storage for the archive gives null.
    TZelvoStorageLock storage(GlobalFolders().Storages().GetAndLockStorage(archive, true, false));
    return storage ? storage->FindFile(path) : nullptr;
}
