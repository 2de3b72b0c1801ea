// The permission change against a real FTP server on 127.0.0.1: the code a mode text gives, and
// the "SITE CHMOD" commands the server's log shows for a run.

#include "archives/ftp/tzelvoftpconfig.h"
#include "archives/ftp/tzelvoftpfolder.h"
#include "archives/ftp/tzelvoftpsite.h"
#include "filesystem/diskfilesmodule.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvostoragefolder.h"
#include "filesystem/tzelvostorages.h"
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "operations/tzelvooperationhandler.h"
#include "operations/tzelvoprocess.h"
#include "operations/zelvooperationhooks.h"
#include "specialops/tzelvochmodoperation.h"
#include "tests/common/ftptestserver.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// The mode is set by chmod after closing, so the process's umask has no say in it. False when a
// step fails or the file is written short.
bool writeAll(const QString &path, const QByteArray &bytes, mode_t mode)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

mode_t modeOf(const QString &path)
{
    struct stat st = {};
    // Keeps the nine permission bits and the set-user-id, set-group-id and sticky bits, and drops
    // the file type. A missing file gives 0, which no test expects as a mode.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

} // namespace

// Each test that needs the server calls start first, which lays out the files, starts a server on
// them and opens the site. The outcome is then checked from two sides: the commands in the
// server's log and the modes of the files on disk.
class tst_CHMod : public QObject
{
    Q_OBJECT

    QTemporaryDir fSettings;
    std::unique_ptr<TFtpTestServer> fServer;
    // Holds the site locked for the length of a test, and must be let go before the storages are
    // deleted.
    TZelvoStorageLock fSite;

    QString remote(const QString &path) const { return fServer->Root() + u'/' + path; }
    // Valid after a successful start; before that there is no storage to refer to.
    TZelvoFTPSite &site() const { return *static_cast<TZelvoFTPSite *>(fSite.get()); }

    // Returns a bool for the caller to verify, because QVERIFY leaves the function it stands in
    // and can't be used in one that returns a value. The three files get different modes, so that
    // one code can be new to some and already set on others.
    bool start()
    {
        fServer = std::make_unique<TFtpTestServer>();
        if (!writeAll(remote("docs/a.txt"), "a", 0644) || !writeAll(remote("docs/b.txt"), "b", 0755)
            || !writeAll(remote("docs/sub/c.txt"), "c", 0600))
            return false;
        if (!fServer->Start({QStringLiteral("--anonymous")}))
            return false;
        // The site's name links the two steps: the settings are saved under "perm", and
        // "FTP:/perm" opens them. The port is known once the server has started.
        auto config = TZelvoFTPConfig::CreateUnchecked(TZelvoFTPConfig::SiteFilePath("perm"));
        config->Host = QStringLiteral("127.0.0.1");
        config->Port = fServer->Port();
        config->TransferType = ttBinary;
        if (!config->SaveConfig())
            return false;
        fSite.reset(GlobalFolders().Storages().GetAndLockStorage(QStringLiteral("FTP:/perm")));
        return fSite != nullptr;
    }
    // Paths the site doesn't find are left out without a word, so a misspelt path gives an emptier
    // folder, not a failure here.
    TZelvoFolderPtr remoteItems(const QStringList &paths)
    {
        TZelvoFolderPtr folder(
            GlobalFolders().CreateFolder(site().CreateRootFolderItem().release(), true, false));
        for (const QString &path : paths)
            if (std::unique_ptr<TZelvoFile> item = site().FindFile(path))
                folder->AddFile(item.release(), true);
        return folder;
    }
    // The SITE CHMOD lines of the server's log since the last call.
    QStringList chmodCommands()
    {
        // The whole log is read again on each call, and fSeen tells how many commands earlier
        // calls have returned: with 2 seen and 3 in the log, the third comes back.
        QStringList lines;
        for (const QByteArray &line : fServer->Log().split('\n'))
            if (line.contains("SITE CHMOD"))
                lines << QString::fromUtf8(line.mid(line.indexOf("SITE CHMOD")).trimmed());
        const QStringList fresh = lines.mid(fSeen);
        fSeen = lines.size();
        return fresh;
    }
    int fSeen = 0;
    QStringList fLog; // the last run's log lines

    TZelvoOperationResult
    run(const QStringList &paths, const QString &code, bool includeFolders, bool subfolders)
    {
        return run(remoteItems(paths), code, includeFolders, subfolders);
    }
    // Takes ready items, so that a test can list them, change something on the server and then run
    // with the outdated listing.
    TZelvoOperationResult
    run(TZelvoFolderPtr items, const QString &code, bool includeFolders, bool subfolders)
    {
        auto *process = new TZelvoProcess(nullptr, nullptr);
        auto *operation = static_cast<TZelvoCHMODOperation *>(
            ZelvoOperationClass<TZelvoCHMODOperation>().Create(process));
        operation->SetOperationType(otAttributes);
        operation->SetAttributes(code);
        operation->SetIncludeFolders(includeFolders);
        TZelvoOperationOptions options;
        options.set(ooIncludeSubfolders, subfolders);
        operation->SetOperationOptions(options);
        operation->SetSourceFolder(items.release());
        process->SetState(psRunning);
        // Prepare can already fail, and its result is then returned without running Execute.
        TZelvoOperationResult result = operation->Prepare();
        if (result == orSuccess)
            result = operation->Execute();
        // Copied before the process is deleted, since the checks come after this function.
        fLog = process->OperationLog();
        delete process;
        return result;
    }

private Q_SLOTS:
    void initTestCase()
    {
        SetLanguageFolder(QStringLiteral(ZELVO_LANGUAGE_DIR));
        QVERIFY(LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false));
        // A skip in initTestCase skips the whole test class, so a machine without the server shows
        // no failures.
        if (!TFtpTestServer::Available())
            QSKIP("python3-pyftpdlib is not installed");
        // The paths are reset after the variable is set, so that the program's folders follow it.
        qputenv("ZELVO_SETTINGS_DIR", QFile::encodeName(fSettings.path()));
        ResetProgramPaths();
        InitializeDiskFiles();
        RegisterStorageFolderClasses();
        RegisterFTPSites();
        RegisterFTPSiteStorage();
        GlobalOperationHandler();
        GlobalContainers();
    }
    void cleanupTestCase()
    {
        fSite.reset();
        GlobalFolders().Storages().DeleteAllStorages();
        FreeGlobalOperationHandler();
        UnregisterFTPSiteStorage();
        UnregisterFTPSites();
        UnregisterStorageFolderClasses();
        FinalizeDiskFiles();
    }
    // The site lets go first, then the storages close, and the server they talk to goes last. The
    // next server starts a new log, so the count of seen commands starts again at 0.
    void cleanup()
    {
        fSite.reset();
        GlobalFolders().Storages().DeleteAllStorages();
        fServer.reset();
        fSeen = 0;
    }

    // A code is a plain decimal number whose digits read like the octal mode. In "-rwsr-xr-x" the
    // s counts 4 in the first digit and execute in the second, which gives 4755.
    void codes_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("code");
        QTest::newRow("set user id") << "-rwsr-xr-x" << 4755;
        QTest::newRow("sticky folder") << "drwxrwxrwt" << 1777;
        QTest::newRow("group read") << "-rw-r-----" << 640;
        // Capital letters set the special bit without execute: rwS is 6, r-s is 5 and r-T is 4,
        // with 4 + 2 + 1 = 7 in front.
        QTest::newRow("bits without execute") << "-rwSr-sr-T" << 7654;
        QTest::newRow("short") << "-rwx" << -1;
        QTest::newRow("empty") << "" << -1;
        // Ten characters like a real mode, so the length alone must not decide; the letters have
        // to fit their places.
        QTest::newRow("facts of another listing") << "elradfcmpM" << -1;
    }
    void codes()
    {
        QFETCH(QString, mode);
        QFETCH(int, code);
        QCOMPARE(TZelvoCHMODOperation::ModeTextToCode(mode), code);
    }

    // The site's items go to the permission change; disk items stay with the attributes.
    void takesFtpItemsOnly()
    {
        QVERIFY(start());
        const TZelvoOperationClass &chmod = ZelvoOperationClass<TZelvoCHMODOperation>();
        TZelvoFolderPtr remoteFile = remoteItems({"docs/a.txt"});
        // Same item, two operation types: the class takes it for the attributes and refuses it for
        // a copy.
        QVERIFY(chmod.CanHandle(otAttributes, false, remoteFile.get(), nullptr, {}) != chrNo);
        QCOMPARE(chmod.CanHandle(otCopy, false, remoteFile.get(), nullptr, {}), chrNo);
        TZelvoFolderPtr local(DiskFolderFromPath(fSettings.path()));
        local->OpenFolder({});
        QCOMPARE(chmod.CanHandle(otAttributes, false, local.get(), nullptr, {}), chrNo);
    }

    void sendsCodesWhereTheyDiffer()
    {
        QVERIFY(start());
        // Moves the count past anything already in the log, so the checks below see the commands
        // of their own run.
        chmodCommands();
        // b.txt has the code already: no command for it.
        QCOMPARE(run({"docs/a.txt", "docs/b.txt"}, "0755", false, false), orSuccess);
        // The leading zero of "0755" is not sent.
        QCOMPARE(chmodCommands(), QStringList{"SITE CHMOD 755 /docs/a.txt"});
        QCOMPARE(modeOf(remote("docs/a.txt")), mode_t(0755));

        // The file has 0755 by now, so the codes differ in the first digit alone; the comparison
        // has to take in all four.
        QCOMPARE(run({"docs/a.txt"}, "4755", false, false), orSuccess);
        QCOMPARE(chmodCommands(), QStringList{"SITE CHMOD 4755 /docs/a.txt"});
        QCOMPARE(modeOf(remote("docs/a.txt")), mode_t(04755));
    }

    // Folders only when asked, also those found inside a selected folder.
    void foldersOnlyWhenAsked()
    {
        QVERIFY(start());
        chmodCommands();
        // The files are reached at both depths, but neither "docs" nor "docs/sub" gets a command
        // of its own.
        QCOMPARE(run({"docs"}, "700", false, true), orSuccess);
        QStringList sent = chmodCommands();
        // Sorted because the order in which the folders are walked is not what this test is about.
        sent.sort();
        QCOMPARE(sent,
                 (QStringList{"SITE CHMOD 700 /docs/a.txt",
                              "SITE CHMOD 700 /docs/b.txt",
                              "SITE CHMOD 700 /docs/sub/c.txt"}));
        // The same selection with folders included, so the selected folder and the one inside it
        // must both appear.
        QCOMPARE(run({"docs"}, "750", true, true), orSuccess);
        sent = chmodCommands();
        QVERIFY(sent.contains("SITE CHMOD 750 /docs"));
        QVERIFY(sent.contains("SITE CHMOD 750 /docs/sub"));
        QCOMPARE(modeOf(remote("docs/sub")), mode_t(0750));
    }

    // An item the server refuses is logged; the others still get their code.
    void refusedItemIsLogged()
    {
        QVERIFY(start());
        chmodCommands();
        // Listed before the removal, so the run still holds an item for b.txt and sends a command
        // that the server has to refuse.
        TZelvoFolderPtr items = remoteItems({"docs/a.txt", "docs/b.txt"});
        QVERIFY(QFile::remove(remote("docs/b.txt"))); // gone since it was listed
        // One refused item makes the whole result an error, although the other one succeeds.
        QCOMPARE(run(std::move(items), "600", false, false), orError);
        // The refused command comes first here, so the one for a.txt shows that the run went on
        // after it.
        QCOMPARE(chmodCommands(),
                 (QStringList{"SITE CHMOD 600 /docs/b.txt", "SITE CHMOD 600 /docs/a.txt"}));
        QCOMPARE(modeOf(remote("docs/a.txt")), mode_t(0600));
        QCOMPARE(fLog.size(), 1);
        QVERIFY2(fLog.first().contains(QLatin1String("docs/b.txt")), qPrintable(fLog.first()));
    }
};

QTEST_GUILESS_MAIN(tst_CHMod)
#include "tst_chmod.moc"
