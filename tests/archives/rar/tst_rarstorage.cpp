// The RAR archive storage on the program's own paths: which storage claims a file, listings, and
// extraction started through the operations engine (direct execution), each checked by content:
// whole archives and volume sets, chosen entries, conflicts, progress; then the faults: missing
// volumes, an entry flagged encrypted, encrypted headers, an abort in the middle of an entry.
#include "archivefixtures.h"
#include "archives/rar/tzelvorararchive.h"
#include "archives/rar/tzelvorararchiveoperation.h"
#include "archives/rar/unrarbinding.h"
#include "archives/storage/tzelvo7ziparchive.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvostoragefile.h"
#include "filesystem/tzelvostoragefolder.h"
#include "filesystem/tzelvostorages.h"
#include "foundation/languages.h"
#include "operations/zelvoitemoperations.h"
#include "tests/common/archivefolders.h"
#include "tests/common/operationrequest.h"
#include "tests/common/rarfixtures.h"
#include "tests/operations/copytestsupport.h"

#include <QDirIterator>

#include <sys/stat.h>

using namespace RarFixtures;

namespace {

// The i / 251 term shifts the pattern so that it does not repeat every 256 bytes. For the largest
// size used here, 8 << 20, i * 7 reaches about 58.7 million and stays within int.
QByteArray bigData(int size)
{
    QByteArray big(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        big[i] = char(i * 7 + i / 251);
    return big;
}

// damage() takes big.bin by its index, 4. last.txt follows it to show whether extraction went on
// after big.bin. The data is 150016 bytes: volumes of 60000 hold the three small files and the
// start of big.bin, then its middle, then its end and last.txt.
QList<TEntry> sampleEntries()
{
    return {TEntry{"top.txt", "top"},
            TEntry{"docs", {}, true},
            TEntry{"docs/a.txt", "alpha"},
            TEntry{"docs/sub/b.txt", "beta"},
            TEntry{"big.bin", bigData(150000)},
            TEntry{"last.txt", "last"}};
}

// Hidden and system entries are listed too, so leftovers of a failed extraction show up. The
// result is sorted because the iterator promises no order.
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

// The marker tells a file that could not be opened from an empty one.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

struct TStarted
{
    // Begins as a refusal, so a run that was not started cannot pass for sorOK.
    TStartOperationResult start = sorNotSupported;
    // Lines of the operations log written during this run; failed() reads the outcome from here.
    QStringList log;
    // Texts of both kinds of message dialog, in the order they appeared.
    QStringList messages;
    QStringList questions; // captions of the open-file questions
};

// One start through the engine with direct execution; conflicts get answer, a missing volume
// gets volumeAnswer (empty: cancelled).
TStarted startGet(TZelvoFolder *source,
                  TZelvoFolder *destination,
                  TConfirmationResult answer = crOneYes,
                  const QString &volumeAnswer = QString(),
                  int rule = -1)
{
    // The dialog hooks below write into this object by reference, so they have to be cleared
    // before the function returns.
    TStarted run;
    SetShowConfirmationHook([answer](TConfirmationType,
                                     TZelvoFile *,
                                     TZelvoFile *,
                                     bool *,
                                     TZelvoOperationType,
                                     TConfirmationResults) { return answer; });
    SetMessageDlgHook([&](const QString &msg, TMsgDlgType, TMsgDlgButtons, int) {
        run.messages << msg;
        return int(mrOk);
    });
    SetMessageDlgCheckHook(
        [&](const QString &msg, TMsgDlgType, TMsgDlgButtons, int, const QString &, bool &) {
            run.messages << msg;
            return int(mrOk);
        });
    SetQueryFileHook([&](const QString &caption, const QString &, QString &fileName) {
        run.questions << caption;
        // Returning false is what the program sees when the user cancels the file dialog.
        if (volumeAnswer.isEmpty())
            return false;
        fileName = volumeAnswer;
        return true;
    });
    const QString logFile = OperationsLogFileName();
    // Removed beforehand so that the lines read afterwards belong to this run alone.
    QFile::remove(logFile);
    auto extra = std::make_unique<TZelvoOperationExtraOptions>();
    extra->SetExecuteDirect(true);
    // The confirmation hook stays installed even with a rule, so a question asked by mistake would
    // be answered with answer and show in the result.
    if (rule >= 0) {
        // No questions: the conflict rule decides, as "Extract here" starts it.
        extra->SetNonStop(true);
        extra->SetNonStopConflict(TZelvoNonStopConflict(rule));
    }
    // The request gets clones, so the caller keeps its own folders and can start again from the
    // same one, as missingMiddleVolume does.
    run.start = GlobalOperationHandler()->StartOperations(MakeRequest(
        otCopy, CloneOf(source, false), CloneOf(destination, true), nullptr, std::move(extra)));
    // The hooks have to stay in place until no operation is left, since questions and messages
    // come up while it runs; the log is read after that.
    WaitInMainThread([] { return GlobalOperationHandler()->ProcessCount() == 0; }, 300000);
    ClearOperationHooks();
    QFile file(logFile);
    // The log ends its lines with CR LF. If it cannot be opened, log stays empty and failed()
    // finds nothing in it, so the tests look at start as well.
    if (file.open(QIODevice::ReadOnly))
        run.log = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
    return run;
}

// Searches for the English text, so the language set up for the tests has to be English.
bool failed(const TStarted &run)
{
    return run.log.join(u'\n').contains(QLatin1String("Completed with errors"));
}

// Progress of a direct operation: counts bytes and files, aborts past abortAfterBytes.
class TCountingProgress : public TZelvoProgress
{
public:
    // The default limit is the largest qint64, which no count can exceed, so an operation with
    // this progress is not aborted.
    explicit TCountingProgress(qint64 abortAfterBytes = std::numeric_limits<qint64>::max())
        : fAbortAfterBytes(abortAfterBytes)
    {}
    // The two counters are atomic and may be written on one thread while another polls them. The
    // string lists have no such protection and are read after the operation has returned.
    std::atomic<qint64> Bytes{0};
    std::atomic<int> Files{0};
    QStringList Lines;
    QStringList Messages;

    // The abort depends on the bytes reported so far, so it takes effect at the first poll after
    // the delta that crosses the limit.
    bool GetAborted() override { return Bytes.load() > fAbortAfterBytes; }
    void SafeProgress(const QString &,
                      qint64 delta,
                      qint32 count,
                      TZelvoProgressOptions options) override
    {
        // Calls without poDeltaProgress are ignored, as their numbers are not increments. A
        // negative delta does not lower Bytes, while count is added in either case.
        if (options.contains(poDeltaProgress)) {
            if (delta > 0)
                Bytes += delta;
            Files += count;
        }
    }
    TConfirmationResult SafeGetConfirmation(TConfirmationType,
                                            TZelvoFile *,
                                            TZelvoFile *,
                                            TConfirmationResults) override
    {
        // A file already present is overwritten without a question reaching the test.
        return crOneYes;
    }
    // A missing volume counts as cancelled, so a test using this class cannot succeed by way of a
    // question.
    bool SafeQueryFile(const QString &, const QString &, QString &) override { return false; }
    void SafeLog(const QString &line) override { Lines.append(line); }
    void SafeShowMessage(const QString &msg, TMsgDlgType) override { Messages.append(msg); }

private:
    const qint64 fAbortAfterBytes;
};

// Calls the storage operation without the engine, which gives the tests its exact result code. A
// null source means the whole archive, and an archive that no storage takes gives orFatal.
TZelvoOperationResult getDirect(const QString &archive,
                                TZelvoFolder *source,
                                const QString &out,
                                TZelvoProgress &progress)
{
    // Held until the function returns. The operation is declared after it and so destroyed first,
    // while the storage is still locked.
    TZelvoStorageLock storage(GlobalFolders().Storages().GetAndLockStorage(archive, true, true));
    if (!storage)
        return orFatal;
    std::unique_ptr<TZelvoStorageOperation> operation = storage->CreateStorageOperation(&progress);
    return operation->OperationGet(source, out, QString());
}

} // namespace

// Storage classes are registered once for all tests, while the temporary tree and the open
// storages last for one test, or one row of its table.
class tst_RarStorage : public QObject
{
    Q_OBJECT

    QTemporaryDir fSettings;
    // Created in init() and dropped in cleanup(), so path() and out() may be used only while a
    // test is running.
    std::unique_ptr<TempTree> fTree;

    QString path(const QString &relative) const { return fTree->path(relative); }
    QString out() const { return fTree->folder(QStringLiteral("out")); }
    // Makes a new folder object at each call. In startGet(..., outFolder().get()) the temporary
    // lives to the end of the full expression, which covers the whole run.
    TZelvoFolderPtr outFolder() const { return TZelvoFolderPtr(DiskFolderFromPath(out())); }

private Q_SLOTS:
    void initTestCase()
    {
        copytest::initModules(fSettings);
        RegisterItemOperations();
        RegisterStorageFolderClasses();
        RegisterArchiveStorages();
        RegisterRarStorage();
    }
    void cleanupTestCase()
    {
        // Storages are instances of the registered classes, so they go before the classes are
        // unregistered; the rest undoes initTestCase in reverse.
        GlobalFolders().Storages().DeleteAllStorages();
        UnregisterRarStorage();
        UnregisterArchiveStorages();
        UnregisterStorageFolderClasses();
        copytest::finalizeModules();
    }
    void init() { fTree = std::make_unique<TempTree>(); }
    void cleanup()
    {
        // Before the tree, because storages refer to files in it. It also keeps a listing from
        // being carried over to the next test.
        GlobalFolders().Storages().DeleteAllStorages();
        fTree.reset();
    }

    void claims_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("rarContent");
        // Whether the lookup may go by the file's content when its name says nothing.
        QTest::addColumn<bool>("byContent");
        QTest::addColumn<QString>("storage"); // "rar", "7zip", "" none; "rar-or-7zip": .rar
        QTest::newRow("backup.rar") << "backup.rar" << true << false << "rar-or-7zip";
        QTest::newRow("backup.001 Rar!") << "backup.001" << true << false << "rar";
        QTest::newRow("x.7 Rar!") << "x.7" << true << false << "rar";
        // Same name as the row before last but without RAR content: a numeric extension is claimed
        // for its signature, not for its name.
        QTest::newRow("backup.001 other") << "backup.001" << false << false << "";
        // A name of a later volume in the old naming. It is not claimed by name, even with RAR
        // content, but the next row shows that a lookup by content takes it.
        QTest::newRow("backup.r01") << "backup.r01" << true << false << "";
        QTest::newRow("backup.r01 by content") << "backup.r01" << true << true << "rar";
        // An empty name makes the test look up gone.rar, which it does not create.
        QTest::newRow("missing") << "" << true << true << "";
    }
    void claims()
    {
        QFETCH(QString, name);
        QFETCH(bool, rarContent);
        QFETCH(bool, byContent);
        QFETCH(QString, storage);
        QString file = path(name.isEmpty() ? QStringLiteral("gone.rar") : name);
        if (!name.isEmpty()) {
            if (rarContent)
                QVERIFY(Write(file, {TEntry{"a.txt", "a"}}));
            else
                fTree->file(name, "not an archive");
        }
        QString storagePath;
        const TZelvoStorageClass *found = GlobalFolders().Storages().FindStorageClass(
            file, storagePath, name.isEmpty() ? perPathNotExist : perExists, byContent);
        // Classes are compared by the address of their descriptor, so a lookup result can be
        // checked without opening a storage.
        const TZelvoStorageClass *rar = &ZelvoStorageClass<TZelvoRarArchive>();
        const TZelvoStorageClass *sevenZip = &ZelvoStorageClass<TZelvo7ZipArchive>();
        if (storage == QLatin1String("rar-or-7zip")) {
            // 7z.so takes ".rar" when it carries the RAR decoders, the RAR storage otherwise.
            qInfo("7z.so decodes RAR: %d", int(TZelvo7ZipArchive::HasRarDecoders()));
            QCOMPARE(found, TZelvo7ZipArchive::HasRarDecoders() ? sevenZip : rar);
            // The RAR storage recognises the file in either case; the lookup above decides which
            // of the two storages gets it.
            QVERIFY(TZelvoRarArchive::IsStorageFile(file, perExists, false));
        } else if (storage == QLatin1String("rar")) {
            QCOMPARE(found, rar);
        } else {
            // This asks only that the RAR storage stays out of it.
            QVERIFY(found != rar);
            QVERIFY(!TZelvoRarArchive::IsStorageFile(file, perExists, byContent));
        }
    }

    void optionsAndCapabilities()
    {
        const std::unique_ptr<TZelvoArchiveOptions> options
            = TZelvoRarArchive::GetArchiveOptions(0);
        QVERIFY(options);
        QCOMPARE(options->ArchiveName(), GetLangText(40262));
        QCOMPARE(options->ArchiveName(), QStringLiteral("RAR archives"));
        QCOMPARE(options->ArchiveExt(), QStringLiteral(".rar"));
        // There is one set of options, at index 0; the next index gives null.
        QVERIFY(!TZelvoRarArchive::GetArchiveOptions(1));
        // Archives can be read and unpacked, nothing else: the set holds no capability to add,
        // change or delete.
        QCOMPARE(TZelvoRarArchive::OperationCapabilities(),
                 (TZelvoStorageOperationCapabilities{socCanGet, socCanUnarchive}));
    }

    // A RAR4 set in the old naming under a numeric first name the RAR storage claims: browsed,
    // fetched whole, and a folder's entries fetched without its prefix.
    void wholeSetAndChosenEntries_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("naming");
        QTest::newRow("rar4 old naming") << int(TFormat::Rar4) << int(TNaming::OldStyle);
        QTest::newRow("rar5 parts") << int(TFormat::Rar5) << int(TNaming::Parts);
    }
    void wholeSetAndChosenEntries()
    {
        QFETCH(int, format);
        QFETCH(int, naming);
        TOptions options;
        options.Format = TFormat(format);
        const QStringList volumes
            = WriteVolumes(path("x"), sampleEntries(), 60000, TNaming(naming), options);
        QCOMPARE(volumes.size(), 3);
        const QString first = volumes.first();
        TZelvoFolderPtr top = archiveFolder(first);
        QVERIFY(top);
        // The entries are there to count only after the folder has been opened.
        top->OpenFolder({});
        QStringList names;
        for (int i = 0; i < top->Count(); ++i)
            names << top->GetFiles(i)->GetName();
        names.sort();
        QCOMPARE(names, (QStringList{"big.bin", "docs", "last.txt", "top.txt"}));
        // The fixtures' time, 2020-01-02 03:04:06 UTC: exact from RAR 5's UTC time, and from
        // RAR 4's local DOS time in whatever zone the test runs.
        for (int i = 0; i < top->Count(); ++i) {
            // Folders are left out of the date check. The expected value is 1577836800 for the
            // start of 2020, plus 86400 for one day, plus 11046 for 03:04:06.
            if (!top->GetFiles(i)->IsFolder())
                QCOMPARE(top->GetFiles(i)->GetDate().toSecsSinceEpoch(), qint64(1577934246));
        }

        TStarted run = startGet(top.get(), outFolder().get());
        QCOMPARE(run.start, sorOK);
        QVERIFY2(!failed(run), qPrintable(run.log.join(u'\n')));
        QCOMPARE(entriesBelow(out()),
                 (QStringList{"big.bin",
                              "docs",
                              "docs/a.txt",
                              "docs/sub",
                              "docs/sub/b.txt",
                              "last.txt",
                              "top.txt"}));
        QCOMPARE(fileBytes(path("out/big.bin")), bigData(150000));
        QCOMPARE(fileBytes(path("out/docs/sub/b.txt")), QByteArray("beta"));

        // Chosen inside docs: docs/sub lands as sub, nothing else is written.
        const QString second = fTree->folder(QStringLiteral("second"));
        // The chosen entry is named by its full path in the archive, while the second argument is
        // the folder it is chosen in and whose prefix is dropped on extraction.
        TZelvoFolderPtr picked = chosen(first, QStringLiteral("docs"), {"docs/sub"});
        QVERIFY(picked);
        run = startGet(picked.get(), TZelvoFolderPtr(DiskFolderFromPath(second)).get());
        QVERIFY2(!failed(run), qPrintable(run.log.join(u'\n')));
        // docs/a.txt was not chosen, and there is no docs folder, since the names are relative to
        // it.
        QCOMPARE(entriesBelow(second), (QStringList{"sub", "sub/b.txt"}));
    }

    // An entry that climbs above the top is left out of the listing; extracting the whole
    // archive names it and ends with errors, extracting other chosen entries does not.
    void climbingEntryNamed()
    {
        const QString archive = path("climb.rar");
        QVERIFY(Write(archive,
                      {TEntry{"top.txt", "top"},
                       TEntry{"../evil.txt", "evil"},
                       TEntry{"docs/a.txt", "alpha"}}));
        TZelvoFolderPtr top = archiveFolder(archive);
        QVERIFY(top);
        top->OpenFolder({});
        // top.txt and the docs folder, which has no entry of its own and comes from the path of
        // a.txt.
        QCOMPARE(top->Count(), 2);
        TStarted run = startGet(top.get(), outFolder().get());
        QCOMPARE(run.start, sorOK);
        const QString log = run.log.join(u'\n');
        // The files that could be written are still written; the refused entry turns the outcome
        // into a failure without stopping the run.
        QVERIFY2(failed(run), qPrintable(log));
        QVERIFY2(
            log.contains(QLatin1String("\"../evil.txt\" names a folder above the destination")),
            qPrintable(log));
        QCOMPARE(entriesBelow(out()), (QStringList{"docs", "docs/a.txt", "top.txt"}));
        // The destination is out, so "../evil.txt" would have landed here, directly in the tree.
        QVERIFY(!QFile::exists(path("evil.txt")));

        const QString second = fTree->folder(QStringLiteral("second"));
        TZelvoFolderPtr picked = chosen(archive, QString(), {"top.txt"});
        QVERIFY(picked);
        run = startGet(picked.get(), TZelvoFolderPtr(DiskFolderFromPath(second)).get());
        QVERIFY2(!failed(run), qPrintable(run.log.join(u'\n')));
        QCOMPARE(entriesBelow(second), (QStringList{"top.txt"}));
    }

    // Two entries of a large archive: once both are out no further header is read, so a
    // volume after them may be missing and is never asked for; unchosen entries never land.
    void chosenEntriesStopEarly()
    {
        QList<TEntry> entries = sampleEntries();
        // The numbers 0 to 1999 add 10 + 180 + 2700 + 4000 = 6890 bytes, which brings the total to
        // 156906 and still gives three volumes. All of these entries come after big.bin and so lie
        // in the third.
        for (int i = 0; i < 2000; ++i)
            entries.append(
                TEntry{"many/f" + QByteArray::number(i) + ".txt", QByteArray::number(i)});
        const QStringList volumes = WriteVolumes(path("x"), entries, 60000, TNaming::Parts);
        QCOMPARE(volumes.size(), 3);
        // Chosen before the third volume is moved away, as listing needs the whole set.
        TZelvoFolderPtr picked = chosen(volumes.first(), QString(), {"top.txt", "docs/a.txt"});
        QVERIFY(picked);
        QVERIFY(QFile::rename(volumes[2], path("moved.rar")));
        TCountingProgress progress;
        // The progress refuses any question for a file, so orSuccess means the missing volume was
        // not needed.
        QCOMPARE(getDirect(volumes.first(), picked.get(), out(), progress), orSuccess);
        QCOMPARE(entriesBelow(out()), (QStringList{"docs", "docs/a.txt", "top.txt"}));
        // The sizes of top.txt and docs/a.txt alone: entries passed over on the way must not count
        // as progress.
        QCOMPARE(progress.Bytes.load(), qint64(3 + 5));
        QCOMPARE(progress.Files.load(), 2);
        QVERIFY(progress.Lines.isEmpty());
    }

    void conflicts_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("files");
        // Content of top.txt after the run, whichever file it came from. In the renaming rows the
        // extracted data is in top(1).txt.
        QTest::addColumn<QByteArray>("kept");
        QTest::addColumn<int>("rule"); // the conflict rule without questions; -1: asked
        QTest::newRow("skip") << int(crOneNo) << QStringList{"top.txt"} << QByteArray("mine") << -1;
        QTest::newRow("overwrite")
            << int(crOneYes) << QStringList{"top.txt"} << QByteArray("top") << -1;
        // The expected list is in sorted order: '(' comes before '.', so top(1).txt precedes
        // top.txt.
        QTest::newRow("rename") << int(crRename) << QStringList{"top(1).txt", "top.txt"}
                                << QByteArray("mine") << -1;
        // The rows with a rule answer crOneNo, which would skip the file if a question were asked.
        // The renamed or overwritten result therefore proves that the rule decided.
        QTest::newRow("rule: rename") << int(crOneNo) << QStringList{"top(1).txt", "top.txt"}
                                      << QByteArray("mine") << int(nscRename);
        QTest::newRow("rule: overwrite")
            << int(crOneNo) << QStringList{"top.txt"} << QByteArray("top") << int(nscOverwrite);
    }
    void conflicts()
    {
        QFETCH(int, answer);
        QFETCH(QStringList, files);
        QFETCH(QByteArray, kept);
        QFETCH(int, rule);
        const QString archive = path("a.rar");
        QVERIFY(Write(archive, {TEntry{"top.txt", "top"}}));
        fTree->file(QStringLiteral("out/top.txt"), "mine");
        TZelvoFolderPtr picked = chosen(archive, QString(), {"top.txt"});
        const TStarted run = startGet(
            picked.get(), outFolder().get(), TConfirmationResult(answer), QString(), rule);
        QCOMPARE(run.start, sorOK);
        QVERIFY2(!failed(run), qPrintable(run.log.join(u'\n')));
        QCOMPARE(entriesBelow(out()), files);
        QCOMPARE(fileBytes(path("out/top.txt")), kept);
        // A renamed entry is logged by the name it was written under.
        if (files.size() == 2) {
            QCOMPARE(fileBytes(path("out/top(1).txt")), QByteArray("top"));
            // contains() compares whole lines, so the log has to hold exactly this text with the
            // new path.
            QVERIFY2(run.log.contains(FormatLangArg(GetLangText(40931), path("out/top(1).txt"))),
                     qPrintable(run.log.join(u'\n')));
        }
    }

    // A middle volume gone: asked for with text 40591; the moved file answers it, a cancel fails
    // the entry with nothing of it written.
    void missingMiddleVolume()
    {
        TOptions options;
        options.Format = TFormat::Rar4;
        const QStringList volumes
            = WriteVolumes(path("x"), sampleEntries(), 60000, TNaming::Parts, options);
        TZelvoFolderPtr top = archiveFolder(volumes.first());
        QVERIFY(top);
        top->OpenFolder({}); // listed while the set is whole
        const QString moved = path("moved/elsewhere.rar");
        // Created before the rename below, which does not make folders.
        fTree->folder(QStringLiteral("moved"));
        QVERIFY(QFile::rename(volumes[1], moved));

        TStarted run = startGet(top.get(), outFolder().get(), crOneYes, QString());
        QVERIFY(failed(run));
        // The caption is the language text with the full path of the missing volume filled in, so
        // the user can see which file is wanted.
        const QString question = GetLangText(40591).replace(QLatin1String("%s"), volumes[1]);
        QCOMPARE(run.questions, QStringList{question});
        // No big.bin, not even the part found in the first volume. last.txt is absent too, as it
        // lies behind the gap, in the third volume.
        QCOMPARE(entriesBelow(out()),
                 (QStringList{"docs", "docs/a.txt", "docs/sub", "docs/sub/b.txt", "top.txt"}));

        const QString again = fTree->folder(QStringLiteral("again"));
        // Started from the same folder object, so the listing made while the set was complete
        // serves again.
        run = startGet(
            top.get(), TZelvoFolderPtr(DiskFolderFromPath(again)).get(), crOneYes, moved);
        QVERIFY2(!failed(run), qPrintable(run.log.join(u'\n')));
        // Asked once in this run as well: the third volume is found without a question although
        // the second came from another folder under another name.
        QCOMPARE(run.questions, QStringList{question});
        QCOMPARE(fileBytes(again + QStringLiteral("/big.bin")), bigData(150000));
        QCOMPARE(fileBytes(again + QStringLiteral("/last.txt")), QByteArray("last"));
    }

    void encryptedEntryAndHeaders()
    {
        TOptions options;
        options.Format = TFormat::Rar4;
        const QString archive = path("e.rar");
        // secret.txt merely carries the encrypted flag. The flag alone has to be enough for the
        // refusal, or the stored bytes would be written as if they were the content.
        QVERIFY(Write(archive,
                      {TEntry{"one.txt", "one"},
                       TEntry{"secret.txt", "plain after all", false, true},
                       TEntry{"two.txt", "two"}},
                      options));
        TZelvoFolderPtr top = archiveFolder(archive);
        top->OpenFolder({});
        const TStarted run = startGet(top.get(), outFolder().get());
        QVERIFY2(failed(run), qPrintable(run.log.join(u'\n') + run.messages.join(u'\n')));
        // The reason has to reach the user as a message, not just end up in the log.
        QVERIFY2(run.messages.join(u'\n').contains(Unrar::DecryptionUnsupportedText()),
                 qPrintable(run.messages.join(u'\n')));
        QCOMPARE(entriesBelow(out()), (QStringList{"one.txt", "two.txt"}));

        for (const TFormat format : {TFormat::Rar4, TFormat::Rar5}) {
            options.Format = format;
            options.HeaderEncrypted = true;
            // A separate file for each format, so the storage opened for the first is not found
            // again for the second.
            const QString headers = path(format == TFormat::Rar4 ? "h4.rar" : "h5.rar");
            QVERIFY(Write(headers, {TEntry{"a.txt", "a"}}, options));
            TZelvoStorageLock storage(
                GlobalFolders().Storages().GetAndLockStorage(headers, true, perExists, true));
            // The file is still claimed as a RAR archive; that its headers cannot be read comes
            // out when it is listed.
            QVERIFY(storage);
            auto &rar = static_cast<TZelvoPersistentStorage &>(*storage);
            // Starts as true, so the check below passes only if CurrentListing reports the failure
            // itself.
            bool listed = true;
            rar.CurrentListing(&listed);
            QVERIFY(!listed);
            QCOMPARE(storage->ErrorMessage(), QStringLiteral("RAR decryption is not supported"));
        }
    }

    // RAR 5 hard links are links again; chosen without the entry they link to, they get a copy
    // of its data (and are linked among themselves).
    void hardLinks()
    {
        const QString archive = path("links.rar");
        // The link entries carry no data of their own, only the name of the entry they link to.
        TEntry b{"d2/b", {}};
        b.HardLink = "d1/a";
        TEntry c{"d2/c", {}};
        c.HardLink = "d1/a";
        QVERIFY(Write(archive, {TEntry{"d1/a", "linked content"}, b, c}));
        // bsdtar reads the same archive into the same links: the fixture is sound.
        const QString reference = fTree->folder(QStringLiteral("ref"));
        QVERIFY(ArchiveFixtures::Run(
            QStringLiteral("bsdtar"), {QStringLiteral("-xf"), archive, "-C", reference}, path("")));
        // Two names are the same file when their inode numbers agree. A failed stat gives 0, so
        // equal results mean something only for files known to exist.
        const auto inode = [](const QString &file) {
            struct stat st = {};
            return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? st.st_ino : 0;
        };
        QVERIFY(inode(reference + QStringLiteral("/d2/b")) == inode(reference + "/d1/a"));

        TZelvoFolderPtr top = archiveFolder(archive);
        top->OpenFolder({});
        TCountingProgress progress;
        QCOMPARE(getDirect(archive, nullptr, out(), progress), orSuccess);
        // Compared first because it proves that d2/b exists; the equal inodes below then cannot be
        // two zeros.
        QCOMPARE(fileBytes(path("out/d2/b")), QByteArray("linked content"));
        QCOMPARE(inode(path("out/d2/b")), inode(path("out/d1/a")));
        QCOMPARE(inode(path("out/d2/c")), inode(path("out/d1/a")));

        // Chooses the folder with both links but not d1/a, so there is no extracted file for them
        // to link to.
        TZelvoFolderPtr d2 = chosen(archive, QString(), {"d2"});
        TCountingProgress part;
        QCOMPARE(getDirect(archive, d2.get(), fTree->folder("part"), part), orSuccess);
        QCOMPARE(entriesBelow(path("part")), (QStringList{"d2", "d2/b", "d2/c"}));
        QCOMPARE(fileBytes(path("part/d2/c")), QByteArray("linked content"));
        // One of the two receives the data and the other is linked to it, so the content is
        // written once.
        QCOMPARE(inode(path("part/d2/c")), inode(path("part/d2/b")));
    }

    void damage()
    {
        const QString archive = path("d.rar");
        const QList<TEntry> entries = sampleEntries();
        QVERIFY(Write(archive, entries));
        TZelvoFolderPtr top = archiveFolder(archive);
        top->OpenFolder({});
        QByteArray bytes = fileBytes(archive);
        // A run of 32 bytes from the content is searched for, because the offset of the data in
        // the archive depends on the headers before it.
        const qsizetype at = bytes.indexOf(entries[4].Data.mid(5000, 32));
        QVERIFY(at > 0);
        // Changes the lowest bit, so the byte differs for certain while the size of the archive
        // stays the same.
        bytes[at] = char(bytes[at] ^ 1);
        fTree->file(QStringLiteral("d.rar"), bytes);
        // The old file has to stay as it is when the data meant to replace it turns out to be
        // damaged.
        fTree->file(QStringLiteral("out/big.bin"), "old");
        TCountingProgress progress;
        // orError is the result when some entries failed and the others were still dealt with; the
        // checks below look at both sides.
        QCOMPARE(getDirect(archive, nullptr, out(), progress), orError);
        QCOMPARE(fileBytes(path("out/big.bin")), QByteArray("old"));
        QVERIFY(!entriesBelow(out()).join(u' ').contains(QLatin1String(".zelvo-extract")));
        // The damaged entry is named; the entry after it is written, as 7z and zip go on.
        QVERIFY2(progress.Lines.join(u'\n').contains(QLatin1String("big.bin")),
                 qPrintable(progress.Lines.join(u'\n')));
        QCOMPARE(fileBytes(path("out/last.txt")), QByteArray("last"));
        QCOMPARE(fileBytes(path("out/docs/sub/b.txt")), QByteArray("beta"));

        // Chosen entries around it: the same.
        fTree->file(QStringLiteral("d2.rar"), bytes);
        TZelvoFolderPtr picked = chosen(path("d2.rar"), QString(), {"big.bin", "last.txt"});
        TCountingProgress chosenProgress;
        QCOMPARE(getDirect(path("d2.rar"), picked.get(), fTree->folder("out2"), chosenProgress),
                 orError);
        // No old file was placed in this folder, so a big.bin here could only be the damaged data.
        QCOMPARE(entriesBelow(path("out2")), QStringList{"last.txt"});

        // Truncated: the listing fails.
        fTree->file(QStringLiteral("d.rar"), bytes.left(60000));
        TZelvoStorageLock storage(
            GlobalFolders().Storages().GetAndLockStorage(archive, true, true));
        bool listed = true;
        static_cast<TZelvoPersistentStorage &>(*storage).CurrentListing(&listed);
        QVERIFY(!listed);
    }

    void abortMidEntry()
    {
        const QString archive = path("big.rar");
        QVERIFY(Write(archive, {TEntry{"small.txt", "s"}, TEntry{"big.bin", bigData(8 << 20)}}));
        // The limit is 1048576 bytes. small.txt adds 1 byte and big.bin 8388608, so the abort
        // falls inside big.bin.
        TCountingProgress progress(1 << 20);
        QCOMPARE(getDirect(archive, nullptr, out(), progress), orAborted);
        // The entry finished before the abort is kept, while nothing of the interrupted one
        // remains, under its own name or a temporary one.
        QCOMPARE(entriesBelow(out()), QStringList{"small.txt"});
    }
};

// Runs on a QCoreApplication: questions and messages go to the hooks or to the progress object, so
// no window is needed.
QTEST_GUILESS_MAIN(tst_RarStorage)
#include "tst_rarstorage.moc"
