// The exchange copy and move and the storage operations, against the test archives of the storage
// framework (real files read and written on every use) and real disk folders: relative paths kept,
// emptied source folders removed, no temporary copy left, change reports per item below 100 items,
// a full destination volume, a source that cannot be deleted, a link storage that never moves out,
// a move into a storage that keeps what the user skipped, the archive's name and undo step (none
// for a mail), move-to-archive that keeps the sources when the archive was not written, an unpack
// that goes on after a damaged archive, and the storage's lock ended after every failure.

#include "itemoperationsupport.h"

#include "filesystem/tzelvoarchiveoptions.h"
#include "foundation/languages.h"
#include "foundation/pathhelpers.h"
#include "foundation/settingsfolder.h"
#include "operations/tzelvoexchangeoperation.h"
#include "operations/zelvooperationhooks.h"
#include "operations/zelvostorageoperations.h"
#include "tests/common/scratchvolume.h"
#include "tests/filesystem/teststorage.h"

using namespace copytest;
using namespace itemtest;

namespace {

// How the recording storage's operation object breaks down on request: it is not made, or each
// transfer (get, put, delete, new file) fails or throws.
enum class TFault { None, NoOperation, Fails, Throws };

// What the tests set of the recording storage, and what it saw.
struct TRecording
{
    // IsLinkStorage() reads this at the time of each call, so a test can switch it between two
    // CanHandle() calls on the same open folder and see the answer change.
    std::atomic<bool> link{false};
    // Makes OperationPut() return orError before the archive is loaded, so the destination file
    // stays as it was. Gets, deletes and new files still work while it is set, which puts the
    // failure in the second half of an exchange.
    std::atomic<bool> failPut{false};
    // Names are added after the fault check in OperationNewFile(), so a run with a fault set
    // leaves the list empty. storageLockEndsAfterEveryFailure() relies on that.
    QStringList newFiles;
    // The constructor of TRecordingOperation raises it and the destructor lowers it. init() does
    // not reset it: it has to come back to 0 by itself, and cleanup() fails the test after which
    // an operation object is still there.
    std::atomic<int> operationsAlive{0};
    // NoOperation acts in CreateStorageOperation(), which then returns nullptr. Fails and Throws
    // act at the start of each transfer, before anything is read or written.
    TFault fault = TFault::None;
    // Puts keep the items' folders below the destination (as real archives do), and the items
    // named in skip are skipped as the user chose (marked caSkip, not put).
    bool relativePaths = false;
    // A list that is not empty also sends OperationPut() to putKeepingFolders(), so a test that
    // names items here need not set relativePaths as well.
    QStringList skip;
    // Items named here cannot be deleted.
    QStringList refuseDelete;
    // Storage objects that went while still locked.
    std::atomic<int> lockedAtEnd{0};
    // At each get: the destination, and the progress line's name, source and destination.
    QList<QStringList> gets;
    // The folder whose listing fails, as a link loop or a refused folder does.
    QString unreadable;
};

// The storages are built from a path and a lock flag, so the tests reach them through this one
// shared object instead. It lives as long as the program, and whatever one test sets would carry
// over to the next if init() did not put it back. A new field needs its line there too.
TRecording &Recording()
{
    static TRecording recording;
    return recording;
}

// Each transfer first asks Recording() whether it must break down, then notes what the tests want
// to see, and leaves the real work on the archive file to TTestStorageOperation. The exceptions
// are putKeepingFolders(), which writes the archive itself, and OperationNewFile(), which writes
// nothing.
class TRecordingOperation : public TTestStorageOperation
{
public:
    // Counted here and in the destructor, so an exception thrown by a transfer still brings the
    // count back to 0, provided the owner of the operation lets go of it while unwinding.
    TRecordingOperation(TZelvoStorage *storage, TZelvoProgress *progress)
        : TTestStorageOperation(storage, progress)
    {
        ++Recording().operationsAlive;
    }
    ~TRecordingOperation() override { --Recording().operationsAlive; }
    // The entry in gets is made before the base class transfers anything, so it shows that a get
    // was begun, not that it succeeded. A faulted call returns earlier and leaves no entry, so an
    // empty list means that no get came as far as the transfer.
    TZelvoOperationResult OperationGet(TZelvoFolder *sourceFolder,
                                       const QString &destination,
                                       const QString &specification) override
    {
        if (Recording().fault != TFault::None)
            return faulted();
        // The cast gives a null pointer when there is no progress object or it is of another type.
        // The get is then carried out all the same, just not recorded.
        if (const auto *process = dynamic_cast<TZelvoProcess *>(Progress())) {
            const TZelvoProgressInfo line = process->ProgressInfo();
            Recording().gets.append(
                {destination, line.FileName, line.SourceFolder, line.DestinationFolder});
        }
        return TTestStorageOperation::OperationGet(sourceFolder, destination, specification);
    }
    // The order of the checks decides: a requested failure wins over the put that keeps folders,
    // and the plain put of the base class comes last. The plain put files each item under its own
    // name, so "sub/b.txt" ends up as "b.txt".
    TZelvoOperationResult OperationPut(TZelvoFolder *sourceFolder,
                                       const QString &destination,
                                       const QString &specification,
                                       bool silent) override
    {
        // With failPut alone the fault is still None, so faulted() returns orError and does not
        // throw.
        if (Recording().failPut || Recording().fault != TFault::None)
            return faulted();
        if (Recording().relativePaths || !Recording().skip.isEmpty())
            return putKeepingFolders(sourceFolder, destination);
        return TTestStorageOperation::OperationPut(
            sourceFolder, destination, specification, silent);
    }
    // The whole folder is looked through before anything is deleted, so one refused item makes the
    // call fail with nothing removed. A move that is to lose "a.txt" and keep a refused "b.txt"
    // therefore has to ask for the two in separate calls.
    TZelvoOperationResult OperationDelete(TZelvoFolder *sourceFolder) override
    {
        if (Recording().fault != TFault::None)
            return faulted();
        for (int i = 0; i < sourceFolder->Count(); ++i)
            if (Recording().refuseDelete.contains(sourceFolder->GetFiles(i)->GetName()))
                return orError;
        return TTestStorageOperation::OperationDelete(sourceFolder);
    }
    // Only notes the name. The archive file is left alone, so a test reads the result from
    // newFiles and not from the entries.
    TZelvoOperationResult OperationNewFile(TZelvoFolder *, const QString &newName) override
    {
        if (Recording().fault != TFault::None)
            return faulted();
        Recording().newFiles << newName;
        return orSuccess;
    }

private:
    // Throws EZelvoFileException for TFault::Throws and returns orError otherwise, so the callers
    // can use it as their return value in both cases.
    static TZelvoOperationResult faulted()
    {
        if (Recording().fault == TFault::Throws)
            throw EZelvoFileException(QStringLiteral("The storage broke down"));
        return orError;
    }
    // Each item at its folder below destination; a folder item becomes a folder entry.
    TZelvoOperationResult putKeepingFolders(TZelvoFolder *sourceFolder, const QString &destination)
    {
        // The archive is loaded whole, changed in memory and written once at the end. Any early
        // return, for example when the second of two files cannot be opened, leaves the file on
        // disk as it was, without the first item either.
        TTestArchive archive;
        if (!archive.Load(Storage()->Path()))
            return orError;
        for (int i = 0; i < sourceFolder->Count(); ++i) {
            TZelvoFile *item = sourceFolder->GetFiles(i);
            // A skipped item is no failure: the call still ends in orSuccess, and the mark on the
            // item is what tells it from those that went in. A move has to look at that mark
            // before it deletes sources.
            if (Recording().skip.contains(item->GetName())) {
                item->SetConfirmation(caSkip);
                continue;
            }
            // Empty parts go first, so that an item at the root gets no leading slash. A part that
            // ends in a slash would double it in the join, which the replace puts right:
            // "sub/deeper/" and "c.txt" join to "sub/deeper//c.txt" and become "sub/deeper/c.txt".
            QStringList parts{destination, sourceFolder->GetRelativeFolder(i), item->GetName()};
            parts.removeAll(QString());
            TTestArchiveEntry entry;
            entry.path = parts.join(u'/').replace(QStringLiteral("//"), QStringLiteral("/"));
            // Folder entries carry no data. The file is opened for other items only, since a
            // directory cannot be read as a QFile and would fail the whole put.
            entry.folder = item->IsFolder();
            if (!entry.folder) {
                QFile local(item->GetFileSystemPath());
                if (!local.open(QIODevice::ReadOnly))
                    return orError;
                entry.data = local.readAll();
            }
            // An entry with the same path is taken out before the new one is added, so putting an
            // item twice replaces it and a path stays unique in the archive.
            archive.entries.removeIf(
                [&entry](const TTestArchiveEntry &old) { return old.path == entry.path; });
            archive.entries.append(entry);
        }
        return archive.Save(Storage()->Path()) ? orSuccess : orError;
    }
};

// Test archives named "*.rec" that can also be unpacked and made new; a link storage on request.
class TRecordingStorage : public TTestStorage
{
    ZELVO_STORAGE_CLASS(TRecordingStorage)

public:
    // Building the object can write to the disk: a path without a file gets one at once. A file
    // that exists is not touched here, whatever it holds, so an archive's earlier entries survive
    // being opened for another put.
    TRecordingStorage(const QString &path, bool locked)
        : TTestStorage(path, locked)
    {
        // A new archive starts as an empty test archive.
        if (!QFileInfo::exists(path))
            TTestArchive().Save(path);
    }
    // Runs for the storages that cleanup() deletes as well as for those that go earlier, so a lock
    // left behind by a run is counted at the latest there.
    ~TRecordingStorage() override
    {
        if (Locked())
            ++Recording().lockedAtEnd;
    }
    // Goes by the name alone and looks at neither the content nor the other two arguments. A text
    // file named "two.rec" therefore counts as a storage, and the trouble shows when it is opened.
    // Case is ignored, so "data.REC" is one too.
    static bool IsStorageFile(const QString &path, TPathExistsResult, bool)
    {
        return path.endsWith(QLatin1String(".rec"), Qt::CaseInsensitive);
    }
    // Cuts a path inside an archive back to the archive file. For "/t/a.rec/d/f.txt" the search
    // finds ".rec/" at 4, and the first 4 + 4 characters are "/t/a.rec". Without anything below an
    // archive the result is an empty string. The first match counts, so for an archive within an
    // archive it is the outer one.
    static QString ExtractStorageRoot(const QString &path)
    {
        const qsizetype at = path.indexOf(QLatin1String(".rec/"));
        return at < 0 ? QString() : path.left(at + 4);
    }
    // Adds unpacking to what the test storage offers by itself; the unpack tests use "*.rec" files
    // as their sources.
    static TZelvoStorageOperationCapabilities OperationCapabilities()
    {
        return TTestStorage::OperationCapabilities()
               + TZelvoStorageOperationCapabilities{socCanUnarchive};
    }
    // Index 0 is the one kind of archive this class can make, and any other index gives nullptr,
    // so a caller counting up finds one entry and then the end. Each call makes a new object that
    // the caller owns, so a test may change it freely.
    static std::unique_ptr<TZelvoArchiveOptions> GetArchiveOptions(int idx)
    {
        if (idx != 0)
            return nullptr;
        auto options = std::make_unique<TZelvoArchiveOptions>();
        // Ties the options to this class, so that an archive made with them is written through
        // TRecordingStorage and obeys the faults set in Recording().
        options->SetStorageClass(&ZelvoStorageClass<TRecordingStorage>());
        options->SetArchiveName(QStringLiteral("Recording"));
        options->SetArchiveExt(QStringLiteral(".rec"));
        return options;
    }
    bool IsLinkStorage() const override { return Recording().link; }
    // Refuses the one folder named in unreadable, with an error message, and leaves the others to
    // the base class. The null check comes first because the call may come without a folder item,
    // and such a call is never refused.
    bool InternalOpen(const TZelvoFile *folderItem) override
    {
        if (folderItem && !Recording().unreadable.isEmpty()
            && folderItem->GetVirtualPath() == Recording().unreadable) {
            SetErrorMessage(QStringLiteral("Not listed"));
            return false;
        }
        return TTestStorage::InternalOpen(folderItem);
    }
    std::unique_ptr<TZelvoStorageOperation>
    CreateStorageOperation(TZelvoProgress *progress) override
    {
        // Returns no object at all, which a caller has to handle apart from an operation whose
        // transfers fail.
        if (Recording().fault == TFault::NoOperation)
            return nullptr;
        return std::make_unique<TRecordingOperation>(this, progress);
    }
};

// Folders get a trailing slash so that they can be told from files, and the list is sorted, so the
// tests compare content and not the order in which entries were written. An archive with folder
// "d" and file "d/f.txt" gives "d/", "d/f.txt".
QStringList entriesOf(const QString &archive)
{
    TTestArchive content;
    content.Load(archive);
    QStringList paths;
    for (const TTestArchiveEntry &entry : std::as_const(content.entries))
        paths << (entry.folder ? entry.path + u'/' : entry.path);
    paths.sort();
    return paths;
}

// A missing entry gives an empty array, which compares equal to an entry without data. The tests
// therefore put at least one byte into each file whose arrival they check.
QByteArray entryData(const QString &archive, const QString &path)
{
    TTestArchive content;
    content.Load(archive);
    const int index = content.IndexOf(path);
    return index < 0 ? QByteArray() : content.entries.at(index).data;
}

// The open root folder of an archive.
TZelvoFolder *archiveFolder(const QString &archive)
{
    // The caller owns the returned folder, which may be null. The tests either pass it straight to
    // runClass() or hold it in a TZelvoFolderPtr until they release it into the run.
    TZelvoFolderPtr folder = folderOf(TTestHostFile::FromPath(archive));
    if (folder)
        folder->OpenFolder({});
    return folder.release();
}

} // namespace

// Lets QTest::addColumn and QFETCH carry a TFault. The macro has to stand at global scope and
// after the enum is complete, which is why it comes between the namespace and the test class.
Q_DECLARE_METATYPE(TFault)

class TestStorageOperations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once, before the first test function. What is set up here is shared by
    // all of them and ends in cleanupTestCase(); what has to be fresh for each test belongs in
    // init().
    void initTestCase()
    {
        ScratchVolume::PrepareNamespace();
        initModules(fSettings);
        RegisterItemOperations();
    }
    // Qt Test calls this before each test function, and before each row of a function that has
    // data, so no row sees the settings of the one before.
    void init()
    {
        // The setup object comes first and the recording class is registered after it; cleanup()
        // undoes the two in the opposite order.
        fSetup = std::make_unique<TTestStorageSetup>();
        GlobalFolders().Storages().RegisterStorageClass(ZelvoStorageClass<TRecordingStorage>());
        Recording().link = false;
        Recording().failPut = false;
        Recording().newFiles.clear();
        Recording().fault = TFault::None;
        Recording().relativePaths = false;
        Recording().skip.clear();
        Recording().refuseDelete.clear();
        Recording().lockedAtEnd = 0;
        Recording().gets.clear();
        Recording().unreadable.clear();
    }
    void cleanup()
    {
        // The storages go first, while their class is still registered. Their destructors also add
        // to lockedAtEnd, so the check at the end of this function sees the locked ones among
        // them.
        GlobalFolders().Storages().DeleteAllStorages();
        GlobalFolders().Storages().UnregisterStorageClass(ZelvoStorageClass<TRecordingStorage>());
        fSetup.reset();
        // The tests install a history that is a local object of their own. It has ended with the
        // test function by now, so the global pointer is cleared before anything else can use it.
        SetZelvoUndoHistory(nullptr);
        // The checks come last because a failing QCOMPARE returns at once, and the teardown above
        // has to be complete before the next test starts.
        QCOMPARE(Recording().operationsAlive.load(), 0);
        QCOMPARE(Recording().lockedAtEnd.load(), 0);
    }
    void cleanupTestCase() { finalizeModules(); }

    // Neither side is a disk folder, so the items pass through the program's temporary folder: a
    // get from one archive and a put into the other. A nested file and one at the root show that
    // the folder structure survives both steps.
    void exchangeCopyBetweenArchives()
    {
        TempTree tree;
        const QString from = TTestArchive::Write(
            tree.path("from.ztst"), {{"d/", {}}, {"d/f.txt", "deep"}, {"top.txt", "top"}});
        const QString to = TTestArchive::Write(tree.path("to.ztst"), {});
        TZelvoFolderPtr source(archiveFolder(from));
        TZelvoFolderPtr destination(archiveFolder(to));
        // The exchange answers chrSlow, where a direct get from a storage to the disk answers
        // chrFast in storageGetRefusesToMoveOutOfALinkStorage(). The folders are asked about first
        // and released into the run afterwards.
        QCOMPARE(ZelvoOperationClass<TZelvoExchangeCopyOperation>().CanHandle(
                     otCopy, false, source.get(), destination.get(), QString()),
                 chrSlow);
        const TOutcome outcome = runClass(ZelvoOperationClass<TZelvoExchangeCopyOperation>(),
                                          otCopy,
                                          source.release(),
                                          destination.release());
        QVERIFY2(!outcome.error, qPrintable(outcome.log.join(u'\n')));
        QCOMPARE(entriesOf(to), QStringList({"d/", "d/f.txt", "top.txt"}));
        QCOMPARE(entryData(to, "d/f.txt"), QByteArray("deep"));
        // A copy leaves the source whole: "d/", "d/f.txt" and "top.txt".
        QCOMPARE(entriesOf(from).size(), 3);
        // The passage through the temporary folder leaves nothing there.
        QVERIFY(!QFileInfo::exists(JoinPath(GetProgramTempFolder(), "f.txt")));
        QVERIFY(!QFileInfo::exists(JoinPath(GetProgramTempFolder(), "top.txt")));
    }

    void exchangeMoveArchiveToDisk()
    {
        TempTree tree;
        // "d/e/" lies within "d/", so the source archive ends up empty only if the move removes
        // both levels of folders and not just the files.
        const QString from = TTestArchive::Write(
            tree.path("from.ztst"),
            {{"d/", {}}, {"d/e/", {}}, {"d/e/f.txt", "deep"}, {"top.txt", "top"}});
        tree.folder("dst");
        const TOutcome outcome = runClass(ZelvoOperationClass<TZelvoExchangeMoveOperation>(),
                                          otMove,
                                          archiveFolder(from),
                                          DiskFolderFromPath(tree.path("dst")));
        QVERIFY2(!outcome.error, qPrintable(outcome.log.join(u'\n')));
        QCOMPARE(tree.read("dst/d/e/f.txt"), QByteArray("deep"));
        QCOMPARE(tree.read("dst/top.txt"), QByteArray("top"));
        // Files gone after their own transfer, the emptied folders deepest first.
        QCOMPARE(entriesOf(from), QStringList());
        QVERIFY(partialFiles(tree.path("dst")).isEmpty());
    }

    // The get from the source archive works and the put into the destination fails, so the items
    // are fetched but never arrive. The sources may be deleted only after the second step, and
    // both have to be there still.
    void exchangeMoveKeepsWhatDidNotGo()
    {
        TempTree tree;
        const QString from
            = TTestArchive::Write(tree.path("from.ztst"), {{"a.txt", "a"}, {"b.txt", "b"}});
        const QString to = TTestArchive::Write(tree.path("to.rec"), {});
        Recording().failPut = true;
        const TOutcome outcome = runClass(
            ZelvoOperationClass<TZelvoExchangeMoveOperation>(),
            otMove,
            archiveFolder(from),
            archiveFolder(to),
            [](TZelvoOperation &operation) { operation.SetOperationOptions({ooNonStop}); });
        QVERIFY(outcome.error);
        QCOMPARE(entriesOf(from), QStringList({"a.txt", "b.txt"}));
        // The text is formatted here without its second argument, so only its first five
        // characters are looked for in the log.
        QVERIFY(outcome.log.join(u'\n').contains(
            FormatLangText(GetLangText(42165), {"a.txt", QString()}).left(5)));
    }

    // Asks three times about the same pair of folders and changes just the link flag or the
    // operation type in between. Being a link storage rules out the move alone; a copy is answered
    // as before.
    void storageGetRefusesToMoveOutOfALinkStorage()
    {
        TempTree tree;
        const QString archive = TTestArchive::Write(tree.path("a.rec"), {{"f.txt", "f"}});
        tree.folder("dst");
        TZelvoFolderPtr source(archiveFolder(archive));
        TZelvoFolderPtr destination(DiskFolderFromPath(tree.path("dst")));
        const TZelvoOperationClass &get = ZelvoOperationClass<TZelvoStorageGetOperation>();
        QCOMPARE(get.CanHandle(otMove, false, source.get(), destination.get(), {}), chrFast);
        Recording().link = true;
        QCOMPARE(get.CanHandle(otMove, false, source.get(), destination.get(), {}), chrNo);
        QCOMPARE(get.CanHandle(otCopy, false, source.get(), destination.get(), {}), chrFast);
        // Every lock taken to answer was ended.
        QCOMPARE(GlobalFolders().Storages().ObtainCount(), 0);
    }

    void copyWithAnUnreadFolderEndsInError_data()
    {
        QTest::addColumn<bool>("exchange"); // into an archive, else onto the disk
        // The operation type travels as a number and is cast back in the test, so the column needs
        // no metatype of its own.
        QTest::addColumn<int>("type");
        QTest::newRow("get, copy") << false << int(otCopy);
        QTest::newRow("get, move") << false << int(otMove);
        QTest::newRow("exchange, copy") << true << int(otCopy);
        QTest::newRow("exchange, move") << true << int(otMove);
    }
    void copyWithAnUnreadFolderEndsInError()
    {
        // The rest goes; the folder not listed in full makes the run's result, and a move
        // deletes nothing of a tree it does not know whole.
        QFETCH(bool, exchange);
        QFETCH(int, type);
        TempTree tree;
        // "ok/" is the part that has to arrive in every row. "bad/" exists in the archive with a
        // file in it, but InternalOpen() refuses to list it, so the run cannot learn of
        // "bad/g.txt".
        const QString archive = TTestArchive::Write(
            tree.path("a.rec"), {{"ok/", {}}, {"ok/f.txt", "f"}, {"bad/", {}}, {"bad/g.txt", "g"}});
        tree.folder("dst");
        const QString into = TTestArchive::Write(tree.path("into.ztst"), {});
        // Compared with the virtual path of the folder item, hence without the slash that
        // entriesOf() adds.
        Recording().unreadable = QStringLiteral("bad");
        // The exchange has a class each for copying and moving, while the storage get serves both
        // and is told by the operation type.
        const TZelvoOperationClass &operationClass
            = exchange ? (type == otMove ? ZelvoOperationClass<TZelvoExchangeMoveOperation>()
                                         : ZelvoOperationClass<TZelvoExchangeCopyOperation>())
                       : ZelvoOperationClass<TZelvoStorageGetOperation>();
        const TOutcome outcome
            = runClass(operationClass,
                       TZelvoOperationType(type),
                       archiveFolder(archive),
                       exchange ? archiveFolder(into) : DiskFolderFromPath(tree.path("dst")),
                       [](TZelvoOperation &operation) {
                           operation.SetOperationOptions({ooIncludeSubfolders});
                       });
        // The run carries on past the refused folder, so success of the other files must not hide
        // it: the closing text has to end with the one for a run with errors.
        QVERIFY2(outcome.error, qPrintable(outcome.finish));
        QVERIFY2(outcome.finish.endsWith(GetLangText(41179)), qPrintable(outcome.finish));
        if (exchange)
            QCOMPARE(entryData(into, "ok/f.txt"), QByteArray("f"));
        else
            QCOMPARE(tree.read("dst/ok/f.txt"), QByteArray("f"));
        // Holds for the copies as well as the moves: the folder that was not listed and the file
        // below it are still in the source.
        const QStringList left = entriesOf(archive);
        QVERIFY2(left.contains("bad/") && left.contains("bad/g.txt"), qPrintable(left.join(u' ')));
    }

    void archiveNames_data()
    {
        QTest::addColumn<QString>("specification");
        QTest::addColumn<QString>("archive");
        // The comparison of extensions has to ignore case, or the archive would be named
        // "data.REC.rec".
        QTest::newRow("extension kept") << "data.REC"
                                        << "data.REC";
        QTest::newRow("extension added") << "data"
                                         << "data.rec";
    }
    void archiveNames()
    {
        QFETCH(QString, specification);
        QFETCH(QString, archive);
        TempTree tree;
        tree.file("src/a.txt", "a");
        tree.folder("dst");
        TFakeUndoHistory undo;
        SetZelvoUndoHistory(&undo);
        // A mail program that takes the mail.
        QStringList mailed;
        SetSendMailHook([&mailed](const QString &, const QStringList &attachments) {
            mailed = attachments;
            return QString();
        });
        // The hook holds a reference to the local list, so it has to be gone before the list is.
        // The guard is declared after the list and therefore runs first, also when a failing check
        // leaves the function early.
        const auto noMail = qScopeGuard([] { SetSendMailHook({}); });
        const TOutcome outcome = runClass(ZelvoOperationClass<TZelvoStorageArchiveOperation>(),
                                          otArchive,
                                          diskSource(tree.path("src")),
                                          DiskFolderFromPath(tree.path("dst")),
                                          [&](TZelvoOperation &operation) {
                                              operation.SetDestinationSpecification(specification);
                                          });
        QVERIFY2(!outcome.error, qPrintable(outcome.log.join(u'\n')));
        // The full list of files is compared, so a leftover temporary file beside the archive
        // would fail the test as well as a wrong name.
        QCOMPARE(QDir(tree.path("dst")).entryList(QDir::Files), QStringList{archive});
        QCOMPARE(entryData(tree.path("dst/" + archive), "a.txt"), QByteArray("a"));
        // The archive is new here, so exactly one step is recorded, with its full path.
        // archiveFaults() shows the other case, an archive that was there before.
        QCOMPARE(undo.last()->steps, QStringList{"create " + tree.path("dst/" + archive)});
    }

    // Four runs work on the same "old.rec" one after the other, and each starts from what the last
    // one left on the disk. Moving or dropping one changes what the later ones find.
    void archiveFaults()
    {
        TempTree tree;
        tree.file("src/a.txt", "a");
        tree.file("src/sub/b.txt", "b");
        tree.folder("dst");
        const QString existing = TTestArchive::Write(tree.path("dst/old.rec"), {{"mine.txt", "m"}});
        TFakeUndoHistory undo;
        SetZelvoUndoHistory(&undo);
        // Opens both folders anew for each run, since runClass() takes them over. The argument
        // decides whether the sources are to be deleted once they are in the archive.
        const auto pack = [&](bool move) {
            return runClass(ZelvoOperationClass<TZelvoStorageArchiveOperation>(),
                            otArchive,
                            diskSource(tree.path("src")),
                            DiskFolderFromPath(tree.path("dst")),
                            [&](TZelvoOperation &operation) {
                                auto &archive
                                    = static_cast<TZelvoStorageArchiveOperation &>(operation);
                                // Without an extension, so it becomes "old.rec" and meets the
                                // archive that is already in the destination.
                                archive.SetDestinationSpecification(QStringLiteral("old"));
                                archive.SetOperationOptions({ooIncludeSubfolders});
                                auto options = TRecordingStorage::GetArchiveOptions(0);
                                // Has to be set before the options are handed over: after the
                                // std::move the local pointer is empty.
                                options->SetMoveToArchive(move);
                                archive.SetArchiveOptions(std::move(options));
                            });
        };
        // Into an existing archive: no create step, so undoing cannot take the user's archive.
        const TOutcome into = pack(false);
        QVERIFY2(!into.error, qPrintable(into.log.join(u'\n')));
        QCOMPARE(undo.last()->steps, QStringList());
        QCOMPARE(entryData(existing, "mine.txt"), QByteArray("m"));
        // The test archive puts each file under its own name.
        QCOMPARE(entryData(existing, "b.txt"), QByteArray("b"));

        // Move-to-archive whose archive is not written keeps every source.
        Recording().failPut = true;
        // The bytes of the file are compared afterwards and not just its entries, so an archive
        // rewritten with the same content in another form would be noticed too.
        const QByteArray before = readAll(existing);
        QVERIFY(pack(true).error);
        QCOMPARE(tree.read("src/a.txt"), QByteArray("a"));
        QCOMPARE(tree.read("src/sub/b.txt"), QByteArray("b"));
        QCOMPARE(readAll(existing), before);

        // Written but not complete (the test archive drops the folder of "sub/b.txt"): the check
        // that lists the archive back keeps every source.
        Recording().failPut = false;
        // The put itself succeeds and stores "b.txt" where the source was "sub/b.txt". The run has
        // to fail on the comparison alone, as no transfer reports an error here.
        const TOutcome incomplete = pack(true);
        QVERIFY(incomplete.error);
        QCOMPARE(tree.read("src/sub/b.txt"), QByteArray("b"));

        // Written and found complete: the sources go.
        QVERIFY(QDir(tree.path("src/sub")).removeRecursively());
        // With "src/sub" removed, "a.txt" is the one source left. It lies at the root, so the name
        // it is stored under equals its relative path and the check finds nothing missing.
        const TOutcome moved = pack(true);
        QVERIFY2(!moved.error, qPrintable(moved.log.join(u'\n')));
        QVERIFY(!tree.exists("src/a.txt"));
        QCOMPARE(entryData(existing, "a.txt"), QByteArray("a"));
    }

    void unarchiveGoesOnAfterADamagedArchive()
    {
        TempTree tree;
        tree.folder("src");
        TTestArchive::Write(tree.path("src/one.rec"), {{"one.txt", "1"}});
        // The name makes it an archive for IsStorageFile(), but the content cannot be loaded.
        // CanHandle() below still answers chrFast, so the damage shows only during the run.
        tree.file("src/two.rec", "this is no archive");
        TTestArchive::Write(tree.path("src/three.rec"), {{"d/", {}}, {"d/three.txt", "3"}});
        tree.folder("dst");
        TZelvoFolderPtr source(diskSource(tree.path("src")));
        TZelvoFolderPtr destination(DiskFolderFromPath(tree.path("dst")));
        QCOMPARE(ZelvoOperationClass<TZelvoStorageUnarchiveOperation>().CanHandle(
                     otUnarchive, false, source.get(), destination.get(), {}),
                 chrFast);
        const TOutcome outcome = runClass(
            ZelvoOperationClass<TZelvoStorageUnarchiveOperation>(),
            otUnarchive,
            source.release(),
            destination.release(),
            [](TZelvoOperation &operation) { operation.SetOperationOptions({ooNonStop}); });
        // The run counts as failed although two of the three archives were unpacked, and the log
        // has to give the full path of the one that was not.
        QVERIFY(outcome.error);
        QVERIFY2(tree.exists("dst/one.txt"), qPrintable(outcome.log.join(u'\n')));
        QCOMPARE(tree.read("dst/one.txt"), QByteArray("1"));
        QCOMPARE(tree.read("dst/d/three.txt"), QByteArray("3"));
        QVERIFY(outcome.log.join(u'\n').contains(tree.path("src/two.rec")));
    }

    // A typed destination folder that is not there yet: made, and each archive unpacks into it;
    // the progress line names the archive being unpacked. A mask leaves the folder as it is.
    void unarchiveIntoATypedNewFolder_data()
    {
        QTest::addColumn<QString>("specification");
        QTest::addColumn<QString>("into"); // below dst
        QTest::newRow("one new folder") << "new"
                                        << "new";
        QTest::newRow("two new folders") << "new/deeper"
                                         << "new/deeper";
        QTest::newRow("a folder that is there") << "there"
                                                << "there";
        // An empty second column stands for "dst" itself, the folder the run was given. The test
        // then adds no further part to its paths.
        QTest::newRow("every name") << "*.*"
                                    << "";
        QTest::newRow("a mask") << "*.txt"
                                << "";
    }
    void unarchiveIntoATypedNewFolder()
    {
        QFETCH(QString, specification);
        QFETCH(QString, into);
        TempTree tree;
        tree.folder("src");
        TTestArchive::Write(tree.path("src/one.rec"), {{"one.txt", "1"}});
        TTestArchive::Write(tree.path("src/two.rec"), {{"d/", {}}, {"d/two.txt", "2"}});
        // Made in every row, so "dst" exists throughout, while the folders called "new" have to be
        // made by the run.
        tree.folder("dst/there");
        TZelvoFolderPtr source(diskSource(tree.path("src")));
        const TOutcome outcome = runClass(ZelvoOperationClass<TZelvoStorageUnarchiveOperation>(),
                                          otUnarchive,
                                          source.release(),
                                          DiskFolderFromPath(tree.path("dst")),
                                          [&](TZelvoOperation &operation) {
                                              operation.SetDestinationSpecification(specification);
                                          });
        QVERIFY2(!outcome.error, qPrintable(outcome.log.join(u'\n')));
        const QString folder
            = into.isEmpty() ? QStringLiteral("dst") : QStringLiteral("dst/") + into;
        QCOMPARE(tree.read(folder + QStringLiteral("/one.txt")), QByteArray("1"));
        QCOMPARE(tree.read(folder + QStringLiteral("/d/two.txt")), QByteArray("2"));
        const QString destination = tree.path(folder);
        // Both gets must have the same destination, and the progress line has to change from
        // "one.rec" to "two.rec" in between. The extra parentheses keep the commas within the
        // braces from being read as further macro arguments.
        QCOMPARE(Recording().gets,
                 (QList<QStringList>{{destination, "one.rec", tree.path("src"), destination},
                                     {destination, "two.rec", tree.path("src"), destination}}));
    }

    // A folder that cannot be made stops the run with the reason, before any archive unpacks.
    void unarchiveIntoAFolderThatCannotBeMade()
    {
        TempTree tree;
        tree.folder("src");
        TTestArchive::Write(tree.path("src/one.rec"), {{"one.txt", "1"}});
        // "taken" is a file, so "taken/new" cannot be made below it, whatever rights the test runs
        // with.
        tree.file("dst/taken", "a file where the folder should go");
        TZelvoFolderPtr source(diskSource(tree.path("src")));
        const TOutcome outcome
            = runClass(ZelvoOperationClass<TZelvoStorageUnarchiveOperation>(),
                       otUnarchive,
                       source.release(),
                       DiskFolderFromPath(tree.path("dst")),
                       [](TZelvoOperation &operation) {
                           operation.SetDestinationSpecification(QStringLiteral("taken/new"));
                       });
        QVERIFY(outcome.error);
        // No get was begun, so the run stopped at the folder and did not go on to unpack somewhere
        // else. The one message has to name the whole path that could not be made.
        QVERIFY(Recording().gets.isEmpty());
        QCOMPARE(outcome.messages.size(), 1);
        QVERIFY2(outcome.messages.first().contains(tree.path("dst/taken/new")),
                 qPrintable(outcome.messages.first()));
        QVERIFY(!tree.exists("dst/one.txt"));
    }

    void newTextFileAsksForItsName()
    {
        TempTree tree;
        const QString archive = TTestArchive::Write(tree.path("a.rec"), {});
        TZelvoFolderPtr folder(archiveFolder(archive));
        const TZelvoOperationClass &newText = ZelvoOperationClass<TZelvoStorageNewTextOperation>();
        // The same open folder serves as source and destination, since the new file goes into the
        // folder the user is in.
        QCOMPARE(newText.CanHandle(otNewTextFile, false, folder.get(), folder.get(), {}), chrFast);
        QVERIFY(newText.GetOperationExOptions().contains(ooExecuteDirect));
        // For the run a second folder object is opened on the same archive: runClass() takes over
        // both arguments, so one object must not be passed twice.
        TZelvoFolderPtr source(archiveFolder(archive));
        const TOutcome outcome
            = runClass(newText, otNewTextFile, source.release(), folder.release());
        QVERIFY(!outcome.error);
        // The test sets no name anywhere, so this is the name the operation arrives at by itself,
        // and it must reach the storage exactly once.
        QCOMPARE(Recording().newFiles, QStringList{"New File.txt"});
        QCOMPARE(GlobalFolders().Storages().ObtainCount(), 0);
    }

    // Below 100 items each new file is reported; from 100 on one refresh of the destination.
    void exchangeReportsEachItemBelow100()
    {
        // The two counts lie on either side of the limit: 99 files give 99 reports of an added
        // item and no refresh, 100 files give no such report and one refresh.
        for (const int count : {99, 100}) {
            TempTree tree;
            QList<QPair<QString, QByteArray>> content;
            for (int i = 0; i < count; ++i)
                content.append({QStringLiteral("f%1.txt").arg(i), "x"});
            const QString from = TTestArchive::Write(tree.path("from.ztst"), content);
            tree.folder("dst");
            // Flushed before the recorder exists, so that reports still waiting from the setup or
            // the round before are not counted as this run's. The flush after the run brings in
            // its own reports before they are counted.
            TReportRecorder::flush();
            TReportRecorder recorder;
            const TOutcome outcome = runClass(ZelvoOperationClass<TZelvoExchangeCopyOperation>(),
                                              otCopy,
                                              archiveFolder(from),
                                              DiskFolderFromPath(tree.path("dst")));
            TReportRecorder::flush();
            QVERIFY2(!outcome.error, qPrintable(outcome.log.join(u'\n')));
            QCOMPARE(QDir(tree.path("dst")).entryList(QDir::Files).size(), count);
            QCOMPARE(recorder.count(utAdded), count == 99 ? 99 : 0);
            QCOMPARE(recorder.count(utRefresh), count == 99 ? 0 : 1);
            // The path differs as well: a report on an item names something below "dst", the
            // refresh names "dst" itself.
            if (count == 99)
                QVERIFY(recorder.reports.first().second.startsWith(tree.path("dst/")));
            else
                QCOMPARE(recorder.reports.first().second, tree.path("dst"));
        }
    }

    // A destination volume that fills up during a fetch keeps what arrived whole and nothing of
    // the file that did not fit.
    void exchangeCopyOntoAFullVolume()
    {
        ScratchVolume volume;
        QString why;
        // Where the volume cannot be mounted the test is skipped with the reason and not failed.
        if (!volume.mountTemporary(why, "size=16k,mode=0755"))
            QSKIP(qPrintable(why));
        TempTree tree;
        // "big.bin" has 65536 bytes, four times the 16 KiB of the volume, while "small.txt" has
        // five. The source archive lies in the temporary tree and takes no space on the volume.
        const QString from = TTestArchive::Write(
            tree.path("from.ztst"), {{"small.txt", "small"}, {"big.bin", QByteArray(65536, 'b')}});
        const TOutcome outcome = runClass(
            ZelvoOperationClass<TZelvoExchangeCopyOperation>(),
            otCopy,
            archiveFolder(from),
            DiskFolderFromPath(volume.path()),
            [](TZelvoOperation &operation) { operation.SetOperationOptions({ooNonStop}); });
        QVERIFY(outcome.error);
        QCOMPARE(readAll(volume.path("small.txt")), QByteArray("small"));
        // Neither the file under its final name nor a partial one may remain; what was written of
        // it before the space ran out has to be removed again.
        QVERIFY(!QFileInfo::exists(volume.path("big.bin")));
        QCOMPARE(partialFiles(volume.path()), QList<QByteArray>());
        QVERIFY(outcome.log.join(u'\n').contains(FormatLangArg(GetLangText(42166), "big.bin")));
    }

    // A source that cannot be deleted after its transfer stays where it was and fails the move;
    // its copy stays too, and the other source goes.
    void exchangeMoveKeepsAnUndeletableSource()
    {
        TempTree tree;
        // The source has to be a "*.rec" archive here, as only the recording operation looks at
        // refuseDelete.
        const QString from
            = TTestArchive::Write(tree.path("from.rec"), {{"a.txt", "a"}, {"b.txt", "b"}});
        tree.folder("dst");
        Recording().refuseDelete = {QStringLiteral("b.txt")};
        const TOutcome outcome = runClass(
            ZelvoOperationClass<TZelvoExchangeMoveOperation>(),
            otMove,
            archiveFolder(from),
            DiskFolderFromPath(tree.path("dst")),
            [](TZelvoOperation &operation) { operation.SetOperationOptions({ooNonStop}); });
        QVERIFY(outcome.error);
        QCOMPARE(entriesOf(from), QStringList{"b.txt"});
        QCOMPARE(entryData(from, "b.txt"), QByteArray("b"));
        QCOMPARE(tree.read("dst/a.txt"), QByteArray("a"));
        QCOMPARE(tree.read("dst/b.txt"), QByteArray("b"));
        // The refusal is told once and names the item, so the user learns which source is still
        // there beside its copy.
        QCOMPARE(outcome.messages, QStringList{FormatLangArg(GetLangText(40474), "b.txt")});
    }

    // A move into a storage deletes only what went in: the item the user skipped stays.
    void movePutKeepsSkippedItems()
    {
        TempTree tree;
        tree.file("src/a.txt", "a");
        tree.file("src/b.txt", "b");
        const QString to = TTestArchive::Write(tree.path("to.rec"), {});
        // The put marks this item with caSkip and still returns orSuccess. The move cannot go by
        // the result of the call alone and has to look at each item before it deletes the source.
        Recording().skip = {QStringLiteral("b.txt")};
        const TOutcome outcome = runClass(ZelvoOperationClass<TZelvoStoragePutOperation>(),
                                          otMove,
                                          diskSource(tree.path("src")),
                                          archiveFolder(to));
        QVERIFY2(!outcome.error, qPrintable(outcome.log.join(u'\n')));
        QCOMPARE(entriesOf(to), QStringList{"a.txt"});
        QCOMPARE(entryData(to, "a.txt"), QByteArray("a"));
        QVERIFY(!tree.exists("src/a.txt"));
        QCOMPARE(tree.read("src/b.txt"), QByteArray("b"));
    }

    // A put and a new archive keep each item's folder below the destination; moving into the
    // archive then takes the emptied folders along.
    void relativePathsKept()
    {
        TempTree tree;
        tree.file("src/a.txt", "a");
        tree.file("src/sub/b.txt", "b");
        tree.file("src/sub/deeper/c.txt", "c");
        const QString to = TTestArchive::Write(tree.path("to.rec"), {});
        // Switches to putKeepingFolders(). The plain put would store all three files side by side,
        // as archiveFaults() shows with "b.txt".
        Recording().relativePaths = true;
        const TOutcome put = runClass(ZelvoOperationClass<TZelvoStoragePutOperation>(),
                                      otCopy,
                                      diskSource(tree.path("src")),
                                      archiveFolder(to),
                                      [](TZelvoOperation &operation) {
                                          operation.SetOperationOptions({ooIncludeSubfolders});
                                      });
        QVERIFY2(!put.error, qPrintable(put.log.join(u'\n')));
        QCOMPARE(entriesOf(to),
                 QStringList({"a.txt", "sub/", "sub/b.txt", "sub/deeper/", "sub/deeper/c.txt"}));
        QCOMPARE(entryData(to, "sub/deeper/c.txt"), QByteArray("c"));

        // The first run was a copy, so the same source tree is still complete for packing it into
        // a new archive.
        tree.folder("dst");
        const TOutcome packed
            = runClass(ZelvoOperationClass<TZelvoStorageArchiveOperation>(),
                       otArchive,
                       diskSource(tree.path("src")),
                       DiskFolderFromPath(tree.path("dst")),
                       [](TZelvoOperation &operation) {
                           auto &archive = static_cast<TZelvoStorageArchiveOperation &>(operation);
                           archive.SetDestinationSpecification("packed");
                           archive.SetOperationOptions({ooIncludeSubfolders});
                           auto options = TRecordingStorage::GetArchiveOptions(0);
                           // The sources go only if the new archive is found complete, which it is
                           // here because the folders are kept. The same setting fails in
                           // archiveFaults(), where the folder of "sub/b.txt" is lost.
                           options->SetMoveToArchive(true);
                           archive.SetArchiveOptions(std::move(options));
                       });
        QVERIFY2(!packed.error, qPrintable(packed.log.join(u'\n')));
        // The folders come along for entries of their own.
        QCOMPARE(entriesOf(tree.path("dst/packed.rec")),
                 QStringList({"a.txt", "sub/", "sub/b.txt", "sub/deeper/", "sub/deeper/c.txt"}));
        QCOMPARE(entryData(tree.path("dst/packed.rec"), "sub/b.txt"), QByteArray("b"));
        // Folders are listed along with files, so "sub" and "sub/deeper" must be gone too and not
        // merely empty.
        QCOMPARE(QDir(tree.path("src")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // An archive made to go with a mail is the mail's: undoing the run must not take it away.
    void archiveForMailRecordsNoUndoStep()
    {
        TempTree tree;
        tree.file("src/a.txt", "a");
        tree.folder("dst");
        TFakeUndoHistory undo;
        SetZelvoUndoHistory(&undo);
        // A mail program that takes the mail.
        QStringList mailed;
        SetSendMailHook([&mailed](const QString &, const QStringList &attachments) {
            mailed = attachments;
            return QString();
        });
        const auto noMail = qScopeGuard([] { SetSendMailHook({}); });
        const TOutcome outcome = runClass(ZelvoOperationClass<TZelvoStorageArchiveOperation>(),
                                          otArchive,
                                          diskSource(tree.path("src")),
                                          DiskFolderFromPath(tree.path("dst")),
                                          [](TZelvoOperation &operation) {
                                              operation.SetDestinationSpecification("mail");
                                              // The one setting that matters for the result: with
                                              // it the new archive is handed to the mail hook, and
                                              // no create step is recorded, unlike in
                                              // archiveNames().
                                              operation.SetSpecialOptions({soAttachToMail});
                                          });
        QVERIFY2(!outcome.error, qPrintable(outcome.log.join(u'\n')));
        QCOMPARE(entryData(tree.path("dst/mail.rec"), "a.txt"), QByteArray("a"));
        QCOMPARE(mailed, QStringList{tree.path("dst/mail.rec")});
        // The run still has its entry in the history, but the entry holds no step, so there is
        // nothing in it that could delete the archive.
        QCOMPARE(undo.last()->steps, QStringList());
    }

    // Whatever breaks (no operation object, a failing or a throwing transfer), the storage's lock
    // ends with the run and nothing changed.
    void storageLockEndsAfterEveryFailure_data()
    {
        QTest::addColumn<int>("classIndex");
        QTest::addColumn<TFault>("fault");
        // The position in this list is what the test receives as classIndex, so the order must
        // match the arrays of classes and types there. Five operations with three faults each give
        // 15 rows, named like "get, fails".
        const char *const classes[] = {"get", "put", "delete", "new text", "archive"};
        const std::pair<const char *, TFault> faults[] = {{"no operation", TFault::NoOperation},
                                                          {"fails", TFault::Fails},
                                                          {"throws", TFault::Throws}};
        for (int c = 0; c < 5; ++c)
            for (const auto &[name, fault] : faults)
                QTest::addRow("%s, %s", classes[c], name) << c << fault;
    }
    void storageLockEndsAfterEveryFailure()
    {
        QFETCH(int, classIndex);
        QFETCH(TFault, fault);
        TempTree tree;
        tree.file("src/a.txt", "a");
        tree.folder("dst");
        const QString archive = TTestArchive::Write(tree.path("a.rec"), {{"in.txt", "in"}});
        const QByteArray archiveBefore = readAll(archive);
        // Read with the same index as the list of types below and the switch, so a new operation
        // needs its entry in all of them, at the same position.
        const TZelvoOperationClass *const classes[]
            = {&ZelvoOperationClass<TZelvoStorageGetOperation>(),
               &ZelvoOperationClass<TZelvoStoragePutOperation>(),
               &ZelvoOperationClass<TZelvoStorageDeleteOperation>(),
               &ZelvoOperationClass<TZelvoStorageNewTextOperation>(),
               &ZelvoOperationClass<TZelvoStorageArchiveOperation>()};
        const TZelvoOperationType types[] = {otCopy, otCopy, otDelete, otNewTextFile, otArchive};
        TZelvoFolder *source = nullptr;
        TZelvoFolder *destination = nullptr;
        switch (classIndex) {
        case 0:
            source = archiveFolder(archive);
            destination = DiskFolderFromPath(tree.path("dst"));
            break;
        case 1:
            source = diskSource(tree.path("src"));
            destination = archiveFolder(archive);
            break;
        case 2:
        case 3:
            // Deleting and making a file work within the archive, so both sides are folders of it.
            // They are opened separately because the run takes over each of them.
            source = archiveFolder(archive);
            destination = archiveFolder(archive);
            break;
        default:
            // Packing starts from two disk folders; the storage that has to let go of its lock is
            // the one the run makes for the new archive.
            source = diskSource(tree.path("src"));
            destination = DiskFolderFromPath(tree.path("dst"));
            break;
        }
        Recording().fault = fault;
        const TOutcome outcome
            = runClass(*classes[classIndex], types[classIndex], source, destination);
        QVERIFY(outcome.error);
        // The first check counts the locks still held now, the second the storages already
        // destroyed while locked. cleanup() repeats the second after it has deleted the rest.
        QCOMPARE(GlobalFolders().Storages().ObtainCount(), 0);
        QCOMPARE(Recording().lockedAtEnd.load(), 0);
        QCOMPARE(Recording().newFiles, QStringList());
        // Compared byte for byte, so a failed put, delete or new file may not even have rewritten
        // the archive.
        QCOMPARE(readAll(archive), archiveBefore);
        QCOMPARE(tree.read("src/a.txt"), QByteArray("a"));
        QCOMPARE(QDir(tree.path("dst")).entryList(QDir::Files).filter("a.txt"), QStringList());
    }

private:
    // Belongs to the test object, so the folder outlasts all test functions and cleanupTestCase(),
    // and is removed from the disk afterwards.
    QTemporaryDir fSettings;
    // Made in init() and reset in cleanup(), so it exists exactly while a test function or a data
    // row runs.
    std::unique_ptr<TTestStorageSetup> fSetup;
};

// Runs the tests on a QCoreApplication, so no display is needed. The include after it is required
// because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestStorageOperations)
#include "tst_storageoperations.moc"
