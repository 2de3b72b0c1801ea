// The exchange copy and move and the storage operations, against the test archives of the storage
// framework (real files read and written on every use) and real disk folders: relative paths kept,
// emptied source folders removed, no temporary copy left, a link storage that never moves out, the
// archive's name and undo step, move-to-archive that keeps the sources when the archive was not
// written, and an unpack that goes on after a damaged archive.

#include "itemoperationsupport.h"

#include "filesystem/tzelvoarchiveoptions.h"
#include "foundation/languages.h"
#include "foundation/pathhelpers.h"
#include "foundation/settingsfolder.h"
#include "operations/tzelvoexchangeoperation.h"
#include "operations/zelvostorageoperations.h"
#include "tests/filesystem/teststorage.h"

using namespace copytest;
using namespace itemtest;

namespace {

// What the tests set of the recording storage, and what it saw.
struct TRecording
{
    std::atomic<bool> link{false};
    std::atomic<bool> failPut{false};
    QStringList newFiles;
    std::atomic<int> operationsAlive{0};
};

TRecording &Recording()
{
    static TRecording recording;
    return recording;
}

class TRecordingOperation : public TTestStorageOperation
{
public:
    TRecordingOperation(TZelvoStorage *storage, TZelvoProgress *progress)
        : TTestStorageOperation(storage, progress)
    {
        ++Recording().operationsAlive;
    }
    ~TRecordingOperation() override { --Recording().operationsAlive; }
    TZelvoOperationResult OperationPut(TZelvoFolder *sourceFolder,
                                       const QString &destination,
                                       const QString &specification,
                                       bool silent) override
    {
        if (Recording().failPut)
            return orError;
        return TTestStorageOperation::OperationPut(sourceFolder, destination, specification, silent);
    }
    TZelvoOperationResult OperationNewFile(TZelvoFolder *, const QString &newName) override
    {
        Recording().newFiles << newName;
        return orSuccess;
    }
};

// Test archives named "*.rec" that can also be unpacked and made new; a link storage on request.
class TRecordingStorage : public TTestStorage
{
    ZELVO_STORAGE_CLASS(TRecordingStorage)

public:
    TRecordingStorage(const QString &path, bool locked)
        : TTestStorage(path, locked)
    {
        // A new archive starts as an empty test archive.
        if (!QFileInfo::exists(path))
            TTestArchive().Save(path);
    }
    static bool IsStorageFile(const QString &path, TPathExistsResult, bool)
    {
        return path.endsWith(QLatin1String(".rec"), Qt::CaseInsensitive);
    }
    static QString ExtractStorageRoot(const QString &path)
    {
        const qsizetype at = path.indexOf(QLatin1String(".rec/"));
        return at < 0 ? QString() : path.left(at + 4);
    }
    static TZelvoStorageOperationCapabilities OperationCapabilities()
    {
        return TTestStorage::OperationCapabilities() + TZelvoStorageOperationCapabilities{socCanUnarchive};
    }
    static std::unique_ptr<TZelvoArchiveOptions> GetArchiveOptions(int idx)
    {
        if (idx != 0)
            return nullptr;
        auto options = std::make_unique<TZelvoArchiveOptions>();
        options->SetStorageClass(&ZelvoStorageClass<TRecordingStorage>());
        options->SetArchiveName(QStringLiteral("Recording"));
        options->SetArchiveExt(QStringLiteral(".rec"));
        return options;
    }
    bool IsLinkStorage() const override { return Recording().link; }
    std::unique_ptr<TZelvoStorageOperation>
    CreateStorageOperation(TZelvoProgress *progress) override
    {
        return std::make_unique<TRecordingOperation>(this, progress);
    }
};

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
    TZelvoFolderPtr folder = folderOf(TTestHostFile::FromPath(archive));
    if (folder)
        folder->OpenFolder({});
    return folder.release();
}

} // namespace

class TestStorageOperations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        initModules(fSettings);
        RegisterItemOperations();
    }
    void init()
    {
        fSetup = std::make_unique<TTestStorageSetup>();
        GlobalFolders().Storages().RegisterStorageClass(ZelvoStorageClass<TRecordingStorage>());
        Recording().link = false;
        Recording().failPut = false;
        Recording().newFiles.clear();
    }
    void cleanup()
    {
        GlobalFolders().Storages().DeleteAllStorages();
        GlobalFolders().Storages().UnregisterStorageClass(ZelvoStorageClass<TRecordingStorage>());
        fSetup.reset();
        SetZelvoUndoHistory(nullptr);
        QCOMPARE(Recording().operationsAlive.load(), 0);
    }
    void cleanupTestCase() { finalizeModules(); }

    void exchangeCopyBetweenArchives()
    {
        TempTree tree;
        const QString from = TTestArchive::Write(
            tree.path("from.ztst"), {{"d/", {}}, {"d/f.txt", "deep"}, {"top.txt", "top"}});
        const QString to = TTestArchive::Write(tree.path("to.ztst"), {});
        TZelvoFolderPtr source(archiveFolder(from));
        TZelvoFolderPtr destination(archiveFolder(to));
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
        QCOMPARE(entriesOf(from).size(), 3);
        // The passage through the temporary folder leaves nothing there.
        QVERIFY(!QFileInfo::exists(JoinPath(GetProgramTempFolder(), "f.txt")));
        QVERIFY(!QFileInfo::exists(JoinPath(GetProgramTempFolder(), "top.txt")));
    }

    void exchangeMoveArchiveToDisk()
    {
        TempTree tree;
        const QString from = TTestArchive::Write(
            tree.path("from.ztst"), {{"d/", {}}, {"d/e/", {}}, {"d/e/f.txt", "deep"}, {"top.txt", "top"}});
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

    void exchangeMoveKeepsWhatDidNotGo()
    {
        TempTree tree;
        const QString from = TTestArchive::Write(tree.path("from.ztst"), {{"a.txt", "a"}, {"b.txt", "b"}});
        const QString to = TTestArchive::Write(tree.path("to.rec"), {});
        Recording().failPut = true;
        const TOutcome outcome = runClass(ZelvoOperationClass<TZelvoExchangeMoveOperation>(),
                                          otMove,
                                          archiveFolder(from),
                                          archiveFolder(to),
                                          [](TZelvoOperation &operation) {
                                              operation.SetOperationOptions({ooNonStop});
                                          });
        QVERIFY(outcome.error);
        QCOMPARE(entriesOf(from), QStringList({"a.txt", "b.txt"}));
        QVERIFY(outcome.log.join(u'\n').contains(
            FormatLangText(GetLangText(42165), {"a.txt", QString()}).left(5)));
    }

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

    void archiveNames_data()
    {
        QTest::addColumn<QString>("specification");
        QTest::addColumn<QString>("archive");
        QTest::newRow("extension kept") << "data.REC" << "data.REC";
        QTest::newRow("extension added") << "data" << "data.rec";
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
        const TOutcome outcome = runClass(ZelvoOperationClass<TZelvoStorageArchiveOperation>(),
                                          otArchive,
                                          diskSource(tree.path("src")),
                                          DiskFolderFromPath(tree.path("dst")),
                                          [&](TZelvoOperation &operation) {
                                              operation.SetDestinationSpecification(specification);
                                          });
        QVERIFY2(!outcome.error, qPrintable(outcome.log.join(u'\n')));
        QCOMPARE(QDir(tree.path("dst")).entryList(QDir::Files), QStringList{archive});
        QCOMPARE(entryData(tree.path("dst/" + archive), "a.txt"), QByteArray("a"));
        QCOMPARE(undo.last()->steps, QStringList{"create " + tree.path("dst/" + archive)});
    }

    void archiveFaults()
    {
        TempTree tree;
        tree.file("src/a.txt", "a");
        tree.file("src/sub/b.txt", "b");
        tree.folder("dst");
        const QString existing = TTestArchive::Write(tree.path("dst/old.rec"), {{"mine.txt", "m"}});
        TFakeUndoHistory undo;
        SetZelvoUndoHistory(&undo);
        const auto pack = [&](bool move) {
            return runClass(ZelvoOperationClass<TZelvoStorageArchiveOperation>(),
                            otArchive,
                            diskSource(tree.path("src")),
                            DiskFolderFromPath(tree.path("dst")),
                            [&](TZelvoOperation &operation) {
                                auto &archive = static_cast<TZelvoStorageArchiveOperation &>(
                                    operation);
                                archive.SetDestinationSpecification(QStringLiteral("old"));
                                archive.SetOperationOptions({ooIncludeSubfolders});
                                auto options = TRecordingStorage::GetArchiveOptions(0);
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
        const QByteArray before = readAll(existing);
        QVERIFY(pack(true).error);
        QCOMPARE(tree.read("src/a.txt"), QByteArray("a"));
        QCOMPARE(tree.read("src/sub/b.txt"), QByteArray("b"));
        QCOMPARE(readAll(existing), before);

        // Written but not complete (the test archive drops the folder of "sub/b.txt"): the check
        // that lists the archive back keeps every source.
        Recording().failPut = false;
        const TOutcome incomplete = pack(true);
        QVERIFY(incomplete.error);
        QCOMPARE(tree.read("src/sub/b.txt"), QByteArray("b"));

        // Written and found complete: the sources go.
        QVERIFY(QDir(tree.path("src/sub")).removeRecursively());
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
        tree.file("src/two.rec", "this is no archive");
        TTestArchive::Write(tree.path("src/three.rec"), {{"d/", {}}, {"d/three.txt", "3"}});
        tree.folder("dst");
        TZelvoFolderPtr source(diskSource(tree.path("src")));
        TZelvoFolderPtr destination(DiskFolderFromPath(tree.path("dst")));
        QCOMPARE(ZelvoOperationClass<TZelvoStorageUnarchiveOperation>().CanHandle(
                     otUnarchive, false, source.get(), destination.get(), {}),
                 chrFast);
        const TOutcome outcome = runClass(ZelvoOperationClass<TZelvoStorageUnarchiveOperation>(),
                                          otUnarchive,
                                          source.release(),
                                          destination.release(),
                                          [](TZelvoOperation &operation) {
                                              operation.SetOperationOptions({ooNonStop});
                                          });
        QVERIFY(outcome.error);
        QVERIFY2(tree.exists("dst/one.txt"), qPrintable(outcome.log.join(u'\n')));
        QCOMPARE(tree.read("dst/one.txt"), QByteArray("1"));
        QCOMPARE(tree.read("dst/d/three.txt"), QByteArray("3"));
        QVERIFY(outcome.log.join(u'\n').contains(tree.path("src/two.rec")));
    }

    void newTextFileAsksForItsName()
    {
        TempTree tree;
        const QString archive = TTestArchive::Write(tree.path("a.rec"), {});
        TZelvoFolderPtr folder(archiveFolder(archive));
        const TZelvoOperationClass &newText = ZelvoOperationClass<TZelvoStorageNewTextOperation>();
        QCOMPARE(newText.CanHandle(otNewTextFile, false, folder.get(), folder.get(), {}), chrFast);
        QVERIFY(newText.GetOperationExOptions().contains(ooExecuteDirect));
        TZelvoFolderPtr source(archiveFolder(archive));
        const TOutcome outcome = runClass(newText, otNewTextFile, source.release(), folder.release());
        QVERIFY(!outcome.error);
        QCOMPARE(Recording().newFiles, QStringList{"New File.txt"});
        QCOMPARE(GlobalFolders().Storages().ObtainCount(), 0);
    }

private:
    QTemporaryDir fSettings;
    std::unique_ptr<TTestStorageSetup> fSetup;
};

QTEST_GUILESS_MAIN(TestStorageOperations)
#include "tst_storageoperations.moc"
