// The 7-Zip archive storage over archives made by 7z: which files it claims, listing, and get,
// put, delete and rename checked by content and by "7z l -slt".
#include "archives/library/sevenziplibrary.h"
#include "archives/library/tjclcompressionarchive.h"
#include "archives/library/tjclcompressionarchiveformats.h"
#include "archives/storage/tzelvo7ziparchive.h"
#include "archives/storage/tzelvo7ziparchiveoperation.h"
#include "filesystem/diskfilesmodule.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvoprogress.h"
#include "filesystem/tzelvostoragefile.h"
#include "filesystem/tzelvostoragefolder.h"
#include "filesystem/tzelvostorages.h"
#include "tests/common/temptree.h"
#include "writertree.h"

#include <QTest>

using namespace WriterTree;

namespace {

// The operations' questions answered from a script, the log kept, an abort after some files.
class TScriptedProgress : public TZelvoProgress
{
public:
    QList<TConfirmationResult> Answers; // then crOneYes
    QStringList Passwords;              // answers to the password question; none cancels
    int PasswordQuestions = 0;
    int Questions = 0;
    int AbortAfterFiles = -1;
    int StartedFiles = 0;
    QStringList Lines;

    bool GetAborted() override { return AbortAfterFiles >= 0 && StartedFiles > AbortAfterFiles; }
    void SafeProgress(const QString &, qint64, qint32, TZelvoProgressOptions options) override
    {
        if (options.contains(poStartFile2))
            ++StartedFiles;
    }
    TConfirmationResult SafeGetConfirmation(TConfirmationType,
                                            TZelvoFile *,
                                            TZelvoFile *,
                                            TConfirmationResults) override
    {
        ++Questions;
        return Answers.isEmpty() ? crOneYes : Answers.takeFirst();
    }
    bool SafeInputQuery(const QString &, const QString &, QString &value, QChar) override
    {
        ++PasswordQuestions;
        if (Passwords.isEmpty())
            return false;
        value = Passwords.takeFirst();
        return true;
    }
    void SafeLog(const QString &line) override { Lines.append(line); }
    void SafeShowMessage(const QString &msg, TMsgDlgType) override { Lines.append(msg); }
};

bool run7z(const QStringList &arguments, const QString &folder)
{
    return ArchiveFixtures::Run(QStringLiteral("7z"), arguments, folder);
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

class tst_SevenZipArchive : public QObject
{
    Q_OBJECT

    QTemporaryDir fSettings;
    std::unique_ptr<TempTree> fTree;
    std::unique_ptr<TZelvoStorage> fOwned; // a storage for an archive not made yet
    TZelvoStorageLock fStorage;

    // The source tree every archive is made of.
    QString source() const { return fTree->path(QStringLiteral("src")); }
    QString path(const QString &relative) const { return fTree->path(relative); }
    // An archive of the source tree's docs and top.txt made by 7z.
    QString make(const QString &name, const QStringList &switches = {})
    {
        const QString archive = path(name);
        if (!run7z(QStringList{QStringLiteral("a"), QStringLiteral("-bd")} + switches
                       + QStringList{archive, QStringLiteral("docs"), QStringLiteral("top.txt")},
                   source()))
            return QString();
        return archive;
    }
    TZelvo7ZipArchive &open(const QString &archive)
    {
        fStorage.reset();
        if (!QFile::exists(archive)) {
            // As the pack operation makes it: outside the registry, which opens only files.
            fOwned.reset(ZelvoStorageClass<TZelvo7ZipArchive>().Create(archive, false));
            fStorage.reset(fOwned.get());
            fStorage->BeginLock();
        } else {
            fStorage.reset(GlobalFolders().Storages().GetAndLockStorage(archive, true, true));
        }
        if (!fStorage)
            qFatal("no storage for %s", qPrintable(archive));
        return *static_cast<TZelvo7ZipArchive *>(fStorage.get());
    }
    TZelvo7ZipArchive &storage() { return *static_cast<TZelvo7ZipArchive *>(fStorage.get()); }
    std::unique_ptr<TZelvo7ZipArchiveOperation> operation(TZelvoProgress *progress)
    {
        return std::unique_ptr<TZelvo7ZipArchiveOperation>(
            static_cast<TZelvo7ZipArchiveOperation *>(
                storage().CreateStorageOperation(progress).release()));
    }
    // The folder inside the archive (the top for an empty path) holding the entries at paths.
    TZelvoFolderPtr entries(const QString &folder, const QStringList &paths)
    {
        std::unique_ptr<TZelvoFile> item
            = folder.isEmpty() ? storage().CreateRootFolderItem() : storage().FindFile(folder);
        TZelvoFolderPtr result(new TZelvoStorageFolder(item.release(), true));
        for (const QString &entry : paths) {
            std::unique_ptr<TZelvoFile> found = storage().FindFile(entry);
            if (!found)
                qWarning("no entry %s", qPrintable(entry));
            else
                result->AddFile(found.release(), false);
        }
        return result;
    }
    // A disk folder holding local files at paths below it.
    TZelvoFolderPtr localItems(const QString &folder, const QStringList &names)
    {
        TZelvoFolderPtr result(DiskFolderFromPath(folder));
        for (const QString &name : names)
            result->AddFile(DiskFileFromPath(folder + u'/' + name).release(), true);
        return result;
    }
    QStringList listing(const QString &folder)
    {
        std::unique_ptr<TZelvoFile> item = folder.isEmpty() ? nullptr : storage().FindFile(folder);
        QStringList paths;
        if (!storage().InternalOpen(item.get())) {
            storage().UnlockList();
            return {QStringLiteral("<failed>")};
        }
        TZelvoFile *entry = nullptr;
        while (storage().IterateItem(entry)) {
            paths.append(entry->GetVirtualPath());
            delete entry;
        }
        storage().InternalClose();
        paths.sort();
        return paths;
    }
    static QStringList paths(const QString &archive)
    {
        QStringList result = Listing(archive).keys();
        result.sort();
        return result;
    }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("ZELVO_SETTINGS_DIR", QFile::encodeName(fSettings.path()));
        InitializeDiskFiles();
        RegisterStorageFolderClasses();
        RegisterArchiveStorages();
    }
    void cleanupTestCase()
    {
        GlobalFolders().Storages().DeleteAllStorages();
        UnregisterArchiveStorages();
        UnregisterStorageFolderClasses();
        FinalizeDiskFiles();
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
        fStorage.reset();
        fOwned.reset();
        GlobalFolders().Storages().DeleteAllStorages();
        fTree.reset();
    }

    void claims_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<bool>("byContent");
        QTest::addColumn<bool>("claimed");
        const QByteArray zip("PK\x03\x04rest", 8);
        QTest::newRow("7z by name") << "a.7z" << QByteArray("x") << false << true;
        QTest::newRow("upper case") << "A.ZIP" << QByteArray("x") << false << true;
        QTest::newRow("docx by content") << "report.docx" << zip << true << true;
        QTest::newRow("docx by name") << "report.docx" << zip << false << false;
        QTest::newRow("short head") << "x.bin" << QByteArray("PK") << true << false;
        QTest::newRow("gz") << "archive.gz" << QByteArray("\x1f\x8b") << true << false;
        QTest::newRow("tgz") << "archive.tgz" << QByteArray("\x1f\x8b") << true << false;
        QTest::newRow("7z volume")
            << "x.7z.001" << QByteArray("7z\xBC\xAF\x27\x1C", 6) << false << true;
        QTest::newRow("zip volume") << "x.zip.001" << zip << false << true;
        QTest::newRow("rar volume") << "backup.001" << QByteArray("Rar!\x1a\x07") << true << false;
        QTest::newRow("other numbered") << "notes.002" << QByteArray("text") << true << false;
        // Without RAR decoders in the library, RAR files are the RAR storage's.
        QTest::newRow("rar") << "backup.rar" << QByteArray("Rar!\x1a\x07") << true
                             << TZelvo7ZipArchive::HasRarDecoders();
    }
    void claims()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, head);
        QFETCH(bool, byContent);
        QFETCH(bool, claimed);
        const QString file = fTree->file(name, head);
        QCOMPARE(TZelvo7ZipArchive::IsStorageFile(file, perExists, byContent), claimed);
        QVERIFY(!TZelvo7ZipArchive::IsStorageFile(file + u'x', perPathNotExist, byContent));
        QVERIFY(!TZelvo7ZipArchive::IsStorageFile(fTree->folder(name + u'd'), perExists, true));
    }

    void listsFolderByFolder()
    {
        open(make(QStringLiteral("a.7z")));
        QCOMPARE(listing(QString()), (QStringList{"docs", "top.txt"}));
        QCOMPARE(listing(QStringLiteral("docs")), (QStringList{"docs/a.txt", "docs/sub"}));
        QCOMPARE(storage().TotalFileSize(), 12);
        const std::unique_ptr<TZelvoFile> a = storage().FindFile(QStringLiteral("docs/a.txt"));
        QVERIFY(a);
        QCOMPARE(a->GetSize(), 5);
        QCOMPARE(
            a->GetDate().toSecsSinceEpoch(),
            QFileInfo(source() + QStringLiteral("/docs/a.txt")).lastModified().toSecsSinceEpoch());

        // A zip under another name is read by its head: the registry tests contents.
        const QString zip = make(QStringLiteral("z.zip"));
        const QString docx = path(QStringLiteral("report.docx"));
        QVERIFY(QFile::rename(zip, docx));
        open(docx);
        QCOMPARE(listing(QString()), (QStringList{"docs", "top.txt"}));

        // A damaged archive does not list.
        const QString broken = fTree->file(QStringLiteral("broken.7z"), "7z\xBC\xAF\x27\x1C junk");
        open(broken);
        QCOMPARE(listing(QString()), QStringList{"<failed>"});
        QCOMPARE(storage().TotalFileSize(), -1);
    }

    void rewrittenArchiveIsListedAgain()
    {
        const QString archive = make(QStringLiteral("a.7z"));
        open(archive);
        QCOMPARE(listing(QString()), (QStringList{"docs", "top.txt"}));
        fTree->file(QStringLiteral("src/more.txt"), "more");
        QVERIFY(
            run7z({QStringLiteral("a"), QStringLiteral("-bd"), archive, QStringLiteral("more.txt")},
                  source()));
        QCOMPARE(listing(QString()), (QStringList{"docs", "more.txt", "top.txt"}));
    }

    void getChosenEntriesAndWholeArchive()
    {
        open(make(QStringLiteral("a.7z")));
        TScriptedProgress progress;
        // Chosen inside docs: they land directly in the destination.
        const TZelvoFolderPtr inside = entries(QStringLiteral("docs"), {"docs/sub"});
        QCOMPARE(operation(&progress)->OperationGet(inside.get(), path("out"), QString()),
                 orSuccess);
        QCOMPARE(fileBytes(path("out/sub/b.txt")), "beta");
        QVERIFY(!QFile::exists(path("out/docs")));
        QVERIFY(!QFile::exists(path("out/a.txt")));

        QCOMPARE(operation(&progress)->OperationGet(nullptr, path("whole"), QString()), orSuccess);
        QCOMPARE(fileBytes(path("whole/docs/sub/b.txt")), "beta");
        QCOMPARE(fileBytes(path("whole/top.txt")), "top");

        const TZelvoFolderPtr masked = entries(QString(), {"docs"});
        QCOMPARE(
            operation(&progress)->OperationGet(masked.get(), path("m"), QStringLiteral("*.bak")),
            orSuccess);
        QCOMPARE(fileBytes(path("m/docs/a.bak")), "alpha");
        QCOMPARE(fileBytes(path("m/docs/sub/b.bak")), "beta");
        QVERIFY(!QFile::exists(path("m/docs/a.txt")));
        QCOMPARE(progress.Questions, 0);
    }

    void getOntoExistingFiles_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QByteArray>("kept");
        QTest::addColumn<QByteArray>("renamed");
        QTest::newRow("skip") << int(crOneNo) << QByteArray("mine") << QByteArray("<missing>");
        QTest::newRow("overwrite")
            << int(crOneYes) << QByteArray("alpha") << QByteArray("<missing>");
        QTest::newRow("rename") << int(crRename) << QByteArray("mine") << QByteArray("alpha");
    }
    void getOntoExistingFiles()
    {
        QFETCH(int, answer);
        QFETCH(QByteArray, kept);
        QFETCH(QByteArray, renamed);
        open(make(QStringLiteral("a.7z")));
        fTree->file(QStringLiteral("out/a.txt"), "mine");
        TScriptedProgress progress;
        progress.Answers = {TConfirmationResult(answer)};
        const TZelvoFolderPtr chosen = entries(QStringLiteral("docs"), {"docs/a.txt"});
        operation(&progress)->OperationGet(chosen.get(), path("out"), QString());
        QCOMPARE(progress.Questions, 1);
        QCOMPARE(fileBytes(path("out/a.txt")), kept);
        QCOMPARE(fileBytes(path("out/a(1).txt")), renamed);
        QCOMPARE(TmpFiles(path("out")), QStringList());
    }

    void putIntoNewAndExistingArchives()
    {
        fTree->file(QStringLiteral("local/a.txt"), "first");
        const QString archive = path(QStringLiteral("new.7z"));
        open(archive);
        QCOMPARE(listing(QString()), QStringList());
        TScriptedProgress progress;
        TZelvoFolderPtr items = localItems(path("local"), {"a.txt"});
        QCOMPARE(operation(&progress)->OperationPut(items.get(), QString(), QString(), false),
                 orSuccess);
        QCOMPARE(Listing(archive).value("a.txt").value("Size"), QStringLiteral("5"));
        QCOMPARE(Listing(archive).value("a.txt").value("Method").left(4), QStringLiteral("LZMA"));

        // The same name twice more, each answered with a rename.
        for (const QByteArray &content : {QByteArray("second"), QByteArray("third")}) {
            fTree->file(QStringLiteral("local/a.txt"), content);
            progress.Answers = {crRename};
            items = localItems(path("local"), {"a.txt"});
            QCOMPARE(operation(&progress)->OperationPut(items.get(), QString(), QString(), false),
                     orSuccess);
        }
        QCOMPARE(paths(archive), (QStringList{"a(1).txt", "a(2).txt", "a.txt"}));
        TempTree out;
        QVERIFY(Extract(archive, out.path()));
        QCOMPARE(out.read("a.txt"), "first");
        QCOMPARE(out.read("a(1).txt"), "second");
        QCOMPARE(out.read("a(2).txt"), "third");

        // Overwritten when answered so.
        fTree->file(QStringLiteral("local/a.txt"), "fourth");
        progress.Answers = {crOneYes};
        items = localItems(path("local"), {"a.txt"});
        QCOMPARE(operation(&progress)->OperationPut(items.get(), QString(), QString(), false),
                 orSuccess);
        TempTree again;
        QVERIFY(Extract(archive, again.path()));
        QCOMPARE(again.read("a.txt"), "fourth");
        QCOMPARE(paths(archive).size(), 3);

        // Into a folder, under a mask.
        items = localItems(path("local"), {"a.txt"});
        QCOMPARE(operation(&progress)->OperationPut(
                     items.get(), QStringLiteral("docs"), QStringLiteral("*.bak"), false),
                 orSuccess);
        QVERIFY(paths(archive).contains(QStringLiteral("docs/a.bak")));
        QCOMPARE(TmpFiles(fTree->path()), QStringList());
    }

    void compressionLevel()
    {
        QByteArray text;
        for (int i = 0; i < 200000; ++i)
            text += QByteArray::number(i * 7919 % 100003) + ' ';
        fTree->file(QStringLiteral("local/big.txt"), text);
        const QString archive = path(QStringLiteral("fast.7z"));
        open(archive);
        auto fast = operation(nullptr);
        fast->ArchiveOptions().SetCompressionLevel(clBestSpeed);
        TZelvoFolderPtr items = localItems(path("local"), {"big.txt"});
        QCOMPARE(fast->OperationPut(items.get(), QString(), QString(), false), orSuccess);
        fast.reset();
        // 7z's own level 1 gives the same method line.
        QVERIFY(run7z({QStringLiteral("a"),
                       QStringLiteral("-bd"),
                       QStringLiteral("-mx=1"),
                       path("ref1.7z"),
                       QStringLiteral("big.txt")},
                      path("local")));
        QVERIFY(run7z({QStringLiteral("a"),
                       QStringLiteral("-bd"),
                       path("ref5.7z"),
                       QStringLiteral("big.txt")},
                      path("local")));
        const QString method = Listing(archive).value("big.txt").value("Method");
        QCOMPARE(method, Listing(path("ref1.7z")).value("big.txt").value("Method"));
        QVERIFY(method != Listing(path("ref5.7z")).value("big.txt").value("Method"));
    }

    void deleteAndRename()
    {
        const QString archive = make(QStringLiteral("a.7z"));
        open(archive);
        TScriptedProgress progress;
        // An entry the archive no longer holds: nothing is written.
        const QByteArray before = fileBytes(archive);
        const TZelvoFolderPtr missing = entries(QString(), {});
        missing->AddFile(
            TZelvoStorageFile::CreateAs(
                storage(), QStringLiteral("nothing.txt"), 1, {}, QDateTime(), QString(), ftNone)
                .release(),
            false);
        QCOMPARE(operation(&progress)->OperationDelete(missing.get()), orError);
        QCOMPARE(fileBytes(archive), before);

        const TZelvoFolderPtr renamed = entries(QString(), {"top.txt"});
        QCOMPARE(operation(&progress)->OperationRename(renamed.get(), QStringLiteral("*.md")),
                 orSuccess);
        QCOMPARE(paths(archive),
                 (QStringList{"docs", "docs/a.txt", "docs/sub", "docs/sub/b.txt", "top.md"}));
        const TZelvoFolderPtr folder = entries(QString(), {"docs"});
        QCOMPARE(operation(&progress)->OperationRename(folder.get(), QStringLiteral("papers")),
                 orSuccess);
        QCOMPARE(
            paths(archive),
            (QStringList{"papers", "papers/a.txt", "papers/sub", "papers/sub/b.txt", "top.md"}));
        QCOMPARE(listing(QString()), (QStringList{"papers", "top.md"}));

        const TZelvoFolderPtr doomed = entries(QString(), {"papers"});
        QCOMPARE(operation(&progress)->OperationDelete(doomed.get()), orSuccess);
        QCOMPARE(paths(archive), QStringList{"top.md"});
        QVERIFY(Test(archive));
    }

    void passwordAskedOnce()
    {
        const QString archive = make(QStringLiteral("secret.7z"), {QStringLiteral("-psecret")});
        open(archive);
        TScriptedProgress progress;
        progress.Passwords = {QStringLiteral("secret")};
        QCOMPARE(operation(&progress)->OperationGet(nullptr, path("out"), QString()), orSuccess);
        QCOMPARE(progress.PasswordQuestions, 1);
        QCOMPARE(fileBytes(path("out/docs/sub/b.txt")), "beta");

        // Cancelled: nothing is written.
        TScriptedProgress cancelled;
        QVERIFY(operation(&cancelled)->OperationGet(nullptr, path("none"), QString()) != orSuccess);
        QVERIFY(!QFile::exists(path("none/top.txt")));
    }

    void composeArchiveError()
    {
        QCOMPARE(TZelvo7ZipArchiveOperation::ComposeArchiveError(nullptr, QStringLiteral("boom")),
                 QStringLiteral("boom"));
        const Archives::TJclCompressionArchiveClass *format
            = Archives::GetArchiveFormats().FindCompressFormat(QStringLiteral("x.7z"));
        QVERIFY(format);
        auto archive = format->CreateFromFile(path("x.7z"), 0, false);
        QCOMPARE(
            TZelvo7ZipArchiveOperation::ComposeArchiveError(archive.get(), QStringLiteral("boom")),
            QStringLiteral("boom"));
        archive->AddLastError(QStringLiteral("t1"));
        archive->AddLastError(QStringLiteral("t2"));
        QCOMPARE(
            TZelvo7ZipArchiveOperation::ComposeArchiveError(archive.get(), QStringLiteral("boom")),
            QStringLiteral("t1\r\nt2\r\n\r\n\r\nboom"));
    }
};

QTEST_GUILESS_MAIN(tst_SevenZipArchive)
#include "tst_sevenziparchive.moc"
