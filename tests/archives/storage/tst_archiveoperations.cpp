// The 7-Zip archive storage on the program's own paths: get, put and delete started through the
// operations engine (direct execution), rename through the item, each checked by content and by
// "7z l -slt"; then the faults: a full volume under a put, an abort in the middle of a put and of a
// get, a put into an archive opened from inside another, a volume set, a listing the user left,
// and a link in the destination that an entry chosen inside a folder would have gone through.
#include "archives/storage/tzelvo7ziparchive.h"
#include "archives/storage/tzelvo7ziparchiveoperation.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvostoragefile.h"
#include "filesystem/tzelvostoragefolder.h"
#include "filesystem/tzelvostorages.h"
#include "foundation/languages.h"
#include "operations/zelvoitemoperations.h"
#include "operations/zelvostorageoperations.h"
#include "tests/common/archivefolders.h"
#include "tests/common/operationrequest.h"
#include "tests/operations/copytestsupport.h"
#include "tests/operations/itemoperationsupport.h"
#include "writertree.h"

#include <QDirIterator>
#include <QElapsedTimer>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <csignal>
#include <optional>

using namespace WriterTree;

namespace {

bool run7z(const QStringList &arguments, const QString &folder)
{
    return ArchiveFixtures::Run(QStringLiteral("7z"), arguments, folder);
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Every entry below a folder, hidden ones too, relative and sorted: a temporary or partial file
// left by an operation shows here.
QStringList entriesBelow(const QString &root)
{
    QStringList entries;
    QDirIterator it(root,
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << QDir(root).relativeFilePath(it.next());
    entries.sort();
    return entries;
}

QStringList paths(const QString &archive)
{
    QStringList result = Listing(archive).keys();
    result.sort();
    return result;
}

// One start through the engine with direct execution, every question answered yes, until the
// process has gone; what it wrote to "Operations.log" and showed comes back.
struct TStarted
{
    TStartOperationResult start = sorNotSupported;
    QStringList log;
    QStringList messages;
};

TStarted startOperation(TZelvoOperationType type,
                        TZelvoFolder *source,
                        TZelvoFolder *destination,
                        bool nonStop = false,
                        std::optional<TZelvoNonStopConflict> conflict = std::nullopt,
                        TZelvoOperationSpecialOptions special = {})
{
    TStarted run;
    SetShowConfirmationHook([](TConfirmationType,
                               TZelvoFile *,
                               TZelvoFile *,
                               bool *,
                               TZelvoOperationType,
                               TConfirmationResults) { return crOneYes; });
    SetMessageDlgCheckHook(
        [&](const QString &msg, TMsgDlgType, TMsgDlgButtons, int, const QString &, bool &) {
            run.messages << msg;
            return int(mrOk);
        });
    SetMessageDlgHook([&](const QString &msg, TMsgDlgType, TMsgDlgButtons, int) {
        run.messages << msg;
        return int(mrOk);
    });
    const QString logFile = OperationsLogFileName();
    QFile::remove(logFile);
    auto extra = std::make_unique<TZelvoOperationExtraOptions>();
    extra->SetExecuteDirect(true);
    extra->SetSpecialOptions(special);
    if (nonStop) {
        extra->SetNonStop(true);
        extra->SetNonStopError(nseSkipOnError);
    }
    if (conflict) {
        // As "Extract here" starts it: without a dialog, conflicts decided by the rule.
        extra->SetNonStop(true);
        extra->SetNonStopConflict(*conflict);
    }
    run.start = GlobalOperationHandler()->StartOperations(MakeRequest(
        type, CloneOf(source, false), CloneOf(destination, true), nullptr, std::move(extra)));
    WaitInMainThread([] { return GlobalOperationHandler()->ProcessCount() == 0; }, 300000);
    ClearOperationHooks();
    QFile file(logFile);
    if (file.open(QIODevice::ReadOnly))
        run.log = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
    return run;
}

// The run's end line tells of errors (the start itself succeeded).
bool failed(const TStarted &run)
{
    return run.start == sorOK
           && run.log.join(u'\n').contains(QLatin1String("Completed with errors"));
}

// Progress for a direct operation: aborts once more than AbortAfterBytes went through.
class TAbortingProgress : public TZelvoProgress
{
public:
    explicit TAbortingProgress(qint64 abortAfterBytes)
        : fAbortAfterBytes(abortAfterBytes)
    {}
    std::atomic<qint64> Bytes{0};
    QStringList Lines;

    bool GetAborted() override { return Bytes.load() > fAbortAfterBytes; }
    void SafeProgress(const QString &, qint64 delta, qint32, TZelvoProgressOptions options) override
    {
        if (options.contains(poDeltaProgress) && delta > 0)
            Bytes += delta;
    }
    TConfirmationResult SafeGetConfirmation(TConfirmationType,
                                            TZelvoFile *,
                                            TZelvoFile *,
                                            TConfirmationResults) override
    {
        return crOneYes;
    }
    void SafeLog(const QString &line) override { Lines.append(line); }
    void SafeShowMessage(const QString &msg, TMsgDlgType) override { Lines.append(msg); }

private:
    const qint64 fAbortAfterBytes;
};

std::unique_ptr<TZelvo7ZipArchiveOperation> operationOn(TZelvoStorage &storage,
                                                        TZelvoProgress *progress)
{
    return std::unique_ptr<TZelvo7ZipArchiveOperation>(static_cast<TZelvo7ZipArchiveOperation *>(
        storage.CreateStorageOperation(progress).release()));
}

// Sets the file size limit of the process for its lifetime (and ignores the signal a write past
// it raises): the stand-in for a full disk where no small volume can be mounted.
class TFileSizeLimit
{
public:
    explicit TFileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &fOld);
        fOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = fOld;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~TFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &fOld);
        std::signal(SIGXFSZ, fOldHandler);
    }

private:
    rlimit fOld = {};
    void (*fOldHandler)(int) = nullptr;
};

} // namespace

class tst_ArchiveOperations : public QObject
{
    Q_OBJECT

    QTemporaryDir fSettings;
    std::unique_ptr<TempTree> fTree;

    QString path(const QString &relative) const { return fTree->path(relative); }
    QString source() const { return fTree->path(QStringLiteral("src")); }
    // An archive made by 7z of the source tree's docs and top.txt (and more when named).
    QString make(const QString &archive,
                 const QStringList &switches = {},
                 const QStringList &names = {QStringLiteral("docs"), QStringLiteral("top.txt")})
    {
        if (!run7z(QStringList{QStringLiteral("a"), QStringLiteral("-bd")} + switches
                       + QStringList{archive} + names,
                   source()))
            return QString();
        return archive;
    }

private Q_SLOTS:
    void initTestCase()
    {
        ScratchVolume::PrepareNamespace();
        copytest::initModules(fSettings);
        RegisterItemOperations();
        RegisterStorageFolderClasses();
        RegisterArchiveStorages();
    }
    void cleanupTestCase()
    {
        GlobalFolders().Storages().DeleteAllStorages();
        UnregisterArchiveStorages();
        UnregisterStorageFolderClasses();
        copytest::finalizeModules();
    }
    void init()
    {
        fTree = std::make_unique<TempTree>();
        fTree->file(QStringLiteral("src/docs/a.txt"), "alpha");
        fTree->file(QStringLiteral("src/docs/sub/b.txt"), "beta");
        fTree->file(QStringLiteral("src/top.txt"), "top");
    }
    void cleanup()
    {
        GlobalFolders().Storages().DeleteAllStorages();
        fTree.reset();
    }

    void getPutDeleteAndRenameOnTheProgramsPaths()
    {
        const QString archive = make(path("a.7z"));
        QVERIFY(!archive.isEmpty());

        // Get: chosen inside docs, docs/sub lands directly in the destination.
        TZelvoFolderPtr sourceFolder = chosen(archive, QStringLiteral("docs"), {"docs/sub"});
        QVERIFY(sourceFolder);
        TZelvoFolderPtr destination(DiskFolderFromPath(fTree->folder(QStringLiteral("out"))));
        TStarted run = startOperation(otCopy, sourceFolder.get(), destination.get());
        QCOMPARE(run.start, sorOK);
        QVERIFY2(!failed(run), qPrintable(run.log.join(u'\n')));
        QCOMPARE(entriesBelow(path("out")), (QStringList{"sub", "sub/b.txt"}));
        QCOMPARE(fileBytes(path("out/sub/b.txt")), "beta");

        // Put: a disk file into docs.
        fTree->file(QStringLiteral("local/new.txt"), "fresh");
        TZelvoFolderPtr local = copytest::sourceFolderOf(path("local"), {"new.txt"});
        TZelvoFolderPtr docs = archiveFolder(archive, QStringLiteral("docs"));
        run = startOperation(otCopy, local.get(), docs.get());
        QCOMPARE(run.start, sorOK);
        QCOMPARE(Listing(archive).value("docs/new.txt").value("Size"), QStringLiteral("5"));
        TempTree put;
        QVERIFY(Extract(archive, put.path()));
        QCOMPARE(put.read("docs/new.txt"), "fresh");
        QCOMPARE(put.read("docs/a.txt"), "alpha");
        QCOMPARE(fileBytes(path("local/new.txt")), "fresh");

        // Delete: one file of docs.
        TZelvoFolderPtr doomed = chosen(archive, QStringLiteral("docs"), {"docs/a.txt"});
        run = startOperation(otDelete, doomed.get(), nullptr);
        QCOMPARE(run.start, sorOK);
        QCOMPARE(paths(archive),
                 (QStringList{"docs", "docs/new.txt", "docs/sub", "docs/sub/b.txt", "top.txt"}));

        // Rename: the panel renames an item through the item itself.
        std::unique_ptr<TZelvoFile> top;
        {
            TZelvoStorageLock storage(
                GlobalFolders().Storages().GetAndLockStorage(archive, true, true));
            top = storage->FindFile(QStringLiteral("top.txt"));
        }
        QVERIFY(top);
        QVERIFY(top->CanSetName());
        QVERIFY(top->SetName(QStringLiteral("renamed.txt")));
        QCOMPARE(
            paths(archive),
            (QStringList{"docs", "docs/new.txt", "docs/sub", "docs/sub/b.txt", "renamed.txt"}));
        TempTree renamed;
        QVERIFY(Extract(archive, renamed.path()));
        QCOMPARE(renamed.read("renamed.txt"), "top");
        QVERIFY(Test(archive));
        QCOMPARE(GlobalFolders().Storages().ObtainCount(), 0);
    }

    // A put that runs out of space leaves the archive as it was and nothing else behind; a put
    // into a new archive leaves no archive.
    void putOntoAFullVolume()
    {
        QByteArray random = RandomBytes(512 * 1024, 11);
        for (qsizetype i = 0; i < random.size(); ++i)
            random[i] = char(random[i] ^ (i * 2654435761u >> 13)); // hardly compressible
        fTree->file(QStringLiteral("local/big.bin"), random);
        ScratchVolume volume;
        QString why;
        std::unique_ptr<TFileSizeLimit> limit;
        QString folder;
        if (volume.mountTemporary(why, "size=128k,mode=0755")) {
            folder = volume.path();
        } else {
            // No volume of our own: writes past 96 KiB fail as they would on a full disk.
            qInfo("no small volume (%s): a file size limit stands in", qPrintable(why));
            folder = fTree->folder(QStringLiteral("limited"));
        }
        const QString archive = folder + QStringLiteral("/a.7z");
        QVERIFY(QFile::copy(make(path("a.7z")), archive));
        const QByteArray before = fileBytes(archive);
        if (!volume.isMounted())
            limit = std::make_unique<TFileSizeLimit>(96 * 1024);

        TZelvoFolderPtr local = copytest::sourceFolderOf(path("local"), {"big.bin"});
        TZelvoFolderPtr top = archiveFolder(archive);
        const TStarted run = startOperation(otCopy, local.get(), top.get(), true);
        QVERIFY2(failed(run), qPrintable(run.log.join(u'\n')));
        if (volume.isMounted())
            QVERIFY(run.log.join(u'\n').contains(Platform::ErrorText(ENOSPC)));
        QCOMPARE(fileBytes(archive), before);
        QCOMPARE(entriesBelow(folder), QStringList{"a.7z"});

        // Into a new archive: the pack operation's storage object, outside the registry.
        const QString fresh = folder + QStringLiteral("/new.7z");
        std::unique_ptr<TZelvoStorage> storage(
            ZelvoStorageClass<TZelvo7ZipArchive>().Create(fresh, false));
        storage->BeginLock();
        TAbortingProgress progress(std::numeric_limits<qint64>::max());
        local = copytest::sourceFolderOf(path("local"), {"big.bin"});
        QCOMPARE(operationOn(*storage, &progress)->OperationPut(local.get(), {}, {}, false),
                 orError);
        storage->EndLock();
        QCOMPARE(entriesBelow(folder), QStringList{"a.7z"});
        QVERIFY(!progress.Lines.isEmpty());
        limit.reset();
        QCOMPARE(fileBytes(archive), before);
    }

    // A rename in an archive on a full volume: the item tells why (the panel shows it), naming
    // the archive, and the archive stays as it was.
    void renameOnAFullVolume()
    {
        QByteArray random = RandomBytes(512 * 1024, 17);
        for (qsizetype i = 0; i < random.size(); ++i)
            random[i] = char(random[i] ^ (i * 2654435761u >> 13));
        fTree->file(QStringLiteral("src/big.bin"), random);
        ScratchVolume volume;
        QString why;
        std::unique_ptr<TFileSizeLimit> limit;
        QString folder;
        int expected = ENOSPC;
        // Room for the archive, not for its rewritten copy.
        if (volume.mountTemporary(why, "size=700k,mode=0755")) {
            folder = volume.path();
        } else {
            qInfo("no small volume (%s): a file size limit stands in", qPrintable(why));
            folder = fTree->folder(QStringLiteral("limited"));
            expected = EFBIG;
        }
        const QString archive = folder + QStringLiteral("/a.7z");
        QVERIFY(QFile::copy(make(path("a.7z"), {}, {"docs", "top.txt", "big.bin"}), archive));
        const QByteArray before = fileBytes(archive);
        std::unique_ptr<TZelvoFile> top;
        {
            TZelvoStorageLock storage(
                GlobalFolders().Storages().GetAndLockStorage(archive, true, true));
            top = storage->FindFile(QStringLiteral("top.txt"));
        }
        QVERIFY(top);
        if (!volume.isMounted())
            limit = std::make_unique<TFileSizeLimit>(96 * 1024);
        QVERIFY(!top->SetName(QStringLiteral("renamed.txt")));
        limit.reset();
        const QString said = top->SetNameError();
        QVERIFY2(said.contains(Platform::ErrorText(expected)), qPrintable(said));
        QVERIFY2(said.contains(archive), qPrintable(said));
        QCOMPARE(said.count(Platform::ErrorText(expected)), 1);
        QCOMPARE(fileBytes(archive), before);
        QCOMPARE(entriesBelow(folder), QStringList{"a.7z"});
    }

    // An extraction that runs out of space says so, names the entry, and leaves no part of it.
    void getOntoAFullVolume()
    {
        QByteArray random = RandomBytes(512 * 1024, 7);
        for (qsizetype i = 0; i < random.size(); ++i)
            random[i] = char(random[i] ^ (i * 2654435761u >> 13));
        fTree->file(QStringLiteral("src/big.bin"), random);
        const QString archive = make(path("a.7z"), {}, {"top.txt", "big.bin"});
        QVERIFY(!archive.isEmpty());
        ScratchVolume volume;
        QString why;
        std::unique_ptr<TFileSizeLimit> limit;
        QString folder;
        int expected = ENOSPC;
        if (volume.mountTemporary(why, "size=128k,mode=0755")) {
            folder = volume.path();
        } else {
            qInfo("no small volume (%s): a file size limit stands in", qPrintable(why));
            folder = fTree->folder(QStringLiteral("limited"));
            expected = EFBIG;
        }
        TZelvoStorageLock storage(
            GlobalFolders().Storages().GetAndLockStorage(archive, true, true));
        TAbortingProgress progress(std::numeric_limits<qint64>::max());
        if (!volume.isMounted())
            limit = std::make_unique<TFileSizeLimit>(96 * 1024);
        const TZelvoOperationResult result
            = operationOn(*storage, &progress)->OperationGet(nullptr, folder, QString());
        limit.reset();
        QVERIFY(result != orSuccess);
        const QString said = progress.Lines.join(u'\n');
        QVERIFY2(said.contains(Platform::ErrorText(expected)), qPrintable(said));
        QVERIFY2(said.contains(QLatin1String("big.bin")), qPrintable(said));
        QVERIFY2(!said.contains(QLatin1String("Unspecified error")), qPrintable(said));
        QVERIFY(!entriesBelow(folder).join(u' ').contains(QLatin1String(".zelvo-extract")));
        QVERIFY2(!QFile::exists(folder + QStringLiteral("/big.bin")),
                 qPrintable(QString::number(QFileInfo(folder + QStringLiteral("/big.bin")).size())
                            + u' ' + entriesBelow(folder).join(u' ') + u' ' + said));
    }

    void abortInTheMiddle_data()
    {
        QTest::addColumn<bool>("get");
        QTest::newRow("put") << false;
        QTest::newRow("get") << true;
    }
    // Aborted after the first megabyte of an 8 MiB file: orAborted, the archive byte-identical
    // and no partial file anywhere.
    void abortInTheMiddle()
    {
        QFETCH(bool, get);
        const QByteArray big = RandomBytes(8 << 20, 5);
        fTree->file(QStringLiteral("src/big.bin"), big);
        const QString archive = make(path("a.7z"),
                                     {},
                                     get ? QStringList{"docs", "top.txt", "big.bin"}
                                         : QStringList{"docs", "top.txt"});
        fTree->file(QStringLiteral("local/big.bin"), big);
        const QByteArray before = fileBytes(archive);
        TZelvoStorageLock storage(
            GlobalFolders().Storages().GetAndLockStorage(archive, true, true));
        QVERIFY(storage);
        TAbortingProgress progress(1 << 20);
        TZelvoOperationResult result = orSuccess;
        const QString out = fTree->folder(QStringLiteral("out"));
        if (get) {
            result = operationOn(*storage, &progress)->OperationGet(nullptr, out, QString());
            // The entries before the big one may be out whole; the big one is not there at all.
            QVERIFY(!QFile::exists(out + QStringLiteral("/big.bin")));
            for (const QString &entry : entriesBelow(out))
                QVERIFY2(!entry.contains(QLatin1String(".zelvo-extract-")), qPrintable(entry));
        } else {
            TZelvoFolderPtr local = copytest::sourceFolderOf(path("local"), {"big.bin"});
            result = operationOn(*storage, &progress)->OperationPut(local.get(), {}, {}, false);
        }
        QCOMPARE(result, orAborted);
        QVERIFY(progress.Bytes.load() > (1 << 20));
        QCOMPARE(fileBytes(archive), before);
        QCOMPARE(entriesBelow(fTree->path()).filter(QStringLiteral(".tmp")), QStringList());
    }

    // An archive inside another opens from its local copy: changing that copy would never reach
    // the outer archive, so a put is refused and nothing changes.
    void putIntoANestedArchive()
    {
        QVERIFY(!make(path("src/inner.zip")).isEmpty());
        const QString outer = make(path("outer.7z"), {}, {"inner.zip", "top.txt"});
        const QByteArray before = fileBytes(outer);
        std::unique_ptr<TZelvoFile> inner;
        {
            TZelvoStorageLock storage(
                GlobalFolders().Storages().GetAndLockStorage(outer, true, true));
            inner = storage->FindFile(QStringLiteral("inner.zip"));
        }
        QVERIFY(inner);
        const QString copy = inner->DownloadFile();
        QVERIFY2(copy.startsWith(GetProgramTempFolder()), qPrintable(copy));
        const QByteArray copyBefore = fileBytes(copy);
        TZelvoFolderPtr nested = archiveFolder(copy);
        QVERIFY(nested);
        nested->OpenFolder({});
        QCOMPARE(nested->Count(), 2); // docs, top.txt: it browses

        fTree->file(QStringLiteral("local/new.txt"), "fresh");
        TZelvoFolderPtr local = copytest::sourceFolderOf(path("local"), {"new.txt"});
        const TStarted run = startOperation(otCopy, local.get(), nested.get(), true);
        QVERIFY(failed(run));
        QVERIFY2(run.log.join(u'\n').contains(QLatin1String("cannot be changed")),
                 qPrintable(run.log.join(u'\n')));
        QCOMPARE(fileBytes(copy), copyBefore);
        QCOMPARE(fileBytes(outer), before);
        QFile::remove(copy);
    }

    // x.7z.001 to .003: browsed, fetched whole through the engine, and never changed.
    void threeVolumeSet()
    {
        fTree->file(QStringLiteral("src/big.bin"), RandomBytes(150000, 3));
        QVERIFY(run7z({QStringLiteral("a"),
                       QStringLiteral("-bd"),
                       QStringLiteral("-mx0"),
                       QStringLiteral("-v60k"),
                       path("x.7z"),
                       QStringLiteral("docs"),
                       QStringLiteral("big.bin")},
                      source()));
        QVERIFY(QFile::exists(path("x.7z.003")));
        QVERIFY(!QFile::exists(path("x.7z.004")));
        const QString first = path("x.7z.001");
        TZelvoFolderPtr top = archiveFolder(first);
        QVERIFY(top);
        top->OpenFolder({});
        QStringList names;
        for (int i = 0; i < top->Count(); ++i)
            names << top->GetFiles(i)->GetName();
        names.sort();
        QCOMPARE(names, (QStringList{"big.bin", "docs"}));
        TZelvoFolderPtr docs = archiveFolder(first, QStringLiteral("docs"));
        docs->OpenFolder({});
        QCOMPARE(docs->Count(), 2);

        TZelvoFolderPtr destination(DiskFolderFromPath(fTree->folder(QStringLiteral("out"))));
        const TStarted run = startOperation(otCopy, top.get(), destination.get());
        QCOMPARE(run.start, sorOK);
        QCOMPARE(fileBytes(path("out/big.bin")), fileBytes(path("src/big.bin")));
        QCOMPARE(fileBytes(path("out/docs/sub/b.txt")), "beta");

        const QByteArray volume2 = fileBytes(path("x.7z.002"));
        fTree->file(QStringLiteral("local/new.txt"), "fresh");
        TZelvoFolderPtr local = copytest::sourceFolderOf(path("local"), {"new.txt"});
        const TStarted put = startOperation(otCopy, local.get(), top.get(), true);
        QVERIFY2(failed(put), qPrintable(put.log.join(u'\n')));
        QVERIFY(put.log.join(u'\n').contains(QLatin1String("volume set")));
        QCOMPARE(fileBytes(path("x.7z.002")), volume2);
        QVERIFY(!QFile::exists(path("x.7z.004")));
    }

    // A folder left while its archive is still being listed stops the listing: the storage is
    // not listed then, and lists whole when asked again.
    void listingTheUserLeftStops()
    {
        QList<QPair<QByteArray, QByteArray>> entries;
        for (int i = 0; i < 60000; ++i)
            entries.append({QByteArray("d") + QByteArray::number(i % 300) + "/f"
                                + QByteArray::number(i) + ".txt",
                            QByteArray()});
        const QString archive = path("many.zip");
        QVERIFY(ArchiveFixtures::WriteStoredZip(archive, entries));

        TZelvoFolderPtr folder = archiveFolder(archive);
        QVERIFY(folder);
        // No report reaches a view once the folder is aborted; none is needed here.
        folder->OpenFolderThreaded([](TZelvoFolder *, int &, TItemAvailableFlags) {},
                                   {.options = {eoAllowThreadedEnumaration}});
        QTRY_VERIFY_WITH_TIMEOUT(folder->FolderStates().contains(fsEnumerating), 60000);
        QTest::qWait(30);
        QElapsedTimer left;
        left.start();
        folder->AbortEnumeration();
        QTRY_VERIFY_WITH_TIMEOUT(!folder->ThreadRunning(), 60000);
        const qint64 stopMs = left.elapsed();
        folder.reset();

        TZelvoStorageLock storage(
            GlobalFolders().Storages().GetAndLockStorage(archive, true, true));
        auto &persistent = static_cast<TZelvoPersistentStorage &>(*storage);
        QVERIFY(!persistent.Listed());
        // Listed whole when asked again, which takes longer than stopping did.
        QElapsedTimer whole;
        whole.start();
        QCOMPARE(persistent.CurrentListing()->Count(), 60300);
        qInfo("stopped in %lld ms; a whole listing takes %lld ms", stopMs, qint64(whole.elapsed()));
        QVERIFY(persistent.Listed());
    }

    void slipEntriesAreNamed_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("operation");
        QTest::newRow("tar, copy") << "slip.tar" << int(otCopy);
        QTest::newRow("tar, unarchive") << "slip.tar" << int(otUnarchive);
        QTest::newRow("zip, copy") << "slip.zip" << int(otCopy);
        QTest::newRow("zip, unarchive") << "slip.zip" << int(otUnarchive);
    }
    // Entries that would land above the destination are not written, and each is named in the
    // log of a run that ends in errors; the rest is written.
    void slipEntriesAreNamed()
    {
        QFETCH(QString, name);
        QFETCH(int, operation);
        const QList<QByteArray> slips{"../x", "a/../../x", "./../x"};
        const QString archive = fTree->path(QStringLiteral("in/") + name);
        fTree->folder(QStringLiteral("in"));
        if (name.endsWith(QLatin1String(".tar"))) {
            QList<ArchiveFixtures::TarEntry> entries;
            for (const QByteArray &slip : slips)
                entries.append(
                    ArchiveFixtures::TarEntry{slip, "out", '0', {}, 0644, 1700000000, -1});
            entries.append(
                ArchiveFixtures::TarEntry{"ok.txt", "ok", '0', {}, 0644, 1700000000, -1});
            QVERIFY(ArchiveFixtures::WriteTar(archive, entries));
        } else {
            QList<QPair<QByteArray, QByteArray>> entries;
            for (const QByteArray &slip : slips)
                entries.append(qMakePair(slip, QByteArray("out")));
            entries.append(qMakePair(QByteArray("ok.txt"), QByteArray("ok")));
            QVERIFY(ArchiveFixtures::WriteStoredZip(archive, entries));
        }
        const QString out = fTree->folder(QStringLiteral("dest/out"));
        TZelvoFolderPtr destination(DiskFolderFromPath(out));
        TZelvoFolderPtr source = operation == otCopy ? chosen(archive, QString(), {"ok.txt"})
                                                     : copytest::sourceFolderOf(path("in"), {name});
        QVERIFY(source);
        const TStarted run
            = startOperation(TZelvoOperationType(operation), source.get(), destination.get());
        const QString log = run.log.join(u'\n');
        QVERIFY2(failed(run), qPrintable(log));
        for (const QByteArray &slip : slips)
            QVERIFY2(log.contains(u'"' + QString::fromLatin1(slip) + u'"'), qPrintable(log));
        // The archive itself read fine.
        QVERIFY2(!log.contains(FormatLangArg(GetLangText(40379), QString())), qPrintable(log));
        QCOMPARE(entriesBelow(path("dest")), (QStringList{"out", "out/ok.txt"}));
        QCOMPARE(fileBytes(out + QStringLiteral("/ok.txt")), "ok");
        QVERIFY(!QFile::exists(path("x")));
    }

    void extractHereOntoExistingNames_data()
    {
        QTest::addColumn<int>("conflict");
        QTest::addColumn<QByteArray>("kept");    // out/top.txt after the run
        QTest::addColumn<QByteArray>("renamed"); // out/top(1).txt after the run
        QTest::addColumn<QString>("logged");
        QTest::newRow("rename") << int(nscRename) << QByteArray("mine") << QByteArray("top")
                                << "Renamed";
        QTest::newRow("overwrite")
            << int(nscOverwrite) << QByteArray("top") << QByteArray("<missing>") << "Overwritten";
        QTest::newRow("skip") << int(nscSkip) << QByteArray("mine") << QByteArray("<missing>")
                              << "Skipped";
    }
    // "Extract here" (no dialog, the conflict rule decides) onto files of the same names: the
    // entries are written as the rule and the log say.
    void extractHereOntoExistingNames()
    {
        QFETCH(int, conflict);
        QFETCH(QByteArray, kept);
        QFETCH(QByteArray, renamed);
        QFETCH(QString, logged);
        const QString archive = make(path("out/a.zip"));
        QVERIFY(!archive.isEmpty());
        fTree->file(QStringLiteral("out/top.txt"), "mine");
        fTree->file(QStringLiteral("out/docs/a.txt"), "old");
        TZelvoFolderPtr here(DiskFolderFromPath(path("out")));
        TZelvoFolderPtr source = copytest::sourceFolderOf(path("out"), {"a.zip"});
        const TStarted run = startOperation(
            otUnarchive, source.get(), here.get(), false, TZelvoNonStopConflict(conflict));
        const QString log = run.log.join(u'\n');
        QCOMPARE(run.start, sorOK);
        QVERIFY2(!failed(run), qPrintable(log));
        QVERIFY2(log.contains(logged), qPrintable(log));
        QCOMPARE(fileBytes(path("out/top.txt")), kept);
        QCOMPARE(fileBytes(path("out/top(1).txt")), renamed);
        // What had no conflict is written in every case.
        QCOMPARE(fileBytes(path("out/docs/sub/b.txt")), "beta");
        QCOMPARE(fileBytes(path("out/docs/a.txt")), conflict == nscOverwrite ? "alpha" : "old");
        if (conflict == nscRename) {
            QCOMPARE(fileBytes(path("out/docs/a(1).txt")), "alpha");
            // The log names the files written, not the names they met.
            for (const char *written : {"out/top(1).txt", "out/docs/a(1).txt"}) {
                const QString line = logged + QStringLiteral(": ") + path(written);
                QVERIFY2(run.log.contains(line), qPrintable(line + u'\n' + log));
            }
        }
        QCOMPARE(entriesBelow(path("out")).filter(QStringLiteral(".zelvo")), QStringList());
    }

    void packNamesAndEmptyFolders_data()
    {
        QTest::addColumn<int>("format"); // GetArchiveOptions' index
        QTest::addColumn<QString>("extension");
        QTest::newRow("zip") << 0 << ".zip";
        QTest::newRow("7z") << 1 << ".7z";
    }
    // A new archive of a selection that holds a name that is not UTF-8 and empty folders: every
    // name with its own bytes and every folder, as "7z a" stores them.
    void packNamesAndEmptyFolders()
    {
        QFETCH(int, format);
        QFETCH(QString, extension);
        const QByteArray pack = QFile::encodeName(fTree->folder(QStringLiteral("pack")));
        const auto write = [](const QByteArray &path, const QByteArray &data) {
            QFile file;
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            QVERIFY(fd >= 0 && file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
            QCOMPARE(file.write(data), data.size());
        };
        write(pack + "/caf\xe9.txt", "latin");
        QCOMPARE(::mkdir((pack + "/empty").constData(), 0755), 0);
        QCOMPARE(::mkdir((pack + "/sub").constData(), 0755), 0);
        QCOMPARE(::mkdir((pack + "/sub/n\xf6").constData(), 0755), 0);
        write(pack + "/sub/b.txt", "b");
        // Names that are not UTF-8 are beyond QTemporaryDir's removal.
        const auto cleanup = qScopeGuard([&] {
            ArchiveFixtures::Run(QStringLiteral("rm"), {"-rf", fTree->path()}, QDir::tempPath());
        });
        const QString destination = fTree->folder(QStringLiteral("dst"));
        const itemtest::TOutcome outcome = itemtest::runClass(
            ZelvoOperationClass<TZelvoStorageArchiveOperation>(),
            otArchive,
            itemtest::diskSource(QFile::decodeName(pack)),
            DiskFolderFromPath(destination),
            [&](TZelvoOperation &operation) {
                auto &archive = static_cast<TZelvoStorageArchiveOperation &>(operation);
                archive.SetDestinationSpecification(QStringLiteral("packed"));
                archive.SetOperationOptions({ooIncludeSubfolders});
                archive.SetArchiveOptions(TZelvo7ZipArchive::GetArchiveOptions(format));
            });
        QVERIFY2(!outcome.error, qPrintable(outcome.log.join(u'\n')));
        const QString archive = destination + QStringLiteral("/packed") + extension;
        QVERIFY(QFile::exists(archive));
        // The same names and folders as 7z's own archive of the same files.
        const QString reference = path("reference") + extension;
        QVERIFY(run7z({QStringLiteral("a"), QStringLiteral("-bd"), reference, QStringLiteral(".")},
                      QFile::decodeName(pack)));
        QCOMPARE(paths(archive), paths(reference));
        QVERIFY(Listing(archive).value(QStringLiteral("empty")).value("Folder") == u"+"
                || Listing(archive)
                       .value(QStringLiteral("empty"))
                       .value("Attributes")
                       .startsWith(u'D'));
        const QString out = fTree->folder(QStringLiteral("out"));
        QVERIFY(Extract(archive, out));
        QCOMPARE(RawTree(QFile::encodeName(out)), RawTree(pack));
    }

    // A new archive that could not be written (the disk full) leaves no item in the panel: the
    // item announced when the packing began is taken back.
    void failedPackLeavesNoItem()
    {
        QByteArray random = RandomBytes(512 * 1024, 13);
        for (qsizetype i = 0; i < random.size(); ++i)
            random[i] = char(random[i] ^ (i * 2654435761u >> 13));
        fTree->file(QStringLiteral("local/big.bin"), random);
        const QString destination = fTree->folder(QStringLiteral("dst"));
        copytest::TReportRecorder recorder;
        itemtest::TOutcome outcome;
        {
            TFileSizeLimit limit(96 * 1024);
            outcome = itemtest::runClass(
                ZelvoOperationClass<TZelvoStorageArchiveOperation>(),
                otArchive,
                itemtest::diskSource(path("local"), {"big.bin"}),
                DiskFolderFromPath(destination),
                [&](TZelvoOperation &operation) {
                    auto &archive = static_cast<TZelvoStorageArchiveOperation &>(operation);
                    archive.SetDestinationSpecification(QStringLiteral("new"));
                    archive.SetArchiveOptions(TZelvo7ZipArchive::GetArchiveOptions(1));
                });
        }
        QVERIFY(outcome.error);
        QCOMPARE(entriesBelow(destination), QStringList());
        QList<TZelvoUpdateType> told;
        for (const auto &[type, reported] : std::as_const(recorder.reports)) {
            if (reported.endsWith(QLatin1String("/new.7z")))
                told << type;
        }
        QVERIFY(!told.isEmpty());
        QCOMPARE(told.first(), utAdded);
        QCOMPARE(told.last(), utDeleted);
    }

    // Compress and mail: the archive is made in the program's own temporary folder, which a link
    // planted at its usual name does not take elsewhere, and handed to the mailer whole. A second
    // run makes an archive of its own rather than adding to the first one's.
    void compressAndMail()
    {
        const QString tmp = fTree->folder(QStringLiteral("tmp"));
        const QString elsewhere = fTree->folder(QStringLiteral("elsewhere"));
        const QString base = QFileInfo(GetExeFileName()).completeBaseName();
        QVERIFY(QFile::link(elsewhere, tmp + u'/' + base));
        const QByteArray oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(tmp));
        ResetProgramPaths();
        const auto restore = qScopeGuard([&] {
            qputenv("TMPDIR", oldTmp);
            ResetProgramPaths();
        });
        QStringList attachments;
        for (int i = 0; i < 2; ++i) {
            SetSendMailHook([&](const QString &, const QStringList &files) {
                attachments << files;
                return QString();
            });
            TZelvoFolderPtr selection
                = copytest::sourceFolderOf(source(), {QStringLiteral("docs"), "top.txt"});
            const TStarted run = startOperation(otArchive,
                                                selection.get(),
                                                nullptr,
                                                false,
                                                std::nullopt,
                                                {soAttachToMail, soTemporaryDestination});
            QCOMPARE(run.start, sorOK);
            QVERIFY2(!failed(run), qPrintable(run.log.join(u'\n')));
        }
        QCOMPARE(attachments.size(), 2);
        QVERIFY(attachments[0] != attachments[1]);
        const QString folder = tmp + u'/' + base + u'-' + QString::number(geteuid());
        struct stat st;
        QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &st), 0);
        QVERIFY(S_ISDIR(st.st_mode));
        QCOMPARE(st.st_mode & 07777, 0700u);
        for (const QString &archive : std::as_const(attachments)) {
            QCOMPARE(QFileInfo(archive).path(), folder);
            QCOMPARE(paths(archive),
                     (QStringList{"docs", "docs/a.txt", "docs/sub", "docs/sub/b.txt", "top.txt"}));
        }
        QCOMPARE(entriesBelow(elsewhere), QStringList());
    }

    // Without a mail program (none on the PATH, or one that fails) the run ends with an error,
    // the user is told why once, and the archive made only for the mail is gone.
    void compressAndMailWithoutMailProgram_data()
    {
        QTest::addColumn<QByteArray>("mailer"); // the fake xdg-email; empty: none at all
        QTest::newRow("no xdg-email") << QByteArray();
        QTest::newRow("xdg-email finds no mail program") << QByteArray("#!/bin/sh\nexit 3\n");
        QTest::newRow("xdg-email fails") << QByteArray("#!/bin/sh\nexit 4\n");
    }
    void compressAndMailWithoutMailProgram()
    {
        QFETCH(QByteArray, mailer);
        const QString bin = fTree->folder(QStringLiteral("mailbin"));
        const QString fake = bin + QStringLiteral("/xdg-email");
        QFile::remove(fake);
        if (!mailer.isEmpty()) {
            fTree->file(QStringLiteral("mailbin/xdg-email"), mailer);
            QVERIFY(QFile::setPermissions(fake, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        }
        const QString tmp = fTree->folder(QStringLiteral("mailtmp"));
        const QByteArray oldTmp = qgetenv("TMPDIR");
        const QByteArray oldPath = qgetenv("PATH");
        qputenv("TMPDIR", QFile::encodeName(tmp));
        qputenv("PATH", QFile::encodeName(bin));
        ResetProgramPaths();
        const auto restore = qScopeGuard([&] {
            qputenv("TMPDIR", oldTmp);
            qputenv("PATH", oldPath);
            ResetProgramPaths();
        });
        TZelvoFolderPtr selection = copytest::sourceFolderOf(source(), {QStringLiteral("docs")});
        const TStarted run = startOperation(otArchive,
                                            selection.get(),
                                            nullptr,
                                            false,
                                            std::nullopt,
                                            {soAttachToMail, soTemporaryDestination});
        QCOMPARE(run.start, sorOK);
        const QString log = run.log.join(u'\n');
        QVERIFY2(failed(run), qPrintable(log));
        QCOMPARE(run.messages.size(), 1);
        QVERIFY2(run.messages.first().contains(QLatin1String("xdg-email")),
                 qPrintable(run.messages.first()));
        QVERIFY(log.contains(run.messages.first()));
        QCOMPARE(entriesBelow(GetProgramTempFolder()), QStringList());
    }

    // Entries chosen inside an archive folder are renamed on their way out; a link already in the
    // destination must still not take them elsewhere.
    void linkInTheDestinationIsNotFollowed()
    {
        const QString archive = make(path("a.7z"));
        const QString outside = fTree->folder(QStringLiteral("outside"));
        const QString out = fTree->folder(QStringLiteral("out"));
        QVERIFY(QFile::link(outside, out + QStringLiteral("/sub")));
        TZelvoStorageLock storage(
            GlobalFolders().Storages().GetAndLockStorage(archive, true, true));
        TAbortingProgress progress(std::numeric_limits<qint64>::max());
        TZelvoFolderPtr picked = chosen(archive, QStringLiteral("docs"), {"docs/sub"});
        QVERIFY(operationOn(*storage, &progress)->OperationGet(picked.get(), out, QString())
                != orSuccess);
        QCOMPARE(entriesBelow(outside), QStringList());
        // And under a mask, which renames every file.
        picked = chosen(archive, QStringLiteral("docs"), {"docs/sub"});
        QVERIFY(operationOn(*storage, &progress)
                    ->OperationGet(picked.get(), out, QStringLiteral("*.bak"))
                != orSuccess);
        QCOMPARE(entriesBelow(outside), QStringList());
        QVERIFY(QFileInfo(out + QStringLiteral("/sub")).isSymLink());
    }
};

QTEST_GUILESS_MAIN(tst_ArchiveOperations)
#include "tst_archiveoperations.moc"
