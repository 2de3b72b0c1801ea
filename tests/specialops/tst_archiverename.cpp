// The batch rename of items inside a 7z archive: each goes through the item's own SetName; a
// rename the archive refuses (its rewrite cannot be written) is reported and the rest goes on.
#include "archives/storage/tzelvo7ziparchive.h"
#include "filesystem/diskfilesmodule.h"
#include "filesystem/filemodelmodule.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvostoragefolder.h"
#include "filesystem/tzelvostorages.h"
#include "foundation/languages.h"
#include "operations/tzelvooperationhandler.h"
#include "operations/tzelvoprocess.h"
#include "operations/zelvoitemoperations.h"
#include "operations/zelvooperationhooks.h"
#include "operations/zelvostorageoperations.h"
#include "specialops/tsearchreplacepair.h"
#include "specialops/tzelvoadvancedrenameoperation.h"
#include "tests/common/archivefolders.h"
#include "tests/common/temptree.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

namespace {

// Writes past the limit fail with EFBIG while it lasts.
class TFileSizeLimit
{
public:
    explicit TFileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &fOld);
        // The default action of SIGXFSZ ends the process. It has to be ignored before the limit is
        // set, so that a write past it returns an error instead.
        fOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = fOld;
        // Lowers the soft limit and leaves the hard one, which an ordinary process couldn't raise
        // again afterwards.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~TFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &fOld);
        // Put back after the limit, so no write can meet the old handler while the small limit
        // still holds.
        std::signal(SIGXFSZ, fOldHandler);
    }

private:
    rlimit fOld = {};
    void (*fOldHandler)(int) = nullptr;
};

// Null when the storage can't be opened or has no such entry. The tests use it both to get an item
// to rename and to ask whether a name exists. The storage stays locked just for the lookup.
std::unique_ptr<TZelvoFile> entryOf(const QString &archive, const QString &path)
{
    TZelvoStorageLock storage(GlobalFolders().Storages().GetAndLockStorage(archive, true, true));
    return storage ? storage->FindFile(path) : nullptr;
}

} // namespace

// Builds an archive with the 7z program, renames entries through the same operation as on disk,
// and then looks the names up again.
class tst_ArchiveRename : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir fSettings;

    // Renames the archive's entry name to target; the messages shown.
    QStringList rename(const QString &archive, const QString &name, const QString &target)
    {
        QStringList messages;
        // Both hooks collect into the local list, whichever kind of message box the operation
        // uses, and are cleared before the list goes out of scope.
        SetMessageDlgCheckHook(
            [&](const QString &text, TMsgDlgType, TMsgDlgButtons, int, const QString &, bool &) {
                messages << text;
                return int(mrOk);
            });
        SetMessageDlgHook([&](const QString &text, TMsgDlgType, TMsgDlgButtons, int) {
            messages << text;
            return int(mrOk);
        });
        auto *process = new TZelvoProcess(nullptr, nullptr);
        auto *operation = static_cast<TZelvoAdvancedRenameOperation *>(
            ZelvoOperationClass<TZelvoAdvancedRenameOperation>().Create(process));
        operation->SetOperationType(otMove);
        TZelvoFolderPtr folder = archiveFolder(archive);
        auto pair = std::make_unique<TSearchReplacePair>(entryOf(archive, name), QString());
        pair->TargetName = target;
        pair->WillRename = pair->TakesPart = true;
        operation->RenamePairs().push_back(std::move(pair));
        // The process runs one pair, whose file came from entryOf, with the archive's folder as
        // the source.
        operation->SetSourceFolder(folder.release());
        process->SetState(psRunning);
        process->Execute(false);
        delete process;
        ClearOperationHooks();
        // Drops the opened archives, so that the next entryOf has to open the file again and
        // reports what is really on disk, not what a storage still remembers.
        GlobalFolders().Storages().DeleteAllStorages();
        return messages;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The settings folder is set before the modules start, and the archive storages are
        // registered last; cleanupTestCase goes the other way round, after closing the storages
        // still open.
        qputenv("ZELVO_SETTINGS_DIR", fSettings.path().toUtf8() + '/');
        SetLanguageFolder(QStringLiteral(ZELVO_LANGUAGE_DIR));
        QVERIFY(LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false));
        InitializeFileModel();
        InitializeDiskFiles();
        GlobalOperationHandler();
        GlobalContainers();
        RegisterItemOperations();
        RegisterStorageFolderClasses();
        RegisterArchiveStorages();
    }
    void cleanupTestCase()
    {
        GlobalFolders().Storages().DeleteAllStorages();
        UnregisterArchiveStorages();
        UnregisterStorageFolderClasses();
        FreeGlobalOperationHandler();
        FinalizeDiskFiles();
        FinalizeFileModel();
    }

    void renamesInsideAndReportsARefusal()
    {
        TempTree tree;
        tree.file(QStringLiteral("src/top.txt"), "top");
        tree.file(QStringLiteral("src/other.txt"), "other");
        // 256 KiB of random bytes hardly compress, so a rewritten archive is sure to pass the 64
        // KiB limit used below. The two short texts alone would fit under it, and the refusal
        // would never happen.
        QByteArray noise(256 * 1024, Qt::Uninitialized);
        // A fixed seed gives the same bytes in each run.
        QRandomGenerator generator(7);
        for (char &c : noise)
            c = char(generator.generate());
        tree.file(QStringLiteral("src/noise.bin"), noise);
        const QString archive = tree.path(QStringLiteral("a.7z"));
        QProcess sevenZip;
        // Run from inside "src", so the entries are stored as "top.txt" and not "src/top.txt".
        sevenZip.setWorkingDirectory(tree.path(QStringLiteral("src")));
        sevenZip.start(QStringLiteral("7z"),
                       {QStringLiteral("a"),
                        QStringLiteral("-bd"),
                        archive,
                        QStringLiteral("top.txt"),
                        QStringLiteral("other.txt"),
                        QStringLiteral("noise.bin")});
        QVERIFY(sevenZip.waitForFinished(60000));
        QCOMPARE(sevenZip.exitCode(), 0);

        // Without a limit the same archive can be rewritten, which ties the refusal below to the
        // limit.
        QVERIFY(
            rename(archive, QStringLiteral("top.txt"), QStringLiteral("renamed.txt")).isEmpty());
        QVERIFY(entryOf(archive, QStringLiteral("renamed.txt")));
        QVERIFY(!entryOf(archive, QStringLiteral("top.txt")));

        // Declared outside the block, so that the limit is lifted before the results are checked.
        // Test output or a reopened archive must not run into it.
        QStringList messages;
        {
            // The archive's rewrite cannot be written.
            TFileSizeLimit limit(64 * 1024);
            messages = rename(archive, QStringLiteral("other.txt"), QStringLiteral("o2.txt"));
        }
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].contains(QStringLiteral("o2.txt")), qPrintable(messages[0]));
        // A failed rewrite must leave the old archive readable, with the entry under its old name.
        QVERIFY(entryOf(archive, QStringLiteral("other.txt")));
        QVERIFY(!entryOf(archive, QStringLiteral("o2.txt")));
    }
};

QTEST_GUILESS_MAIN(tst_ArchiveRename)
#include "tst_archiverename.moc"
