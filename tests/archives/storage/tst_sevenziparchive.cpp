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
#include "filesystem/tzelvostorageoperation.h"
#include "filesystem/tzelvostorages.h"
#include "foundation/tmainthreadcallqueue.h"
#include "tests/common/temptree.h"
#include "writertree.h"

#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace WriterTree;

namespace {

// The operations' questions answered from a script, the log kept, an abort after some files.
class TScriptedProgress : public TZelvoProgress
{
public:
    QList<TConfirmationResult> Answers; // then crOneYes
    QStringList Passwords;              // answers to the password question; none cancels
    // Counts the password questions, the cancelled ones included, so a test can prove that a
    // password was asked for exactly once or not at all.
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
    // The question's type, files and allowed answers are ignored: the answers come off the front
    // of the script in order. Each call is counted first, so Questions also counts those that fell
    // through to crOneYes.
    TConfirmationResult SafeGetConfirmation(TConfirmationType,
                                            TZelvoFile *,
                                            TZelvoFile *,
                                            TConfirmationResults) override
    {
        ++Questions;
        return Answers.isEmpty() ? crOneYes : Answers.takeFirst();
    }
    // Returning false stands for Cancel and leaves value untouched. A script with one password
    // therefore cancels a second question, and the counter shows that it was put.
    bool SafeInputQuery(const QString &, const QString &, QString &value, QChar) override
    {
        ++PasswordQuestions;
        if (Passwords.isEmpty())
            return false;
        value = Passwords.takeFirst();
        return true;
    }
    // Log lines and message boxes go into the same list in the order they come, so a test that
    // searches Lines does not depend on which way a text was reported.
    void SafeLog(const QString &line) override { Lines.append(line); }
    void SafeShowMessage(const QString &msg, TMsgDlgType) override { Lines.append(msg); }
};

// The folder is where 7z runs. Names passed relative to it are stored relative, so the archive's
// paths start at docs or top.txt and not at the temporary tree.
bool run7z(const QStringList &arguments, const QString &folder)
{
    return ArchiveFixtures::Run(QStringLiteral("7z"), arguments, folder);
}

// A file that cannot be opened gives the text "<missing>", which lets a data row expect absence as
// a value. An empty file gives an empty array, so the two stay apart.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A ".Z" file as compress writes it, for a short text of literal codes only (no tool here makes
// one): 9-bit codes, low bits first, after the magic and the 16-bit block mode byte.
QByteArray CompressZ(const QByteArray &text)
{
    // The third byte, 0x90, is the block mode flag 0x80 plus the largest code width, 16. The codes
    // themselves start at 9 bits and widen only when the reader's table passes code 511, so the
    // text must stay short enough never to reach that.
    QByteArray out("\x1f\x9d\x90", 3);
    quint32 bits = 0;
    int count = 0;
    for (const char c : text) {
        // Each new code goes above the bits still waiting. For "top" the bytes are 0x74, 0x6f and
        // 0x70: the first gives 0x74 with 1 bit left, the second, shifted by 1, gives 0xde with 2
        // left, the third, shifted by 2, gives 0xc0 with 3 left.
        bits |= quint32(quint8(c)) << count;
        count += 9;
        // After this loop fewer than 8 bits wait, so the next 9-bit code reaches at most bit 15
        // and the 32-bit buffer cannot overflow.
        while (count >= 8) {
            out += char(bits & 0xff);
            bits >>= 8;
            count -= 8;
        }
    }
    // The last bits go out in a byte padded with zeros above them: for "top" the 27 bits end in
    // 0x01, the fourth data byte. A length divisible by 8 leaves nothing to flush.
    if (count > 0)
        out += char(bits & 0xff);
    return out;
}

} // namespace

// Each test gets a fresh source tree from init(), makes an archive of it with an outside tool,
// opens it with open(), and runs operations on the locked storage. Results are judged by content
// on disk and by what 7z or tar say of the same archive, so that the storage is not only compared
// with itself.
class tst_SevenZipArchive : public QObject
{
    Q_OBJECT

    QTemporaryDir fSettings;
    // Made in init() and removed in cleanup(), so a path taken from it is good for one test only.
    std::unique_ptr<TempTree> fTree;
    std::unique_ptr<TZelvoStorage> fOwned; // a storage for an archive not made yet
    // The lock on the storage under test. It may point at the storage in fOwned, so it has to be
    // let go before that one is destroyed; being declared after fOwned it is also destroyed before
    // it.
    TZelvoStorageLock fStorage;

    // The source tree every archive is made of.
    QString source() const { return fTree->path(QStringLiteral("src")); }
    QString path(const QString &relative) const { return fTree->path(relative); }
    // An archive of the source tree's docs and top.txt made by 7z.
    QString make(const QString &name, const QStringList &switches = {})
    {
        // The archive's path is absolute because 7z runs in the source folder. The format follows
        // from the extension of the name, so make("z.zip") gives a zip. When 7z fails, the result
        // is an empty string.
        const QString archive = path(name);
        if (!run7z(QStringList{QStringLiteral("a"), QStringLiteral("-bd")} + switches
                       + QStringList{archive, QStringLiteral("docs"), QStringLiteral("top.txt")},
                   source()))
            return QString();
        return archive;
    }
    TZelvo7ZipArchive &open(const QString &archive)
    {
        // The old lock goes first: the next lines may replace fOwned, which would otherwise
        // destroy a storage that fStorage still points at.
        fStorage.reset();
        if (!QFile::exists(archive)) {
            // As the pack operation makes it: outside the registry, which opens only files.
            fOwned.reset(ZelvoStorageClass<TZelvo7ZipArchive>().Create(archive, false));
            fStorage.reset(fOwned.get());
            // The storage made here is locked by hand, while the other branch receives one that
            // GetAndLockStorage has locked.
            fStorage->BeginLock();
        } else {
            fStorage.reset(GlobalFolders().Storages().GetAndLockStorage(archive, true, true));
        }
        // Ends the whole test program, so callers can use the returned reference without a check.
        if (!fStorage)
            qFatal("no storage for %s", qPrintable(archive));
        // The cast is not checked at run time. The archive given to open() must be one that the
        // registry hands to this storage class and to no other.
        return *static_cast<TZelvo7ZipArchive *>(fStorage.get());
    }
    // Usable only after open(), and it follows the storage opened last: compressedTars opens the
    // outer archive and then the inner tar through the same member.
    TZelvo7ZipArchive &storage() { return *static_cast<TZelvo7ZipArchive *>(fStorage.get()); }
    std::unique_ptr<TZelvo7ZipArchiveOperation> operation(TZelvoProgress *progress)
    {
        // The pointer is released and wrapped again because a unique_ptr to the base does not
        // convert to one of the derived class. Each call makes a new operation, which in
        // operation(&progress)->OperationGet(...) lives until the end of that statement, so
        // nothing kept in an operation passes from one call to the next.
        return std::unique_ptr<TZelvo7ZipArchiveOperation>(
            static_cast<TZelvo7ZipArchiveOperation *>(
                storage().CreateStorageOperation(progress).release()));
    }
    // The folder inside the archive (the top for an empty path) holding the entries at paths.
    TZelvoFolderPtr entries(const QString &folder, const QStringList &paths)
    {
        // The item sets what the entries are chosen in: an operation places them relative to this
        // folder, so docs/sub chosen in docs comes out as sub.
        std::unique_ptr<TZelvoFile> item
            = folder.isEmpty() ? storage().CreateRootFolderItem() : storage().FindFile(folder);
        TZelvoFolderPtr result(new TZelvoStorageFolder(std::move(item)));
        for (const QString &entry : paths) {
            // The paths run from the top of the archive even when a folder is given: for folder
            // "d2" the entry is "d2/c", not "c".
            std::unique_ptr<TZelvoFile> found = storage().FindFile(entry);
            // A path that is not found only warns and is left out, so the folder can hold fewer
            // items than asked for. Tests have to notice this by the count or by the result of the
            // operation.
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
    // Lists one level through the storage's own open, iterate and close calls. The paths are
    // sorted, so the tests do not depend on the order in which the archive holds its entries. An
    // archive without entries gives an empty list, a failure the single text "<failed>".
    QStringList listing(const QString &folder)
    {
        std::unique_ptr<TZelvoFile> item = folder.isEmpty() ? nullptr : storage().FindFile(folder);
        QStringList paths;
        // A null item stands for the top of the archive.
        if (!storage().InternalOpen(item.get())) {
            // The failing way out ends with UnlockList, the successful one with InternalClose.
            // Leaving either out would make the next listing start from an unbalanced state.
            storage().UnlockList();
            return {QStringLiteral("<failed>")};
        }
        TZelvoFile *entry = nullptr;
        // Each round hands over a new item that the caller owns, so its path is taken before it is
        // deleted.
        while (storage().IterateItem(entry)) {
            paths.append(entry->GetVirtualPath());
            delete entry;
        }
        storage().InternalClose();
        paths.sort();
        return paths;
    }
    // Unlike listing(), this asks 7z and not the storage, and it returns the entries of all
    // levels: docs/sub/b.txt appears here, while listing() of the top stops at docs.
    static QStringList paths(const QString &archive)
    {
        QStringList result = Listing(archive).keys();
        result.sort();
        return result;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Set before the modules start, so that whatever they read through it while starting
        // already points at the temporary folder.
        qputenv("ZELVO_SETTINGS_DIR", QFile::encodeName(fSettings.path()));
        InitializeDiskFiles();
        RegisterStorageFolderClasses();
        RegisterArchiveStorages();
    }
    void cleanupTestCase()
    {
        // The storages go before their classes are unregistered, and the disk file module, started
        // first, is closed last.
        GlobalFolders().Storages().DeleteAllStorages();
        UnregisterArchiveStorages();
        UnregisterStorageFolderClasses();
        FinalizeDiskFiles();
    }
    void init()
    {
        // The contents are 5, 4 and 3 bytes long, and tests rely on these sizes: the total of 12
        // is checked where the archive is listed.
        fTree = std::make_unique<TempTree>();
        fTree->file(QStringLiteral("src/docs/a.txt"), "alpha");
        fTree->file(QStringLiteral("src/docs/sub/b.txt"), "beta");
        fTree->file(QStringLiteral("src/top.txt"), "top");
    }
    void cleanup()
    {
        // The lock is released first, since both fOwned and the registry may hold the storage
        // behind it. Emptying the registry keeps a storage of this test from serving the next one,
        // and the tree goes last, when no storage is left that reads from it.
        fStorage.reset();
        fOwned.reset();
        GlobalFolders().Storages().DeleteAllStorages();
        fTree.reset();
    }

    void claims_data()
    {
        // The head is the whole content of the file written for the row, and byContent says
        // whether the check may look into it. The two report.docx rows differ in that flag alone,
        // and so does their result.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<bool>("byContent");
        QTest::addColumn<bool>("claimed");
        const QByteArray zip("PK\x03\x04rest", 8);
        QTest::newRow("7z by name") << "a.7z" << QByteArray("x") << false << true;
        QTest::newRow("upper case") << "A.ZIP" << QByteArray("x") << false << true;
        QTest::newRow("docx by content") << "report.docx" << zip << true << true;
        QTest::newRow("docx by name") << "report.docx" << zip << false << false;
        // Two bytes are too few to tell a zip, and the extension does not help, so the file is
        // left alone even with the content test on.
        QTest::newRow("short head") << "x.bin" << QByteArray("PK") << true << false;
        // Every format the library reads: compressed files and compressed tars too.
        QTest::newRow("gz") << "archive.gz" << QByteArray("\x1f\x8b") << false << true;
        QTest::newRow("tgz") << "archive.tgz" << QByteArray("\x1f\x8b") << false << true;
        QTest::newRow("txz") << "archive.TXZ" << QByteArray("\xfd") << false << true;
        QTest::newRow("zst") << "archive.tar.zst" << QByteArray("\x28") << false << true;
        // Programs and documents stay with the programs that open them.
        QTest::newRow("exe") << "setup.exe" << QByteArray("MZ") << false << false;
        QTest::newRow("epub") << "book.epub" << zip.left(2) << false << false;
        // The first two rows are claimed with the content test off, so the name alone has to be
        // enough. backup.001 has no archive extension before its number and stays unclaimed even
        // when its content may be read.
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
        // The same answer is expected in all rows: a path said not to exist is never claimed, nor
        // is a folder, even with the content test on. The added letters keep both paths apart from
        // the file just written.
        QVERIFY(!TZelvo7ZipArchive::IsStorageFile(file + u'x', perPathNotExist, byContent));
        QVERIFY(!TZelvo7ZipArchive::IsStorageFile(fTree->folder(name + u'd'), perExists, true));
    }

    // Compressed tars made by tar with each compressor: the one entry is the inner tar, named
    // as 7z names it; the inner tar, opened from the archive as Enter opens it, extracts what
    // "tar x" extracts.
    void compressedTars_data()
    {
        QTest::addColumn<QString>("name");
        // The command writes to its standard output, and its first word is the program whose
        // absence skips the row. "cat" serves the plain tar, which then runs through the same
        // steps as the compressed ones.
        QTest::addColumn<QString>("compressor"); // reads the tar on its input
        QTest::newRow("tar.gz") << "x.tar.gz"
                                << "gzip -c";
        QTest::newRow("tgz") << "x.tgz"
                             << "gzip -c";
        QTest::newRow("tar.bz2") << "x.tar.bz2"
                                 << "bzip2 -c";
        QTest::newRow("tbz2") << "x.tbz2"
                              << "bzip2 -c";
        QTest::newRow("tar.xz") << "x.tar.xz"
                                << "xz -c";
        QTest::newRow("txz") << "x.txz"
                             << "xz -c";
        QTest::newRow("tar.zst") << "x.tar.zst"
                                 << "zstd -q -c";
        QTest::newRow("tzst") << "x.tzst"
                              << "zstd -q -c";
        // xz writes the older lzma format too, so no separate lzma program is needed.
        QTest::newRow("tar.lzma") << "x.tar.lzma"
                                  << "xz --format=lzma -c";
        QTest::newRow("uncompressed") << "x.tar"
                                      << "cat";
    }
    void compressedTars()
    {
        QFETCH(QString, name);
        QFETCH(QString, compressor);
        // Takes the text up to the first space: "zstd -q -c" gives "zstd".
        if (QStandardPaths::findExecutable(compressor.section(u' ', 0, 0)).isEmpty())
            QSKIP("no compressor here makes this form");
        // The target is stored as written and is relative to the link's own folder, docs. The link
        // must exist before tar runs, or the archive would not carry it.
        QVERIFY(QFile::link(QStringLiteral("a.txt"), source() + QStringLiteral("/docs/link")));
        const QString plain = path("plain.tar");
        QVERIFY(ArchiveFixtures::Run(
            QStringLiteral("tar"), {QStringLiteral("-cf"), plain, "docs", "top.txt"}, source()));
        const QString archive = path(name);
        // The compressor reads from a redirection and so learns no file name. The entry's name can
        // then come only from the archive's: x.tar.gz and x.tgz both have to give x.tar.
        QVERIFY(ArchiveFixtures::Run(
            QStringLiteral("sh"),
            {QStringLiteral("-c"), compressor + " < plain.tar > '" + name + "'"},
            path("")));
        // "tar -C" needs the folder to exist, so it is made first. What tar extracts here is the
        // measure for the storage's own extraction below.
        const QString reference = fTree->folder(QStringLiteral("ref"));
        QVERIFY(ArchiveFixtures::Run(
            QStringLiteral("tar"), {QStringLiteral("-xf"), plain, "-C", reference}, path("")));

        QVERIFY(TZelvo7ZipArchive::IsStorageFile(archive, perExists, false));
        open(archive);
        TScriptedProgress progress;
        TZelvoOperationResult result = orSuccess;
        // A plain tar has no outer layer and is already open at its content. For the other rows
        // the outer archive is checked first and the inner tar opened afterwards, so that both
        // ways meet at the listing below.
        if (name != QLatin1String("x.tar")) {
            QCOMPARE(listing(QString()), QStringList{"x.tar"});
            const QString out = fTree->folder(QStringLiteral("out"));
            QCOMPARE(operation(&progress)->OperationGet(nullptr, out, QString()), orSuccess);
            QCOMPARE(RawTree(QFile::encodeName(out)).keys(), QList<QByteArray>{"x.tar"});
            // Byte for byte the tar that was fed to the compressor, which shows that the stream
            // was neither cut short nor padded.
            QCOMPARE(fileBytes(out + QStringLiteral("/x.tar")), fileBytes(plain));
            // Enter on the inner tar: its local copy opens as an archive of its own.
            const std::unique_ptr<TZelvoFile> inner = storage().FindFile(QStringLiteral("x.tar"));
            QVERIFY(inner);
            const QString copy = inner->DownloadFile();
            QVERIFY(!copy.isEmpty());
            // With the content test off, the copy must have kept a name that the storage claims.
            QVERIFY(TZelvo7ZipArchive::IsStorageFile(copy, perExists, false));
            open(copy);
        }
        QCOMPARE(listing(QString()), (QStringList{"docs", "top.txt"}));
        const QString tarOut = fTree->folder(QStringLiteral("tarout"));
        result = operation(&progress)->OperationGet(nullptr, tarOut, QString());
        QVERIFY2(result == orSuccess, qPrintable(progress.Lines.join(u'\n')));
        // RawTree gives file contents, "<dir>" for folders and "-> target" for symbolic links, so
        // a link extracted as a copy of its file would show up as a difference.
        QCOMPARE(RawTree(QFile::encodeName(tarOut)), RawTree(QFile::encodeName(reference)));
        // The comparison above would also hold if both trees lacked the link, so its presence is
        // checked by itself.
        QVERIFY(RawTree(QFile::encodeName(tarOut)).contains("docs/link"));
    }

    // A compressed tar under the extension of another compressor (GNU tar's "--lzma" may write
    // xz): opened by its content, as 7z opens it.
    void compressorOtherThanItsName()
    {
        const QString plain = path("plain.tar");
        QVERIFY(ArchiveFixtures::Run(
            QStringLiteral("tar"), {QStringLiteral("-cf"), plain, "docs", "top.txt"}, source()));
        // The content is xz while the extension promises lzma. A decoder picked by the name would
        // fail here.
        QVERIFY(ArchiveFixtures::Run(QStringLiteral("sh"),
                                     {QStringLiteral("-c"), "xz -c < plain.tar > x.tar.lzma"},
                                     path("")));
        open(path("x.tar.lzma"));
        // The name of the entry still comes from the archive's name, even though the content
        // decides how it is read.
        QCOMPARE(listing(QString()), QStringList{"x.tar"});
        TScriptedProgress progress;
        QCOMPARE(operation(&progress)->OperationGet(nullptr, path("out"), QString()), orSuccess);
        QCOMPARE(fileBytes(path("out/x.tar")), fileBytes(plain));
    }

    // Compressed single files: listed under their stored name or, without one, named as 7z names
    // them, and extracted whole.
    void compressedFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("command"); // makes name from top.txt; empty: written here
        QTest::addColumn<QString>("entry");
        // Given a file name, gzip stores it in the header, and the entry is called top.txt
        // whatever the archive's name. The next two rows read from a redirection, so nothing is
        // stored and the entry is named after the archive without its extension.
        QTest::newRow("gz with its name") << "stored.gz"
                                          << "gzip -c top.txt"
                                          << "top.txt";
        QTest::newRow("gz from a pipe") << "piped.gz"
                                        << "gzip -c < top.txt"
                                        << "piped";
        QTest::newRow("gz, other extension") << "piped.GZ"
                                             << "gzip -c < top.txt"
                                             << "piped";
        // Only the last extension is taken off, so top.txt.bz2 gives top.txt and not top.
        QTest::newRow("bz2") << "top.txt.bz2"
                             << "bzip2 -c < top.txt"
                             << "top.txt";
        QTest::newRow("bzip2") << "b.bzip2"
                               << "bzip2 -c < top.txt"
                               << "b";
        QTest::newRow("lzma") << "l.lzma"
                              << "xz --format=lzma -c < top.txt"
                              << "l";
        QTest::newRow("xz") << "x.xz"
                            << "xz -c < top.txt"
                            << "x";
        QTest::newRow("zst") << "z.zst"
                             << "zstd -q -c < top.txt"
                             << "z";
        QTest::newRow("Z") << "old.Z"
                           << ""
                           << "old";
    }
    void compressedFiles()
    {
        QFETCH(QString, name);
        QFETCH(QString, command);
        QFETCH(QString, entry);
        const QString archive = path(name);
        if (command.isEmpty()) {
            fTree->file(name, CompressZ("top"));
            // gzip reads what compress writes: the fixture is sound.
            QByteArray check;
            QVERIFY(ArchiveFixtures::Run(QStringLiteral("sh"),
                                         {QStringLiteral("-c"), "gzip -dc < '" + archive + "'"},
                                         path(""),
                                         &check));
            QCOMPARE(check, "top");
        } else {
            if (QStandardPaths::findExecutable(command.section(u' ', 0, 0)).isEmpty())
                QSKIP("no tool here makes this format");
            // The shell runs in the source folder to find top.txt, while the archive's absolute
            // path puts the result next to that folder and not into it.
            QVERIFY(ArchiveFixtures::Run(QStringLiteral("sh"),
                                         {QStringLiteral("-c"), command + " > '" + archive + "'"},
                                         source()));
        }
        QVERIFY(TZelvo7ZipArchive::IsStorageFile(archive, perExists, false));
        open(archive);
        QCOMPARE(listing(QString()), QStringList{entry});
        TScriptedProgress progress;
        // Chosen in the panel, and the whole archive.
        const TZelvoFolderPtr chosen = entries(QString(), {entry});
        // entries() only warns about a missing path, so the count shows that the entry was really
        // found before it is extracted by choice.
        QCOMPARE(chosen->Count(), 1);
        QCOMPARE(operation(&progress)->OperationGet(chosen.get(), path("out"), QString()),
                 orSuccess);
        QCOMPARE(operation(&progress)->OperationGet(nullptr, path("whole"), QString()), orSuccess);
        // Both extractions must leave this one file and nothing else: the maps are compared whole,
        // so an extra file would fail the test as well.
        const QMap<QByteArray, QByteArray> expected{{entry.toUtf8(), "top"}};
        QCOMPARE(RawTree(QFile::encodeName(path("out"))), expected);
        QCOMPARE(RawTree(QFile::encodeName(path("whole"))), expected);
    }

    // An empty tar is an empty folder, not a failure.
    void emptyTar()
    {
        const QString archive = path(QStringLiteral("empty.tar"));
        // An empty list of names, read from /dev/null, makes tar write an archive with its end
        // marker and no entries.
        QVERIFY(ArchiveFixtures::Run(
            QStringLiteral("tar"), {QStringLiteral("-cf"), archive, "-T", "/dev/null"}, path("")));
        open(archive);
        const QStringList listed = listing(QString());
        // A failed listing returns one element, "<failed>", so an empty list proves at once that
        // the archive was opened and that it holds nothing.
        QVERIFY2(listed.isEmpty(), qPrintable(storage().ErrorMessage()));
        TScriptedProgress progress;
        QCOMPARE(operation(&progress)->OperationGet(nullptr, path("out"), QString()), orSuccess);
    }

    // Hard links in a tar are links again, as "tar x" makes them; chosen without the entry they
    // link to, they get a copy of its data (and are linked among themselves).
    void hardLinksInTar()
    {
        const QString data = fTree->file(QStringLiteral("hl/d1/a"), "linked content");
        fTree->folder(QStringLiteral("hl/d2"));
        // With the two calls d1/a, d2/b and d2/c become three names of one file.
        QCOMPARE(::link(QFile::encodeName(data).constData(),
                        QFile::encodeName(path("hl/d2/b")).constData()),
                 0);
        QCOMPARE(::link(QFile::encodeName(data).constData(),
                        QFile::encodeName(path("hl/d2/c")).constData()),
                 0);
        const QString archive = path("links.tar");
        // d1 is named first, so tar stores the data with d1/a and enters the names in d2 as links
        // to it. The later choice of d2 alone depends on this order.
        QVERIFY(ArchiveFixtures::Run(
            QStringLiteral("tar"), {QStringLiteral("-cf"), archive, "d1", "d2"}, path("hl")));
        const QString reference = fTree->folder(QStringLiteral("ref"));
        QVERIFY(ArchiveFixtures::Run(
            QStringLiteral("tar"), {QStringLiteral("-xf"), archive, "-C", reference}, path("")));
        // A missing file gives 0, so two missing files would compare as equal. The trees are
        // therefore compared before the inode numbers.
        const auto inode = [](const QString &file) {
            struct stat st = {};
            return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? st.st_ino : 0;
        };
        open(archive);
        TScriptedProgress progress;

        QCOMPARE(operation(&progress)->OperationGet(nullptr, path("whole"), QString()), orSuccess);
        QCOMPARE(RawTree(QFile::encodeName(path("whole"))), RawTree(QFile::encodeName(reference)));
        // Equal content would not tell a link from a copy; only the same inode number does.
        QCOMPARE(inode(path("whole/d2/b")), inode(path("whole/d1/a")));
        QCOMPARE(inode(path("whole/d2/c")), inode(path("whole/d1/a")));

        const TZelvoFolderPtr d2 = entries(QString(), {"d2"});
        // The entry with the data, d1/a, is not among the chosen ones. One of the two names must
        // receive the data itself, and the other must then be linked to it.
        QCOMPARE(operation(&progress)->OperationGet(d2.get(), path("part"), QString()), orSuccess);
        const QMap<QByteArray, QByteArray> copies{
            {"d2", "<dir>"}, {"d2/b", "linked content"}, {"d2/c", "linked content"}};
        QCOMPARE(RawTree(QFile::encodeName(path("part"))), copies);
        QCOMPARE(inode(path("part/d2/c")), inode(path("part/d2/b")));

        const TZelvoFolderPtr one = entries(QStringLiteral("d2"), {"d2/c"});
        QCOMPARE(operation(&progress)->OperationGet(one.get(), path("one"), QString()), orSuccess);
        QCOMPARE(RawTree(QFile::encodeName(path("one"))),
                 (QMap<QByteArray, QByteArray>{{"c", "linked content"}}));
        // Looks through the whole tree, so a temporary file left behind by any of the three
        // extractions would be found.
        QCOMPARE(TmpFiles(fTree->path()), QStringList());
    }

    // Rock Ridge symbolic links of an ISO image (their targets are a property, not data) are
    // made; one pointing outside the destination is still refused.
    void symbolicLinksInIso()
    {
        fTree->file(QStringLiteral("iso/a.txt"), "hi");
        fTree->folder(QStringLiteral("iso/sub"));
        QVERIFY(QFile::link(QStringLiteral("a.txt"), path("iso/link")));
        // The target goes one level up from sub and ends at a.txt in the image's top folder. It
        // stays inside the destination as long as sub itself is extracted as a folder.
        QVERIFY(QFile::link(QStringLiteral("../a.txt"), path("iso/sub/up")));
        const QString image = path("x.iso");
        // -R writes the Rock Ridge records, which carry the symbolic links; plain ISO 9660 has
        // none.
        QVERIFY(ArchiveFixtures::Run(QStringLiteral("xorriso"),
                                     {"-as", "mkisofs", "-R", "-o", image, path("iso")},
                                     path("")));
        open(image);
        TScriptedProgress progress;
        QCOMPARE(operation(&progress)->OperationGet(nullptr, path("out"), QString()), orSuccess);
        QCOMPARE(RawTree(QFile::encodeName(path("out"))), RawTree(QFile::encodeName(path("iso"))));

        // Chosen inside sub, "../a.txt" would leave the destination: refused, the rest written.
        const TZelvoFolderPtr sub = entries(QStringLiteral("sub"), {"sub/up"});
        QVERIFY(operation(&progress)->OperationGet(sub.get(), path("inner"), QString())
                != orSuccess);
        // exists() follows a link and says no when its target is missing, so isSymLink() is needed
        // too: it would find a link that points nowhere.
        QVERIFY(!QFileInfo::exists(path("inner/up")) && !QFileInfo(path("inner/up")).isSymLink());
    }

    // Hostile links of an ISO image chosen whole in a panel: each refused one is named with its
    // reason, everything else is written, and the run ends with errors, not as a failure.
    void refusedLinksInIsoLeaveTheRestWritten()
    {
        fTree->file(QStringLiteral("iso/a.txt"), "hi");
        fTree->file(QStringLiteral("iso/sub/b.txt"), "there");
        QVERIFY(QFile::link(QStringLiteral("a.txt"), path("iso/good")));
        QVERIFY(QFile::link(QStringLiteral("/etc/passwd"), path("iso/abs")));
        // From out/sub, "../../x" climbs past out, one level more than the link's depth allows.
        QVERIFY(QFile::link(QStringLiteral("../../x"), path("iso/sub/climb")));
        // A target longer than one Rock Ridge record: 7-Zip does not give it.
        QVERIFY(QFile::link(QString(200, u'y') + u'/' + QString(200, u'z'), path("iso/long")));
        const QString image = path("hostile.iso");
        QVERIFY(ArchiveFixtures::Run(QStringLiteral("xorriso"),
                                     {"-as", "mkisofs", "-R", "-o", image, path("iso")},
                                     path("")));
        open(image);
        TScriptedProgress progress;
        const TZelvoFolderPtr all = entries(QString(), {"a.txt", "abs", "good", "long", "sub"});
        // The refused links make the result orError, although the files listed below have been
        // written.
        QCOMPARE(operation(&progress)->OperationGet(all.get(), path("out"), QString()), orError);
        // The link within the tree comes out as a link, and sub is there with its file although
        // the link beside it was refused. None of abs, long and sub/climb may appear in any form.
        const QMap<QByteArray, QByteArray> written{
            {"a.txt", "hi"}, {"good", "-> a.txt"}, {"sub", "<dir>"}, {"sub/b.txt", "there"}};
        QCOMPARE(RawTree(QFile::encodeName(path("out"))), written);
        const QString said = progress.Lines.join(u'\n');
        QVERIFY2(said.contains(QLatin1String("out/abs\" points outside")), qPrintable(said));
        QVERIFY2(said.contains(QLatin1String("out/sub/climb\" points outside")), qPrintable(said));
        QVERIFY2(said.contains(QLatin1String("out/long\" was not made: its target is unknown")),
                 qPrintable(said));
        // A link whose target is not known must not be reported as one that leaves the
        // destination: the two reasons are told apart.
        QVERIFY2(!said.contains(QLatin1String("out/long\" points outside")), qPrintable(said));
        QCOMPARE(TmpFiles(fTree->path()), QStringList());
    }

    // A cabinet set: the cabinets after the first are opened by the names the first gives.
    void cabinetSet()
    {
        const QByteArray a = QByteArray("alpha\n").repeated(7);
        QByteArray b(40000, '\0');
        // The second term keeps the pattern from repeating every 256 bytes: b[0] is 0, but b[256]
        // is 1792 + 1 = 1793, whose low byte is 1. A block lost, repeated or put in the wrong
        // place changes the comparison.
        for (qsizetype i = 0; i < b.size(); ++i)
            b[i] = char(i * 7 + i / 251);
        QVERIFY(ArchiveFixtures::WriteCabinetSet(path(""), "set1.cab", "set2.cab", a, b));
        // 7z extracts the set whole: the fixture is sound.
        QVERIFY(Extract(path("set1.cab"), path("ref")));
        QCOMPARE(fileBytes(path("ref/b.bin")), b);

        // Only the first cabinet is opened by name; set2.cab is never passed to the storage.
        open(path("set1.cab"));
        QCOMPARE(listing(QString()), (QStringList{"a.txt", "b.bin"}));
        TScriptedProgress progress;
        QCOMPARE(operation(&progress)->OperationGet(nullptr, path("out"), QString()), orSuccess);
        QCOMPARE(RawTree(QFile::encodeName(path("out"))), RawTree(QFile::encodeName(path("ref"))));
        const TZelvoFolderPtr chosen = entries(QString(), {"b.bin"});
        QCOMPARE(operation(&progress)->OperationGet(chosen.get(), path("one"), QString()),
                 orSuccess);
        QCOMPARE(fileBytes(path("one/b.bin")), b);
    }

    void listsFolderByFolder()
    {
        open(make(QStringLiteral("a.7z")));
        QCOMPARE(listing(QString()), (QStringList{"docs", "top.txt"}));
        QCOMPARE(listing(QStringLiteral("docs")), (QStringList{"docs/a.txt", "docs/sub"}));
        // The sum over all levels, 5 + 4 + 3, and not only of the items at the top.
        QCOMPARE(storage().TotalFileSize(), 12);
        const std::unique_ptr<TZelvoFile> a = storage().FindFile(QStringLiteral("docs/a.txt"));
        QVERIFY(a);
        QCOMPARE(a->GetSize(), 5);
        // Compared in whole seconds, because the file system and the archive do not keep fractions
        // of a second equally fine.
        QCOMPARE(
            a->GetDate().toSecsSinceEpoch(),
            QFileInfo(source() + QStringLiteral("/docs/a.txt")).lastModified().toSecsSinceEpoch());

        // A zip under another name is read by its head: the registry tests contents.
        const QString zip = make(QStringLiteral("z.zip"));
        const QString docx = path(QStringLiteral("report.docx"));
        // 7z picks the format by the extension, so the archive is made as a zip first and gets its
        // other name afterwards.
        QVERIFY(QFile::rename(zip, docx));
        open(docx);
        QCOMPARE(listing(QString()), (QStringList{"docs", "top.txt"}));

        // A damaged archive does not list.
        const QString broken = fTree->file(QStringLiteral("broken.7z"), "7z\xBC\xAF\x27\x1C junk");
        // The signature is right, so the file is taken for a 7z archive; what follows it is no
        // valid header, so it opens as a storage and fails only when listed.
        open(broken);
        QCOMPARE(listing(QString()), QStringList{"<failed>"});
        // A total that cannot be known is -1, which keeps it apart from the 0 of an archive
        // without data.
        QCOMPARE(storage().TotalFileSize(), -1);
    }

    // Names beyond Latin-1 and folders that the archive names only in the paths of its files
    // list, are found and name their items as stored.
    void oddNamesAndImpliedFolders()
    {
        // 7z's command line reads names through the locale.
        const QByteArray locale = qgetenv("LC_ALL");
        // The test programs are started as child processes and inherit this value, so it has to be
        // set before 7z runs.
        qputenv("LC_ALL", "C.UTF-8");
        // A failing QCOMPARE returns from the test at once, so a guard puts the variable back on
        // every way out. A variable that was not set is removed again and not set to an empty
        // value.
        const auto restore = qScopeGuard([&] {
            if (locale.isNull())
                qunsetenv("LC_ALL");
            else
                qputenv("LC_ALL", locale);
        });
        // The last two units form one character outside the basic plane, U+1F600, so a conversion
        // that treats each 16-bit unit as a character of its own would break the name.
        const QString odd = QStringLiteral("\u00fcn \u65e5\u672c ") + QChar(0xD83D) + QChar(0xDE00);
        fTree->file(QStringLiteral("odd/") + odd + u'/' + odd + QStringLiteral(".txt"), "odd");
        fTree->file(QStringLiteral("odd/deep/er/x.txt"), "12345");
        const QString archive = path(QStringLiteral("odd.7z"));
        // A file named by its path stores no entries for the folders above it.
        QVERIFY(run7z({QStringLiteral("a"),
                       QStringLiteral("-bd"),
                       archive,
                       odd,
                       QStringLiteral("deep/er/x.txt")},
                      path(QStringLiteral("odd"))));
        // Checks the fixture with 7z itself: if deep/er had an entry of its own, the listings
        // below would prove nothing about implied folders.
        QVERIFY(!paths(archive).contains(QStringLiteral("deep/er")));
        open(archive);
        QCOMPARE(listing(QString()), (QStringList{"deep", odd}));
        QCOMPARE(listing(odd), QStringList{odd + u'/' + odd + QStringLiteral(".txt")});
        QCOMPARE(listing(QStringLiteral("deep")), QStringList{"deep/er"});
        QCOMPARE(listing(QStringLiteral("deep/er")), QStringList{"deep/er/x.txt"});
        const std::unique_ptr<TZelvoFile> named
            = storage().FindFile(odd + u'/' + odd + QStringLiteral(".txt"));
        QVERIFY(named);
        // GetName gives only the last part of the path, while the listing gives the path from the
        // top.
        QCOMPARE(named->GetName(), odd + QStringLiteral(".txt"));
        QCOMPARE(named->GetSize(), 3);
        const std::unique_ptr<TZelvoFile> implied = storage().FindFile(QStringLiteral("deep/er"));
        QVERIFY(implied && implied->IsFolder());
        QCOMPARE(implied->GetName(), QStringLiteral("er"));
        QCOMPARE(storage().FindFile(QStringLiteral("deep/er/x.txt"))->GetSize(), 5);
        // The 3 bytes of "odd" and the 5 of "12345"; the implied folders add nothing.
        QCOMPARE(storage().TotalFileSize(), 8);
    }

    void rewrittenArchiveIsListedAgain()
    {
        const QString archive = make(QStringLiteral("a.7z"));
        open(archive);
        QCOMPARE(listing(QString()), (QStringList{"docs", "top.txt"}));
        fTree->file(QStringLiteral("src/more.txt"), "more");
        // 7z changes the file behind the storage's back, and open() is not called again. The same
        // storage object has to notice the change by itself and not serve its earlier list.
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
        // Neither the folder the choice was made in nor a.txt, which was not chosen, may come
        // along.
        QVERIFY(!QFile::exists(path("out/docs")));
        QVERIFY(!QFile::exists(path("out/a.txt")));

        QCOMPARE(operation(&progress)->OperationGet(nullptr, path("whole"), QString()), orSuccess);
        QCOMPARE(fileBytes(path("whole/docs/sub/b.txt")), "beta");
        QCOMPARE(fileBytes(path("whole/top.txt")), "top");

        const TZelvoFolderPtr masked = entries(QString(), {"docs"});
        // The mask renames files only: docs and sub keep their names, while a.txt becomes a.bak
        // and b.txt becomes b.bak.
        QCOMPARE(
            operation(&progress)->OperationGet(masked.get(), path("m"), QStringLiteral("*.bak")),
            orSuccess);
        QCOMPARE(fileBytes(path("m/docs/a.bak")), "alpha");
        QCOMPARE(fileBytes(path("m/docs/sub/b.bak")), "beta");
        QVERIFY(!QFile::exists(path("m/docs/a.txt")));
        // Each extraction went to a folder of its own, so no file was in the way and nothing had
        // to be asked.
        QCOMPARE(progress.Questions, 0);
    }

    void getOntoExistingFiles_data()
    {
        QTest::addColumn<int>("answer");
        // What out/a.txt and out/a(1).txt hold afterwards. The file on disk starts as "mine" and
        // the entry brings "alpha", so the two values show which one was kept and where the other
        // went.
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
        // Exactly one: the name with the number is free and must not lead to another question.
        QCOMPARE(progress.Questions, 1);
        QCOMPARE(fileBytes(path("out/a.txt")), kept);
        QCOMPARE(fileBytes(path("out/a(1).txt")), renamed);
        // Whatever the answer, no temporary file may stay in the destination, also when the entry
        // was skipped.
        QCOMPARE(TmpFiles(path("out")), QStringList());
    }

    void putIntoNewAndExistingArchives()
    {
        fTree->file(QStringLiteral("local/a.txt"), "first");
        const QString archive = path(QStringLiteral("new.7z"));
        // The file does not exist yet, so open() makes the storage itself. The same storage object
        // then serves all the puts below, the first of which creates the archive.
        open(archive);
        // An archive not made yet lists as empty and not as failed.
        const QStringList listed = listing(QString());
        QVERIFY2(listed.isEmpty(), qPrintable(storage().ErrorMessage()));
        TScriptedProgress progress;
        TZelvoFolderPtr items = localItems(path("local"), {"a.txt"});
        QCOMPARE(operation(&progress)->OperationPut(items.get(), QString(), QString(), false),
                 orSuccess);
        QCOMPARE(Listing(archive).value("a.txt").value("Size"), QStringLiteral("5"));
        // Four letters are enough to accept LZMA as well as LZMA2 with whatever parameters follow.
        QCOMPARE(Listing(archive).value("a.txt").value("Method").left(4), QStringLiteral("LZMA"));

        // The same name twice more, each answered with a rename.
        for (const QByteArray &content : {QByteArray("second"), QByteArray("third")}) {
            fTree->file(QStringLiteral("local/a.txt"), content);
            // For "second" the name a.txt is taken, which gives a(1).txt. For "third" both are
            // taken, so the numbering has to go on to a(2).txt.
            progress.Answers = {crRename};
            items = localItems(path("local"), {"a.txt"});
            QCOMPARE(operation(&progress)->OperationPut(items.get(), QString(), QString(), false),
                     orSuccess);
        }
        // The names with numbers come first because "(" sorts before ".".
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
        // Still three: the new content replaced the entry and was not stored beside it under the
        // same name.
        QCOMPARE(paths(archive).size(), 3);

        // Into a folder, under a mask.
        items = localItems(path("local"), {"a.txt"});
        // The archive has no docs folder so far; the put into it gives the entry its full path,
        // with the mask applied to the file name only.
        QCOMPARE(operation(&progress)->OperationPut(
                     items.get(), QStringLiteral("docs"), QStringLiteral("*.bak"), false),
                 orSuccess);
        QVERIFY(paths(archive).contains(QStringLiteral("docs/a.bak")));
        QCOMPARE(TmpFiles(fTree->path()), QStringList());
    }

    void compressionLevel()
    {
        QByteArray text;
        // The largest product, 199999 * 7919 = 1583792081, still fits a 32-bit int. The text grows
        // past a megabyte because 7z fits the dictionary to the size of the data: with a small
        // file the method line could look the same at both levels.
        for (int i = 0; i < 200000; ++i)
            text += QByteArray::number(i * 7919 % 100003) + ' ';
        fTree->file(QStringLiteral("local/big.txt"), text);
        const QString archive = path(QStringLiteral("fast.7z"));
        open(archive);
        // Kept in a variable because the level is an option of this one operation and has to be
        // set before its OperationPut.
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
        // The control: if levels 1 and 5 gave the same line, the match above would say nothing
        // about the level.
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
        // entries() leaves out what it cannot find, so the item for a name the archive does not
        // hold is built by hand.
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
        // 7z sees the new name and the other entries unchanged.
        QCOMPARE(paths(archive),
                 (QStringList{"docs", "docs/a.txt", "docs/sub", "docs/sub/b.txt", "top.md"}));
        const TZelvoFolderPtr folder = entries(QString(), {"docs"});
        // Renaming a folder has to change the path of each entry below it, not just the folder's
        // own.
        QCOMPARE(operation(&progress)->OperationRename(folder.get(), QStringLiteral("papers")),
                 orSuccess);
        QCOMPARE(
            paths(archive),
            (QStringList{"papers", "papers/a.txt", "papers/sub", "papers/sub/b.txt", "top.md"}));
        // The storage must show the new names too and not the list it had before the changes.
        QCOMPARE(listing(QString()), (QStringList{"papers", "top.md"}));

        const TZelvoFolderPtr doomed = entries(QString(), {"papers"});
        // Only the folder is chosen; the entries below it must go with it.
        QCOMPARE(operation(&progress)->OperationDelete(doomed.get()), orSuccess);
        QCOMPARE(paths(archive), QStringList{"top.md"});
        QVERIFY(Test(archive));
    }

    void passwordAskedOnce()
    {
        const QString archive = make(QStringLiteral("secret.7z"), {QStringLiteral("-psecret")});
        open(archive);
        TScriptedProgress progress;
        // One password for several encrypted files: a second question would find the script empty,
        // cancel, and show in the counter.
        progress.Passwords = {QStringLiteral("secret")};
        QCOMPARE(operation(&progress)->OperationGet(nullptr, path("out"), QString()), orSuccess);
        QCOMPARE(progress.PasswordQuestions, 1);
        QCOMPARE(fileBytes(path("out/docs/sub/b.txt")), "beta");

        // Cancelled: nothing is written.
        TScriptedProgress cancelled;
        // The same storage has just been extracted with the right password, yet this run asks anew
        // and fails: here the password lasted only for the operation it was given to.
        QVERIFY(operation(&cancelled)->OperationGet(nullptr, path("none"), QString()) != orSuccess);
        QVERIFY(!QFile::exists(path("none/top.txt")));
    }

    // An archive whose names are encrypted asks for its password when it is opened as a folder;
    // the right one lists it and serves its operations for the storage's life.
    void encryptedNamesListWithThePassword()
    {
        const QString archive = make(QStringLiteral("names.7z"),
                                     {QStringLiteral("-psecret"), QStringLiteral("-mhe=on")});
        QStringList answers; // none left: Cancel
        QStringList captions;
        TZelvoStorageDialogs dialogs;
        // Stands in for the storage's own password dialog, separate from the operations'
        // SafeInputQuery. One caption is recorded for each question, so captions.size() counts
        // them.
        dialogs.InputQuery = [&](const QString &caption, const QString &, QString &value, QChar) {
            captions.append(caption);
            if (answers.isEmpty())
                return false;
            value = answers.takeFirst();
            return true;
        };
        SetStorageDialogs(dialogs);
        // The handler refers to local variables of this test. The guard is declared after them and
        // so runs before they are destroyed, also when a check fails early.
        const auto restore = qScopeGuard([] { SetStorageDialogs({}); });
        const QStringList failed{QStringLiteral("<failed>")};

        open(archive);
        QCOMPARE(listing(QString()), failed);
        QCOMPARE(captions, QStringList{TZelvo7ZipArchive::PasswordCaption(archive)});
        QVERIFY2(storage().ErrorMessage().contains(QLatin1String("listed only with its password")),
                 qPrintable(storage().ErrorMessage()));

        answers = {QStringLiteral("wrong")};
        QCOMPARE(listing(QString()), failed);
        // A wrong password fails this listing after one question and is not asked for again at
        // once; the next listing does ask, so the wrong one was not kept.
        QCOMPARE(captions.size(), 2);
        QVERIFY2(storage().ErrorMessage().contains(QLatin1String("password is wrong")),
                 qPrintable(storage().ErrorMessage()));

        // Opened on a folder's listing thread, as the panel does; asked on the main thread.
        answers = {QStringLiteral("secret")};
        QStringList listed;
        std::atomic<bool> done = false;
        // The listing runs on a second thread while its question has to be answered on this one.
        // Joining straight away would block both, so the main thread first waits in a way that
        // still serves such calls.
        std::thread lister([&] {
            listed = listing(QString());
            // The flag is set before the wake-up, so the waiting thread finds it when it looks
            // again.
            done = true;
            MainThreadCalls().Wake();
        });
        QVERIFY(WaitInMainThread([&] { return done.load(); }, 60000));
        // The join comes before listed is read, because the other thread writes it.
        lister.join();
        QCOMPARE(listed, (QStringList{"docs", "top.txt"}));
        QCOMPARE(captions.size(), 3);
        QCOMPARE(listing(QStringLiteral("docs")), (QStringList{"docs/a.txt", "docs/sub"}));
        TScriptedProgress progress;
        QCOMPARE(operation(&progress)->OperationGet(nullptr, path("out"), QString()), orSuccess);
        QCOMPARE(fileBytes(path("out/docs/sub/b.txt")), "beta");
        // The operation took the password given for the listing, so neither way of asking was used
        // again.
        QCOMPARE(progress.PasswordQuestions, 0);
        QCOMPARE(captions.size(), 3);

        // Kept in memory only: a new storage of the file asks again; its extraction asks too.
        fStorage.reset();
        // Without this the registry could return the storage that still knows the password, and
        // the next listing would succeed without a question.
        GlobalFolders().Storages().DeleteAllStorages();
        open(archive);
        QCOMPARE(listing(QString()), failed);
        QCOMPARE(captions.size(), 4);
        TScriptedProgress asked;
        asked.Passwords = {QStringLiteral("secret")};
        // The listing just before was cancelled, so the operation has no password to take over and
        // asks through its own progress.
        QCOMPARE(operation(&asked)->OperationGet(nullptr, path("again"), QString()), orSuccess);
        QCOMPARE(asked.PasswordQuestions, 1);
        QCOMPARE(fileBytes(path("again/top.txt")), "top");
    }

    // What a failed extraction says names the entry and what went wrong with it.
    void messagesSayWhatHappened()
    {
        TScriptedProgress wrong;
        wrong.Passwords = {QStringLiteral("nope")};
        // Without header encryption the names can be read, so the failure comes only while
        // extracting an entry and the message can name it.
        open(make(QStringLiteral("secret.zip"), {QStringLiteral("-psecret")}));
        QVERIFY(operation(&wrong)->OperationGet(nullptr, path("w"), QString()) != orSuccess);
        QString said = wrong.Lines.join(u'\n');
        // As the library tells it: a wrong password, or damaged data of an encrypted entry.
        QVERIFY2(said.contains(QLatin1String("Wrong password for \"top.txt\""))
                     || said.contains(QLatin1String("\"top.txt\" (wrong password?)")),
                 qPrintable(said));

        // A damaged entry of a plain archive: named, no password suspected.
        const QString plain = make(QStringLiteral("plain.zip"), {QStringLiteral("-mx=0")});
        QByteArray bytes = fileBytes(plain);
        const qsizetype at = bytes.indexOf("alpha");
        QVERIFY(at > 0);
        bytes[at] = 'A';
        fTree->file(QStringLiteral("plain.zip"), bytes);
        TScriptedProgress damaged;
        open(plain);
        QVERIFY(operation(&damaged)->OperationGet(nullptr, path("d"), QString()) != orSuccess);
        said = damaged.Lines.join(u'\n');
        QVERIFY2(said.contains(QLatin1String("error in \"docs/a.txt\"")), qPrintable(said));
        QVERIFY2(!said.contains(QLatin1String("password")), qPrintable(said));
        // The damage to one entry does not keep the others from being written.
        QCOMPARE(fileBytes(path("d/top.txt")), "top");

        // An entry refused for its name: its reason, not "Unknown error".
        ArchiveFixtures::WriteTar(
            path("slip.tar"),
            {ArchiveFixtures::TarEntry{"../x", "x"}, ArchiveFixtures::TarEntry{"ok.txt", "ok"}});
        TScriptedProgress refused;
        open(path("slip.tar"));
        // The name "../x" would lead out of the destination, so the entry must be refused and the
        // run must not count as a success.
        QVERIFY(operation(&refused)->OperationGet(nullptr, path("s"), QString()) != orSuccess);
        said = refused.Lines.join(u'\n');
        QVERIFY2(said.contains(QLatin1String("\"../x\" names a folder above")), qPrintable(said));
        QVERIFY2(!said.contains(QLatin1String("Unknown error")), qPrintable(said));

        // Encrypted names: the listing says the archive is encrypted.
        open(make(QStringLiteral("names.7z"),
                  {QStringLiteral("-psecret"), QStringLiteral("-mhe=on")}));
        QCOMPARE(listing(QString()), QStringList{"<failed>"});
        QVERIFY2(storage().ErrorMessage().contains(QLatin1String("encrypted")),
                 qPrintable(storage().ErrorMessage()));
    }

    void datesBefore1970_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<long>("nanoseconds");
        // Ten years with three leap days are 3653 days, and 3653 * 86400 = 315619200 seconds
        // before 1970.
        QTest::newRow("zip") << "old.zip" << qint64(-315619200) << 0L; // 1960-01-01
        QTest::newRow("7z") << "old.7z" << qint64(-315619200) << 0L;
        QTest::newRow("tar") << "old.tar" << qint64(-315619200) << 0L;
        // Half a second into the last two seconds before 1970: counted down, not towards zero.
        QTest::newRow("7z, fraction") << "fraction.7z" << qint64(-2) << 500000000L;
    }
    // An entry dated before 1970 comes out with its date, not with the time of extraction.
    void datesBefore1970()
    {
        QFETCH(QString, name);
        QFETCH(qint64, seconds);
        QFETCH(long, nanoseconds);
        fTree->file(QStringLiteral("old/old.txt"), "old");
        // The first value is the access time, the second the modification time, which is the one
        // compared at the end.
        const timespec times[2] = {{time_t(seconds), nanoseconds}, {time_t(seconds), nanoseconds}};
        QCOMPARE(
            ::utimensat(AT_FDCWD, QFile::encodeName(path("old/old.txt")).constData(), times, 0), 0);
        QVERIFY(run7z({QStringLiteral("a"), QStringLiteral("-bd"), path(name), "old.txt"},
                      path("old")));
        open(path(name));
        TScriptedProgress progress;
        QCOMPARE(operation(&progress)->OperationGet(nullptr, path("out"), QString()), orSuccess);
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(path("out/old.txt")).constData(), &st), 0);
        // Seconds and nanoseconds are both compared, since an error of rounding could hide in
        // either.
        QCOMPARE(qint64(st.st_mtim.tv_sec), seconds);
        QCOMPARE(st.st_mtim.tv_nsec, nanoseconds);
    }

    void damagedArchiveIsNotChanged_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("put") << "put";
        QTest::newRow("rename") << "rename";
        QTest::newRow("delete") << "delete";
    }
    // A zip whose directory at the end is cut off lists from its local headers, but the library
    // declines to rewrite it: the user reads that the archive is damaged, and it stays as it is.
    void damagedArchiveIsNotChanged()
    {
        QFETCH(QString, change);
        const QString archive = make(QStringLiteral("cut.zip"), {QStringLiteral("-mx=0")});
        QByteArray bytes = fileBytes(archive);
        // A zip without a comment ends with a record of 22 bytes that tells where its directory
        // is. Cutting 20 leaves just two bytes of it, so the directory cannot be found.
        bytes.chop(20);
        fTree->file(QStringLiteral("cut.zip"), bytes);
        open(archive);
        // The damage must not stop the archive from being listed; only the changes below are to be
        // declined.
        QCOMPARE(listing(QString()), (QStringList{"docs", "top.txt"}));
        TScriptedProgress progress;
        TZelvoOperationResult result = orSuccess;
        if (change == QLatin1String("put")) {
            fTree->file(QStringLiteral("local/new.txt"), "fresh");
            const TZelvoFolderPtr local = localItems(path("local"), {"new.txt"});
            result = operation(&progress)->OperationPut(local.get(), QString(), QString(), false);
        } else {
            const TZelvoFolderPtr chosen = entries(QString(), {"top.txt"});
            result = change == QLatin1String("rename")
                         ? operation(&progress)->OperationRename(chosen.get(), "t.txt")
                         : operation(&progress)->OperationDelete(chosen.get());
        }
        QVERIFY(result != orSuccess);
        const QString said = progress.Lines.join(u'\n');
        // The joined lines are compared whole, so the message has to come exactly once and alone
        // for all three changes.
        QCOMPARE(said,
                 QStringLiteral("The archive %1 is damaged and cannot be changed").arg(archive));
        QCOMPARE(storage().ErrorMessage(), said);
        // Compared with the shortened bytes written above: the declined change must not have
        // touched the file, not even to repair it.
        QCOMPARE(fileBytes(archive), bytes);
    }

    void composeArchiveError()
    {
        // With no archive to ask for errors the message comes back unchanged.
        QCOMPARE(TZelvo7ZipArchiveOperation::ComposeArchiveError(nullptr, QStringLiteral("boom")),
                 QStringLiteral("boom"));
        const Archives::TJclCompressionArchiveClass *format
            = Archives::GetArchiveFormats().FindCompressFormat(QStringLiteral("x.7z"));
        QVERIFY(format);
        auto archive = format->CreateFromFile(path("x.7z"), 0, false);
        // An archive without recorded errors adds nothing, not even empty lines.
        QCOMPARE(
            TZelvo7ZipArchiveOperation::ComposeArchiveError(archive.get(), QStringLiteral("boom")),
            QStringLiteral("boom"));
        archive->AddLastError(QStringLiteral("t1"));
        archive->AddLastError(QStringLiteral("t2"));
        // Each recorded error ends its own line, two empty lines follow, and the message closes
        // the text.
        QCOMPARE(
            TZelvo7ZipArchiveOperation::ComposeArchiveError(archive.get(), QStringLiteral("boom")),
            QStringLiteral("t1\r\nt2\r\n\r\n\r\nboom"));
        // The text the exception carried out is not said twice.
        archive->AddLastError(QStringLiteral("boom"));
        // The recorded errors are now t1, t2 and boom, but the text stays the same as before: the
        // one equal to the message is left out of the list above it.
        QCOMPARE(
            TZelvo7ZipArchiveOperation::ComposeArchiveError(archive.get(), QStringLiteral("boom")),
            QStringLiteral("t1\r\nt2\r\n\r\n\r\nboom"));
    }
};

// Makes a main function with an event loop but without a GUI, so the tests run where there is no
// display; the questions are answered by scripts, not by windows.
QTEST_GUILESS_MAIN(tst_SevenZipArchive)
#include "tst_sevenziparchive.moc"
