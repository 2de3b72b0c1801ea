// The file operations on an FTP site against a real server on 127.0.0.1, checked by the content
// of the server's folder and of the local one: get, put, rename, delete, create folder, new file,
// permissions, cancelling, and faults in the middle of a transfer.
#include "archives/ftp/tzelvoftp.h"
#include "archives/ftp/tzelvoftpconfig.h"
#include "archives/ftp/tzelvoftpfolder.h"
#include "archives/ftp/tzelvoftpsite.h"
#include "archives/ftp/tzelvoftpsiteoperation.h"
#include "filesystem/diskfilesmodule.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvoprogress.h"
#include "filesystem/tzelvostoragefile.h"
#include "filesystem/tzelvostoragefolder.h"
#include "filesystem/tzelvostorages.h"
#include "filesystem/tzelvoupdateitemcontainer.h"
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "operations/tzelvooperation.h"
#include "tests/common/ftptestserver.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sys/stat.h>

#include <functional>
#include <thread>

namespace {

// Creates the parent folders first, so a test can name a deep path directly. The result is true
// only when every byte was accepted.
bool writeAll(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && file.write(bytes) == bytes.size();
}

// The marker for a missing file differs from any content the tests write, so a file that is absent
// cannot pass for an empty one.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A process as the operations see it: scripted answers, a log, and an abort after a number of
// started files.
class TScriptedProgress : public TZelvoProgress
{
public:
    // Given to every question, whatever the two files are. A test changes it between runs to play
    // the next choice of the user.
    TConfirmationResult Answer = crOneYes;
    // -1 switches this off. With 1 the first file runs to its end and the abort shows once the
    // second has started.
    int AbortAfterFiles = -1;
    int StartedFiles = 0;
    // Lets a test prove that a run was silent or that it asked exactly once.
    int Questions = 0;
    QStringList Lines;
    // Called for each chunk transferred, with the files started so far.
    std::function<void(int)> OnBytes;

    std::atomic<bool> AbortNow{false}; // the user's cancel, from another thread
    // The operations poll this, possibly on a worker thread while the test sets AbortNow on the
    // main one, hence the atomic. The comparison is strict: with AbortAfterFiles at 1,
    // StartedFiles at 1 goes on and at 2 aborts.
    bool GetAborted() override
    {
        return AbortNow.load() || (AbortAfterFiles >= 0 && StartedFiles > AbortAfterFiles);
    }
    // A report either starts a file or carries bytes. OnBytes runs inside the operation's own
    // call, so what it does, such as setting the cancel flag or stopping the server, happens in
    // the middle of the transfer.
    void SafeProgress(const QString &, qint64 delta, qint32, TZelvoProgressOptions options) override
    {
        if (options.contains(poStartFile2))
            ++StartedFiles;
        else if (delta > 0 && OnBytes)
            OnBytes(StartedFiles);
    }
    TConfirmationResult SafeGetConfirmation(TConfirmationType,
                                            TZelvoFile *,
                                            TZelvoFile *,
                                            TConfirmationResults) override
    {
        ++Questions;
        return Answer;
    }
    // Errors arrive here, so an empty list is how the tests recognise a run without complaints.
    void SafeLog(const QString &line) override { Lines.append(line); }
};

// The change reports the operations send, as "<type> <highlight> <unified path>".
class TReports : public TZelvoUpdateItemContainer
{
public:
    // The global list holds a plain pointer to this object, so it is registered exactly as long as
    // it lives and the destructor must take it out.
    TReports() { GlobalContainers()->RegisterUpdateItemContainer(this); }
    ~TReports() override { GlobalContainers()->UnRegisterUpdateItemContainer(this); }
    void
    UpdateItem(TZelvoFile *item, TZelvoUpdateType type, TZelvoHighLight highLight, qint32) override
    {
        // Type and highlight appear as their numbers. A report without an item ends in an empty
        // path.
        Lines.append(QStringLiteral("%1 %2 %3")
                         .arg(type)
                         .arg(highLight)
                         .arg(item ? item->ZelvoPath() : QString()));
    }
    QStringList Lines;
};

} // namespace

// Runs each operation against a server of its own and judges it by the files on both sides, the
// server's command log and the lines given to the scripted progress. A test calls start(), which
// fills the server's folder, saves a site named "ops" that points at it and locks its storage. It
// then builds the item folders with remoteItems or localItems and hands them to a new operation.
// The registrations of initTestCase serve all tests, while the server, the site lock and the local
// folder are renewed for each one.
class tst_SiteOperations : public QObject
{
    Q_OBJECT

    QTemporaryDir fSettings;
    std::unique_ptr<TFtpTestServer> fServer;
    std::unique_ptr<QTemporaryDir> fLocal;
    // Keeps the storage in the registry while a test uses it. It is released before the storages
    // are deleted.
    TZelvoStorageLock fSite;

    // Maps a path on the server to the real file behind it, so results are checked on disk without
    // going through FTP. Valid only while fServer exists.
    QString remote(const QString &path) const { return fServer->Root() + u'/' + path; }
    QString local(const QString &path) const { return fLocal->filePath(path); }
    // An unchecked cast and dereference: usable only after start() has returned true and until
    // fSite is reset.
    TZelvoFTPSite &site() const { return *static_cast<TZelvoFTPSite *>(fSite.get()); }

    // The order is fixed by what each step needs: the port is known once the server runs, the site
    // file needs the port, and the storage is looked up by the name of that file. The switches
    // make the server misbehave in the way a test wants. A second call in one test replaces the
    // server, so the old lock and storages must be gone by then.
    bool start(const QStringList &switches = {})
    {
        fServer = std::make_unique<TFtpTestServer>();
        writeAll(remote("docs/a.txt"), "alpha");
        writeAll(remote("docs/sub/b.txt"), "beta");
        writeAll(remote("outside/keep.txt"), "keep");
        // Both links lead out of docs to a place still inside the server's root, so a get or a
        // delete that followed them would show in outside/keep.txt.
        QFile::link(remote("outside/keep.txt"), remote("docs/tofile"));
        QFile::link(remote("outside"), remote("docs/tofolder"));
        if (!fServer->Start(QStringList{"--anonymous"} + switches))
            return false;
        auto config = TZelvoFTPConfig::CreateUnchecked(TZelvoFTPConfig::SiteFilePath("ops"));
        config->Host = QStringLiteral("127.0.0.1");
        config->Port = fServer->Port();
        config->TransferType = ttBinary;
        config->ListAllFeature = true; // links show as links
        if (!config->SaveConfig())
            return false;
        // The path names the site file saved just above, "ops". A null lock makes start() fail.
        fSite.reset(GlobalFolders().Storages().GetAndLockStorage(QStringLiteral("FTP:/ops")));
        return fSite != nullptr;
    }
    // The site's default transfer type: ASCII for text names, binary for the rest.
    static bool textNamesInAscii()
    {
        auto config = TZelvoFTPConfig::CreateUnchecked(TZelvoFTPConfig::SiteFilePath("ops"));
        config->LoadConfig();
        config->TransferType = ttAutoDetect;
        return config->SaveConfig();
    }
    // The site's root folder holding the items at paths inside the site.
    TZelvoFolderPtr remoteItems(const QStringList &paths)
    {
        TZelvoFolderPtr folder(
            GlobalFolders().CreateFolder(site().CreateRootFolderItem().release(), true, false));
        for (const QString &path : paths) {
            std::unique_ptr<TZelvoFile> item = site().FindFile(path);
            // A missing path gives only a warning and a shorter list, so a mistake in a test's
            // paths shows up in the output.
            if (!item)
                qWarning("no remote item %s", qPrintable(path));
            else
                folder->AddFile(item.release(), true);
        }
        return folder;
    }
    // The local folder holding its items at relative paths.
    TZelvoFolderPtr localItems(const QStringList &paths)
    {
        TZelvoFolderPtr folder(DiskFolderFromPath(fLocal->path()));
        for (const QString &path : paths)
            folder->AddFile(DiskFileFromPath(local(path)).release(), true);
        return folder;
    }
    // The storage returns the general operation type; the cast opens the calls that belong to FTP.
    // Each call makes a new operation, so options set on one do not carry over to the next. The
    // progress may be null and must outlive the operation.
    std::unique_ptr<TZelvoFTPSiteOperation> operation(TZelvoProgress *progress)
    {
        return std::unique_ptr<TZelvoFTPSiteOperation>(static_cast<TZelvoFTPSiteOperation *>(
            site().CreateStorageOperation(progress).release()));
    }
    // Takes the entries out of the site, so a second call returns only what came since. Tests call
    // it and drop the result to start from an empty log.
    QStringList siteLog()
    {
        QStringList lines;
        site().ExtractLogEntries(lines);
        return lines;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A skip here skips every test of the class, since none can run without the server.
        if (!TFtpTestServer::Available())
            QSKIP("python3-pyftpdlib is not installed");
        // In place before the reset, so that the "ops" site is written to the temporary folder.
        qputenv("ZELVO_SETTINGS_DIR", QFile::encodeName(fSettings.path()));
        ResetProgramPaths();
        // The registrations come in this order because cleanupTestCase undoes them in the reverse
        // one.
        InitializeDiskFiles();
        RegisterStorageFolderClasses();
        RegisterFTPSites();
        RegisterFTPSiteStorage();
    }
    void cleanupTestCase()
    {
        // No storage may outlive the classes and the site storage it was made from, so they go
        // before anything is unregistered.
        GlobalFolders().Storages().DeleteAllStorages();
        UnregisterFTPSiteStorage();
        UnregisterFTPSites();
        UnregisterStorageFolderClasses();
        FinalizeDiskFiles();
    }
    // A new folder for each test, so file lists and conflict questions are not affected by earlier
    // downloads.
    void init() { fLocal = std::make_unique<QTemporaryDir>(); }
    // The lock goes first, then the storages with their connections, and the server last, so that
    // a site never has to close a connection to a server already gone.
    // asciiDownloadsCountTheBytesOnTheWire also calls this by hand between its two servers.
    void cleanup()
    {
        fSite.reset();
        GlobalFolders().Storages().DeleteAllStorages();
        fServer.reset();
    }

    void getFoldersFilesAndConflicts()
    {
        QVERIFY(start());
        {
            // An old date makes the server list the file by day without a time, the case the date
            // check below is about.
            QFile old(remote("docs/a.txt"));
            QVERIFY(old.open(QIODevice::ReadWrite));
            QVERIFY(old.setFileTime(QDateTime(QDate(2020, 5, 1), QTime(10, 20)),
                                    QFileDevice::FileModificationTime));
        }
        TScriptedProgress progress;
        // The order matters: docs/a.txt is item 1, whose date is compared further down.
        const TZelvoFolderPtr items
            = remoteItems({"docs", "docs/a.txt", "docs/sub", "docs/sub/b.txt"});
        QCOMPARE(items->Count(), 4);
        // Items land under the target with their path inside the site, so docs/a.txt becomes
        // docs/a.txt below the local folder.
        QCOMPARE(operation(&progress)->OperationGet(items.get(), fLocal->path(), QString()),
                 orSuccess);
        QCOMPARE(readAll(local("docs/a.txt")), "alpha");
        // Dated as listed (an old file is listed by its day).
        QCOMPARE(QFileInfo(local("docs/a.txt")).lastModified(), items->GetFiles(1)->GetDate());
        QCOMPARE(QFileInfo(local("docs/a.txt")).lastModified().date(), QDate(2020, 5, 1));
        QCOMPARE(readAll(local("docs/sub/b.txt")), "beta");
        QCOMPARE(progress.Questions, 0);
        QVERIFY(siteLog().contains(FormatLangText(GetLangText(40656), {"docs/a.txt"})));

        // Again onto the same files: a new name keeps the old one.
        writeAll(local("docs/a.txt"), "local");
        // The local file now has other content, so a wrong overwrite would be visible. The answer
        // makes the download take the free name a(1).txt.
        progress.Answer = crRename;
        const TZelvoFolderPtr one = remoteItems({"docs/a.txt"});
        QCOMPARE(operation(&progress)->OperationGet(one.get(), fLocal->path(), QString()),
                 orSuccess);
        // The count was 0 after the first run, so this is the one question for the one conflict.
        QCOMPARE(progress.Questions, 1);
        QCOMPARE(readAll(local("docs/a.txt")), "local");
        QCOMPARE(readAll(local("docs/a(1).txt")), "alpha");

        // Links: the one to a file arrives as the file; the one to a folder is not followed.
        const TZelvoFolderPtr links = remoteItems({"docs/tofile", "docs/tofolder"});
        // The target "l" does not exist yet and is made by the get.
        QCOMPARE(operation(&progress)->OperationGet(links.get(), local("l"), QString()), orSuccess);
        QCOMPARE(readAll(local("l/docs/tofile")), "keep");
        QVERIFY(QFileInfo(local("l/docs/tofolder")).isDir());
        QVERIFY(!QFile::exists(local("l/docs/tofolder/keep.txt")));
    }

    void cancelStopsBeforeTheNextFile()
    {
        QVERIFY(start());
        for (int i = 0; i < 5; ++i)
            writeAll(remote(QStringLiteral("many/%1.txt").arg(i)), "x");
        TScriptedProgress progress;
        // 0.txt raises the count to 1 and completes; 1.txt raises it to 2 and the abort is seen.
        // What happened to 1.txt is left unchecked, because the abort may strike before or during
        // it.
        progress.AbortAfterFiles = 1;
        const TZelvoFolderPtr items
            = remoteItems({"many/0.txt", "many/1.txt", "many/2.txt", "many/3.txt", "many/4.txt"});
        QCOMPARE(operation(&progress)->OperationGet(items.get(), fLocal->path(), QString()),
                 orAborted);
        QVERIFY(QFile::exists(local("many/0.txt")));
        QVERIFY(!QFile::exists(local("many/2.txt")));
        QVERIFY(!QFile::exists(local("many/4.txt")));
    }

    void putTreeMakesEachFolderOnce()
    {
        QVERIFY(start());
        writeAll(local("t/x/1.txt"), "one");
        writeAll(local("t/x/2.txt"), "two");
        writeAll(local("t/y/3.txt"), "three");
        const TZelvoFolderPtr items
            = localItems({"t", "t/x", "t/x/1.txt", "t/x/2.txt", "t/y", "t/y/3.txt"});
        // Runs without a progress object, which the operation has to accept.
        QCOMPARE(operation(nullptr)->OperationPut(items.get(), "docs", QString(), false),
                 orSuccess);
        QCOMPARE(readAll(remote("docs/t/x/1.txt")), "one");
        QCOMPARE(readAll(remote("docs/t/x/2.txt")), "two");
        QCOMPARE(readAll(remote("docs/t/y/3.txt")), "three");
        const QByteArray log = fServer->Log();
        // The LF ends the path, so the command for /docs/t is not counted again for /docs/t/x.
        QCOMPARE(log.count("MKD /docs/t\n"), 1);
        QCOMPARE(log.count("MKD /docs/t/x\n"), 1);
        QCOMPARE(log.count("MKD /docs/t/y\n"), 1);
        // Folders made by the operation are never listed.
        QVERIFY2(!log.contains("CWD /docs/t"), log.constData());
    }

    void putOverExistingFiles()
    {
        QVERIFY(start());
        writeAll(local("a.txt"), "replaced content");
        const QDateTime stamp(QDate(2024, 7, 1), QTime(12, 0), Qt::UTC); // summer: no hour off
        {
            QFile file(local("a.txt"));
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(stamp, QFileDevice::FileModificationTime));
        }
        TScriptedProgress progress;
        // Newer only: the remote file is newer than 2024.
        {
            // In a block of its own, so the newer-only setting ends with this operation.
            auto op = operation(&progress);
            op->SetNewerOnly(true);
            const TZelvoFolderPtr items = localItems({"a.txt"});
            // A file skipped for its date is not a failure: the run still succeeds and the remote
            // content stays.
            QCOMPARE(op->OperationPut(items.get(), "docs", QString(), false), orSuccess);
            QCOMPARE(readAll(remote("docs/a.txt")), "alpha");
        }
        // Silent: replaced without a question, dated in UTC.
        const TZelvoFolderPtr items = localItems({"a.txt"});
        // Drops the log so far, so that the upload message checked below comes from this run.
        siteLog();
        QCOMPARE(operation(&progress)->OperationPut(items.get(), "docs", QString(), true),
                 orSuccess);
        // Silent mode replaces without asking, and the skipped file before it did not ask either.
        QCOMPARE(progress.Questions, 0);
        QCOMPARE(readAll(remote("docs/a.txt")), "replaced content");
        QCOMPARE(QFileInfo(remote("docs/a.txt")).lastModified().toUTC(), stamp);
        QVERIFY(siteLog().contains(FormatLangText(GetLangText(40657), {"docs/a.txt"})));
        // The existing file must not be deleted ahead of the upload, or a failure in between would
        // leave the server with neither version.
        QVERIFY(!fServer->Log().contains("DELE /docs/a.txt"));

        // A new name on the server when asked to.
        progress.Answer = crRename;
        QCOMPARE(operation(&progress)->OperationPut(items.get(), "docs", QString(), false),
                 orSuccess);
        QCOMPARE(readAll(remote("docs/a(1).txt")), "replaced content");

        // Abort at the question: nothing written, the run aborted.
        writeAll(local("a.txt"), "not sent");
        // The local content was changed just before, so an upload despite the abort would be
        // noticed on the server.
        progress.Answer = crAbort;
        QCOMPARE(operation(&progress)->OperationPut(items.get(), "docs", QString(), false),
                 orAborted);
        QCOMPARE(readAll(remote("docs/a.txt")), "replaced content");
    }

    void noDatesSentToAServerWithoutMfmt()
    {
        QVERIFY(start({QStringLiteral("--no-mfmt")}));
        writeAll(local("c.txt"), "one");
        writeAll(local("b.txt"), "two");
        TScriptedProgress progress;
        const TZelvoFolderPtr items = localItems({"c.txt", "b.txt"});
        // Empties the log, because the count at the end is meant for this upload alone.
        siteLog();
        QCOMPARE(operation(&progress)->OperationPut(items.get(), "docs", QString(), true),
                 orSuccess);
        QCOMPARE(readAll(remote("docs/b.txt")), "two");
        // A date that cannot be set is not reported as an error of the file.
        QVERIFY2(progress.Lines.isEmpty(), qPrintable(progress.Lines.join(u'\n')));
        QVERIFY(!fServer->Log().contains("MFMT"));
        // Two files were sent but the note appears once: it describes the server, not the single
        // file.
        QCOMPARE(siteLog().filter(QStringLiteral("does not offer MFMT")).size(), 1);
    }

    void newFileFolderRenameChmodDelete()
    {
        QVERIFY(start());
        writeAll(remote("docs/new.txt"), "");
        writeAll(remote("docs/new(1).txt"), "");
        TScriptedProgress progress;
        // Registered before the first operation, so that no change report is missed.
        TReports reports;
        const TZelvoFolderPtr docs(
            GlobalFolders().CreateFolder(site().FindFile("docs").release(), true, false));
        QVERIFY(docs);
        // new.txt and new(1).txt are taken, so the search for a free name ends at new(2).txt.
        QCOMPARE(operation(&progress)->OperationNewFile(docs.get(), "new.txt"), orSuccess);
        QVERIFY(QFileInfo(remote("docs/new(2).txt")).isFile());
        QCOMPARE(QFileInfo(remote("docs/new(2).txt")).size(), 0);
        // Polled, because the report may arrive after the operation has returned.
        QTRY_VERIFY(reports.Lines.contains(
            QStringLiteral("%1 %2 FTP:/ops/docs/new(2).txt").arg(utAdded).arg(hlRename)));

        // Out parameter: the caller owns the item it receives and deletes it. It is set back to
        // null before each further call, so a leftover pointer cannot pass for a new item.
        TZelvoFile *made = nullptr;
        QCOMPARE(operation(&progress)->OperationCreateFolder(docs.get(), "fresh", made), orSuccess);
        QVERIFY(made);
        QCOMPARE(made->GetVirtualPath(), QStringLiteral("docs/fresh"));
        delete made;
        QVERIFY(QFileInfo(remote("docs/fresh")).isDir());
        // 550 for a folder that is there: its item; for one the server refuses: none.
        made = nullptr;
        QCOMPARE(operation(&progress)->OperationCreateFolder(docs.get(), "fresh", made), orFatal);
        QVERIFY(made);
        delete made;
        made = nullptr;
        QCOMPARE(operation(&progress)->OperationCreateFolder(docs.get(), "no/such", made), orFatal);
        QVERIFY(!made);

        const TZelvoFolderPtr file = remoteItems({"docs/a.txt"});
        // The rights are given as octal digits. Success changes the listed item too, so 755 shows
        // as -rwxr-xr-x without a new listing.
        QCOMPARE(operation(&progress)->OperationSetSpecAttr(file.get(), "755"), orSuccess);
        QCOMPARE(file->GetFiles(0)->GetSpecAttributes(), QStringLiteral("-rwxr-xr-x"));
        struct stat info
        {
        };
        QCOMPARE(::stat(QFile::encodeName(remote("docs/a.txt")).constData(), &info), 0);
        // Checked on disk as well, since the item alone could show rights that the server never
        // applied.
        QCOMPARE(info.st_mode & 07777, 0755u);

        QCOMPARE(operation(&progress)->OperationRename(file.get(), "renamed.txt"), orSuccess);
        QCOMPARE(readAll(remote("docs/renamed.txt")), "alpha");
        QVERIFY(!QFile::exists(remote("docs/a.txt")));

        // The tree with links to outside goes; what they point to stays.
        const TZelvoFolderPtr tree = remoteItems({"docs",
                                                  "docs/sub",
                                                  "docs/sub/b.txt",
                                                  "docs/tofile",
                                                  "docs/tofolder",
                                                  "docs/renamed.txt",
                                                  "docs/new.txt",
                                                  "docs/new(1).txt",
                                                  "docs/new(2).txt",
                                                  "docs/fresh"});
        // The list names docs first, yet the server removes only empty folders, so the operation
        // has to take the contents before the folder that holds them.
        QCOMPARE(operation(&progress)->OperationDelete(tree.get()), orSuccess);
        QVERIFY(!QFileInfo::exists(remote("docs")));
        QCOMPARE(readAll(remote("outside/keep.txt")), "keep");
        // A link to a folder has to be removed as a link. RMD on it would mean it was taken for a
        // real folder.
        QVERIFY(!fServer->Log().contains("RMD /docs/tofolder"));
    }

    void listingLookUpAndTwoOperationsAtOnce()
    {
        QVERIFY(start());
        // Each file is filled with a letter of its own, from a for 0 to t for 19, so bytes mixed
        // between two transfers would be found in the comparison.
        for (int i = 0; i < 20; ++i)
            writeAll(remote(QStringLiteral("par/%1.txt").arg(i)), QByteArray(4096, char('a' + i)));
        QStringList first, second;
        for (int i = 0; i < 10; ++i) {
            first.append(QStringLiteral("par/%1.txt").arg(i));
            second.append(QStringLiteral("par/%1.txt").arg(i + 10));
        }
        // Looked up before the threads start, so the threads measure only the operations
        // themselves.
        const TZelvoFolderPtr one = remoteItems(first);
        const TZelvoFolderPtr two = remoteItems(second);
        // Without an open connection the four threads have to connect while competing for the
        // site.
        site().Disconnect();
        TScriptedProgress progress1, progress2;
        // Preset to failure, so a thread that never stored its result cannot pass. These are plain
        // variables, written by one thread each and read only after the join.
        TZelvoOperationResult result1 = orFatal, result2 = orFatal;
        bool listed = false, found = false;
        std::atomic<int> finished{0};
        std::vector<std::thread> threads;
        threads.emplace_back([&] {
            result1 = operation(&progress1)->OperationGet(one.get(), local("1"), QString());
            ++finished;
        });
        threads.emplace_back([&] {
            result2 = operation(&progress2)->OperationGet(two.get(), local("2"), QString());
            ++finished;
        });
        // A full listing of the site's root in the open, iterate, close order, deleting each item
        // it is given.
        threads.emplace_back([&] {
            listed = site().InternalOpen(nullptr);
            TZelvoFile *item = nullptr;
            while (site().IterateItem(item))
                delete item;
            site().InternalClose();
            ++finished;
        });
        threads.emplace_back([&] {
            found = site().FindFile("par/3.txt") != nullptr;
            ++finished;
        });
        QStringList log;
        // The main thread keeps draining the log while the others write to it, as a further source
        // of contention. The entries add up in one list.
        while (finished < 4) { // the tool's timer meanwhile
            site().ExtractLogEntries(log);
            QThread::msleep(1);
        }
        for (std::thread &thread : threads)
            thread.join();
        QCOMPARE(result1, orSuccess);
        QCOMPARE(result2, orSuccess);
        QVERIFY(listed);
        QVERIFY(found);
        // Collects what was logged after the last turn of the loop; without it the count of 20
        // could come out short.
        site().ExtractLogEntries(log);
        QCOMPARE(log.filter(FormatLangText(GetLangText(40656), {"par/"})).size(), 20);
        for (int i = 0; i < 20; ++i)
            QCOMPARE(readAll(local(QStringLiteral("%1/par/%2.txt").arg(i < 10 ? 1 : 2).arg(i))),
                     QByteArray(4096, char('a' + i)));
    }

    void aFailedFirstItemFailsTheRun()
    {
        QVERIFY(start());
        writeAll(remote("docs/gone.txt"), "x");
        writeAll(remote("docs/second.txt"), "2");
        TScriptedProgress progress;
        const TZelvoFolderPtr items = remoteItems({"docs/gone.txt", "docs/second.txt"});
        // Removed behind the site's back, so its item is still in the list and the server answers
        // with an error.
        QVERIFY(QFile::remove(remote("docs/gone.txt"))); // gone since it was listed
        // The first item fails and the second is still handled. The error must survive that later
        // success, or the run would look clean.
        QCOMPARE(operation(&progress)->OperationSetSpecAttr(items.get(), "600"), orError);
        QCOMPARE(QFileInfo(remote("docs/second.txt")).permissions() & 0x7000,
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // gone.txt fails, so the new name is free when second.txt gets its turn.
        QCOMPARE(operation(&progress)->OperationRename(items.get(), "renamed.txt"), orError);
        QCOMPARE(readAll(remote("docs/renamed.txt")), "2");
        // The rename took this file away, and the delete below needs it again under the name in
        // the list.
        writeAll(remote("docs/second.txt"), "2");
        QCOMPARE(operation(&progress)->OperationDelete(items.get()), orError);
        QVERIFY(!QFile::exists(remote("docs/second.txt")));
        // One line for each of the three operations: rights, rename and delete.
        QCOMPARE(progress.Lines.filter(QStringLiteral("docs/gone.txt")).size(), 3);
    }

    void aSiteMadeAnewActsInItsStartFolder()
    {
        // The login folder is not the server's root; a file of the same name lies at the root.
        QVERIFY(start({QStringLiteral("--start"), QStringLiteral("/home/ann")}));
        writeAll(remote("home/ann/same.txt"), "shown");
        writeAll(remote("same.txt"), "outside");
        // Listed as a panel lists it.
        QVERIFY(site().InternalOpen(nullptr));
        QStringList listed;
        TZelvoFile *item = nullptr;
        while (site().IterateItem(item)) {
            listed.append(item->GetVirtualPath());
            delete item;
        }
        site().InternalClose();
        // Paths are relative to the start folder: "same.txt", not "home/ann/same.txt". The docs
        // folder at the server's root does not appear.
        QCOMPARE(listed, QStringList{"same.txt"});

        // Idle and unlocked for over a minute: the registry's flush frees the site.
        fSite.reset();
        // One second past the idle limit, counted from the present tick.
        const quint32 later = TZelvoStorages::TickCount() + TZelvoStorages::IdleCloseMs + 1000;
        // The clock is replaced by a fixed value, so no real waiting is needed. The empty function
        // set afterwards puts the real one back for the following tests.
        TZelvoStorages::SetTickCountFunction([later] { return later; });
        GlobalFolders().Storages().Flush();
        TZelvoStorages::SetTickCountFunction({});
        // Proves that the old object is gone, so the lock taken next belongs to a new one that has
        // no start folder yet.
        QVERIFY(!GlobalFolders().Storages().FindOpenStorage(QStringLiteral("FTP:/ops")));
        fSite.reset(GlobalFolders().Storages().GetAndLockStorage(QStringLiteral("FTP:/ops")));
        QVERIFY(fSite);

        // The shown file goes, and only it.
        TScriptedProgress progress;
        // Built by hand instead of with remoteItems, because looking the file up would list the
        // folder and so give the new object what it is meant to lack.
        const TZelvoFolderPtr shown(
            GlobalFolders().CreateFolder(site().CreateRootFolderItem().release(), true, false));
        shown->AddFile(
            TZelvoStorageFile::CreateAs(site(), "same.txt", 5, {}, {}, {}, ftNone).release(), true);
        QCOMPARE(operation(&progress)->OperationDelete(shown.get()), orSuccess);
        QVERIFY(!QFile::exists(remote("home/ann/same.txt")));
        QCOMPARE(readAll(remote("same.txt")), "outside");

        // An upload into the root of a site this object never listed lands in the start folder.
        fSite.reset();
        GlobalFolders().Storages().DeleteAllStorages();
        fSite.reset(GlobalFolders().Storages().GetAndLockStorage(QStringLiteral("FTP:/ops")));
        QVERIFY(fSite);
        writeAll(local("up.txt"), "up");
        const TZelvoFolderPtr up = localItems({"up.txt"});
        // An empty target path means the root of the site, which has to be the login folder and
        // not the server's root.
        QCOMPARE(operation(&progress)->OperationPut(up.get(), QString(), QString(), true),
                 orSuccess);
        QCOMPARE(readAll(remote("home/ann/up.txt")), "up");
        QVERIFY(!QFile::exists(remote("up.txt")));
        // Uploads go through a temporary name that begins with a dot, so this also rules out a
        // temporary written at the server's root.
        QVERIFY2(!fServer->Log().contains("STOR /.up.txt"), fServer->Log().constData());
    }

    void aSiteThatHidesItsStartFolderTouchesNothing()
    {
        // With PWD refused the site cannot learn where it is. A file of the same name is put at
        // the server's root, so guessing the root would delete the wrong one.
        QVERIFY(start({QStringLiteral("--start"),
                       QStringLiteral("/home/ann"),
                       QStringLiteral("--refuse"),
                       QStringLiteral("PWD")}));
        writeAll(remote("home/ann/same.txt"), "shown");
        writeAll(remote("same.txt"), "outside");
        TScriptedProgress progress;
        const TZelvoFolderPtr shown(
            GlobalFolders().CreateFolder(site().CreateRootFolderItem().release(), true, false));
        shown->AddFile(
            TZelvoStorageFile::CreateAs(site(), "same.txt", 5, {}, {}, {}, ftNone).release(), true);
        // The delete has to fail before any DELE is sent, and the line in the log has to name the
        // start folder as the reason.
        QCOMPARE(operation(&progress)->OperationDelete(shown.get()), orError);
        QCOMPARE(readAll(remote("home/ann/same.txt")), "shown");
        QCOMPARE(readAll(remote("same.txt")), "outside");
        QVERIFY(!fServer->Log().contains("DELE"));
        QVERIFY2(progress.Lines.join(u'\n').contains(QLatin1String("start folder")),
                 qPrintable(progress.Lines.join(u'\n')));
    }

    void uploadBrokenMidwayKeepsTheRemoteFile()
    {
        QVERIFY(start({QStringLiteral("--drop"), QStringLiteral("STOR:1000")}));
        // One MiB, enough that the line breaks while the upload is still going on.
        writeAll(local("big.bin"), QByteArray(1 << 20, 'n'));
        writeAll(remote("docs/big.bin"), "old remote");
        TScriptedProgress progress;
        const TZelvoFolderPtr up = localItems({"big.bin"});
        // Kept in a variable, so that the operation is still alive when the folder is searched for
        // the temporary.
        const auto op = operation(&progress);
        const TZelvoOperationResult put = op->OperationPut(up.get(), "docs", QString(), true);
        // The content is compared before the result, since keeping the old file is what matters
        // most here.
        QCOMPARE(readAll(remote("docs/big.bin")), "old remote");
        QCOMPARE(put, orError);
        const QString errors = progress.Lines.join(u'\n');
        QVERIFY2(errors.contains(QLatin1String("Error writing \"docs/big.bin\"")),
                 qPrintable(errors));
        // The user has to learn three things: the line was lost, the partial upload is gone, and
        // the file on the site is unchanged.
        QVERIFY2(errors.contains(QLatin1String("The connection to 127.0.0.1 was lost. The partial "
                                               "upload was removed; /docs/big.bin on the site was "
                                               "not changed.")),
                 qPrintable(errors));
        // The partial temporary went with the failure, not at some later connect.
        QCOMPARE(QDir(remote("docs")).entryList({"*.zelvo-part"}, QDir::Files | QDir::Hidden),
                 QStringList());
    }

    void cancelledOrRefusedUploadLeavesNoTemporary()
    {
        QVERIFY(start());
        // Eight MiB, so that plenty is left to send when the first chunk sets the cancel flag.
        writeAll(local("big.bin"), QByteArray(8 << 20, 'n'));
        writeAll(remote("docs/big.bin"), "old remote");
        const TZelvoFolderPtr up = localItems({"big.bin"});
        // Cancelled at the first bytes.
        TScriptedProgress progress;
        progress.OnBytes = [&](int) {
            progress.AbortNow = true;
        };
        QCOMPARE(operation(&progress)->OperationPut(up.get(), "docs", QString(), true), orAborted);
        QCOMPARE(readAll(remote("docs/big.bin")), "old remote");
        QCOMPARE(QDir(remote("docs")).entryList({"*.zelvo-part"}, QDir::Files | QDir::Hidden),
                 QStringList());

        // A server that keeps it: the error says so.
        fSite.reset();
        // The lock and the storage belong to the first server and must go before start() sets up
        // the second. The local items in "up" do not depend on either and are used again.
        GlobalFolders().Storages().DeleteAllStorages();
        // The transfer breaks and the clean-up is refused too, so the temporary stays on the
        // server and the user has to be told its name and the server's reply.
        QVERIFY(start({QStringLiteral("--drop"),
                       QStringLiteral("STOR:1000"),
                       QStringLiteral("--refuse"),
                       QStringLiteral("DELE")}));
        writeAll(remote("docs/big.bin"), "old remote");
        TScriptedProgress refused;
        QCOMPARE(operation(&refused)->OperationPut(up.get(), "docs", QString(), true), orError);
        const QString errors = refused.Lines.join(u'\n');
        QVERIFY2(errors.contains(QLatin1String("The temporary file /docs/.big.bin.zelvo-part was "
                                               "not removed: 550 Permission denied.")),
                 qPrintable(errors));
    }

    void getBrokenMidwayKeepsTheLocalFile()
    {
        // The server dies midway through a get: no partial file, the old one intact.
        QVERIFY(start({QStringLiteral("--drop"), QStringLiteral("RETR:1000")}));
        writeAll(remote("docs/big.bin"), QByteArray(1 << 20, 'r'));
        writeAll(local("docs/big.bin"), "old local");
        TScriptedProgress progress;
        // Looked up while the server still answers; only the RETR that follows breaks off.
        const TZelvoFolderPtr down = remoteItems({"docs/big.bin"});
        QCOMPARE(operation(&progress)->OperationGet(down.get(), fLocal->path(), QString()),
                 orError);
        QCOMPARE(readAll(local("docs/big.bin")), "old local");
        // Only the old file may be in the folder. Hidden names are listed as well, so a leftover
        // temporary would be seen.
        QCOMPARE(QDir(local("docs")).entryList(QDir::Files | QDir::Hidden), QStringList{"big.bin"});
        // Told as the user sees it: the site went, and what became of the file.
        const QString errors = progress.Lines.join(u'\n');
        QVERIFY2(errors.contains(QLatin1String("Error getting file docs/big.bin")),
                 qPrintable(errors));
        QVERIFY2(errors.contains(QLatin1String("The connection to 127.0.0.1 was lost. The partial "
                                               "download was removed; ")
                                 + local("docs/big.bin") + QLatin1String(" is kept as it was.")),
                 qPrintable(errors));
        // The text is for the user, so no raw system error code may reach it.
        QVERIFY2(!errors.contains(QLatin1String("errno")), qPrintable(errors));
        // A server that is gone: an error, no hang, the host named and no password.
        fServer.reset();
        // Uses the items found earlier, as a new lookup would need the server that is gone.
        QCOMPARE(operation(&progress)->OperationGet(down.get(), fLocal->path(), QString()),
                 orError);
        QVERIFY(progress.Lines.join(u'\n').contains(
            QLatin1String("Error connecting to \"127.0.0.1\"")));
    }

    void getCutShortKeepsTheLocalFile()
    {
        // The server announces the whole file, sends half of it and answers 226.
        QVERIFY(start({QStringLiteral("--short-retr"), QString::number(1 << 19)}));
        writeAll(remote("docs/big.bin"), QByteArray(1 << 20, 'r'));
        writeAll(local("big.bin"), "old local");
        TScriptedProgress progress;
        const TZelvoFolderPtr down = remoteItems({"docs/big.bin"});
        QCOMPARE(operation(&progress)->OperationGet(down.get(), fLocal->path(), QString()),
                 orError);
        QCOMPARE(readAll(local("big.bin")), "old local");
        QCOMPARE(QDir(fLocal->path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"big.bin"});
        const QString errors = progress.Lines.join(u'\n');
        QVERIFY2(errors.contains(QLatin1String("Error getting file docs/big.bin")),
                 qPrintable(errors));
        QVERIFY2(errors.contains(QLatin1String("524288 of 1048576")), qPrintable(errors));
    }

    void asciiDownloadsCountTheBytesOnTheWire()
    {
        // Text names go in ASCII mode by default: each CR LF arrives as LF, so fewer bytes are
        // written than the server listed.
        QVERIFY(start());
        // Has to come before the first lookup below, while the site has not connected yet.
        QVERIFY(textNamesInAscii());
        // 21 bytes on the server and 18 once each CR LF has become LF. Comparing the written bytes
        // with the listed size would call this complete download short.
        writeAll(remote("docs/crlf.txt"), "line1\r\nline2\r\nline3\r\n");
        writeAll(remote("docs/lf.txt"), "one\ntwo\n");
        TScriptedProgress progress;
        const TZelvoFolderPtr down = remoteItems({"docs/crlf.txt", "docs/lf.txt"});
        QCOMPARE(operation(&progress)->OperationGet(down.get(), fLocal->path(), QString()),
                 orSuccess);
        // A whole download must not be reported as cut short merely because the sizes differ.
        QVERIFY2(progress.Lines.isEmpty(), qPrintable(progress.Lines.join(u'\n')));
        QCOMPARE(readAll(local("docs/crlf.txt")), "line1\nline2\nline3\n");
        QCOMPARE(readAll(local("docs/lf.txt")), "one\ntwo\n");
        // Shows that the ASCII path was really taken, so the results above do not come from a
        // binary transfer.
        QVERIFY(fServer->Log().contains("TYPE A"));

        // Cut short in ASCII mode: still found.
        cleanup();
        // The local folder is not renewed by cleanup(), so the file from the first half is still
        // there and is overwritten with "old local" below.
        QVERIFY(start({QStringLiteral("--short-retr"), QStringLiteral("9")}));
        QVERIFY(textNamesInAscii());
        writeAll(remote("docs/crlf.txt"), "line1\r\nline2\r\nline3\r\n");
        writeAll(local("docs/crlf.txt"), "old local");
        TScriptedProgress cut;
        const TZelvoFolderPtr again = remoteItems({"docs/crlf.txt"});
        QCOMPARE(operation(&cut)->OperationGet(again.get(), fLocal->path(), QString()), orError);
        // Nine bytes came over the line and the listed size is 21, so the tolerance for ASCII mode
        // must not hide a real loss.
        QVERIFY2(cut.Lines.join(u'\n').contains(QLatin1String("9 of 21")),
                 qPrintable(cut.Lines.join(u'\n')));
        QCOMPARE(readAll(local("docs/crlf.txt")), "old local");
    }

    void cancelReachesAStalledTransfer()
    {
        // RETR gets 150, then nothing: no data, no end.
        QVERIFY(start({QStringLiteral("--silent-retr")}));
        writeAll(remote("docs/big.bin"), QByteArray(4096, 's'));
        writeAll(local("big.bin"), "old local");
        TScriptedProgress progress;
        const TZelvoFolderPtr down = remoteItems({"docs/big.bin"});
        std::atomic<bool> done{false};
        TZelvoOperationResult result = orFatal;
        // The get blocks while the server is silent, so it runs on its own thread and the main one
        // stays free to cancel it.
        std::thread worker([&] {
            result = operation(&progress)->OperationGet(down.get(), fLocal->path(), QString());
            done = true;
        });
        // Waits until the server has logged the command, so that the cancel meets the stalled
        // transfer and not the connecting before it.
        QTRY_VERIFY_WITH_TIMEOUT(fServer->Log().contains("RETR /docs/big.bin"), 60000);
        progress.AbortNow = true;
        // A safety net only: the next look at the flag ends it, and no retry follows.
        QTRY_VERIFY_WITH_TIMEOUT(done.load(), 120000);
        // The join comes before the result is read, since result is a plain variable written by
        // the worker.
        worker.join();
        QCOMPARE(result, orAborted);
        // A second RETR would mean that the cancel was taken for a failure and the file tried
        // again.
        QCOMPARE(fServer->Log().count("RETR "), 1);
        QCOMPARE(readAll(local("big.bin")), "old local");
        QCOMPARE(QDir(fLocal->path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"big.bin"});
    }

    void aTreeWithoutEndIsNotWalkedForever()
    {
        QVERIFY(start());
        // Links shown as folders (MLSD follows them), two of them back up: no end below loop.
        auto config = TZelvoFTPConfig::CreateUnchecked(TZelvoFTPConfig::SiteFilePath("ops"));
        // Loaded first to keep the host and port from start(), and saved before the first lookup
        // connects.
        config->LoadConfig();
        config->ListAllFeature = false;
        QVERIFY(config->SaveConfig());
        writeAll(remote("loop/file.txt"), "f");
        // With two links back, every level doubles the folders: 2, 4, 8 and so on. Six full levels
        // would make 126, more than the limit checked at the end.
        QVERIFY(QFile::link(remote("loop"), remote("loop/again")));
        QVERIFY(QFile::link(remote("loop"), remote("loop/more")));

        // Once cancelled, no folder is listed any more.
        TScriptedProgress progress;
        progress.AbortNow = true;
        const TZelvoFolderPtr cancelled = remoteItems({"loop"});
        qint64 total = 0;
        // The flag is already set, so the expansion returns an error and the list still holds only
        // the folder it began with.
        QCOMPARE(TZelvoOperation::ExpandFiles(*cancelled, total, nullptr, &progress, true),
                 orError);
        QCOMPARE(cancelled->Count(), 1);

        // Walked, it stops where the listing repeats, with the reason.
        progress.AbortNow = false;
        // A new list, because expanding adds what it finds to the folder it is given.
        const TZelvoFolderPtr items = remoteItems({"loop"});
        // Receives the folders that were left unread, each with its path and the reason, so that
        // the caller can tell the user what is missing.
        QList<TZelvoUnreadFolder> unread;
        TZelvoOperation::ExpandFiles(*items, total, nullptr, &progress, true, &unread);
        QVERIFY(!unread.isEmpty());
        QVERIFY(unread.first().Reason.contains(QLatin1String("link loop")));
        // The walk goes a few levels down before the repetition is recognised, so the path has at
        // least three turns through the link.
        QVERIFY(unread.first().Path.startsWith(QLatin1String("FTP:/ops/loop/again/again/again")));
        QVERIFY(items->Count() < 100);
    }

    void stallOnTheSecondFileStillFetchesAll()
    {
        // RETR of the second file gets no reply: the time-out ends it, the retry fetches it.
        QVERIFY(start({QStringLiteral("--stall"), QStringLiteral("RETR:1:1")}));
        QStringList paths;
        for (int i = 0; i < 5; ++i) {
            writeAll(remote(QStringLiteral("five/%1.txt").arg(i)), QByteArray::number(i));
            paths.append(QStringLiteral("five/%1.txt").arg(i));
        }
        TScriptedProgress progress;
        const TZelvoFolderPtr items = remoteItems(paths);
        QCOMPARE(operation(&progress)->OperationGet(items.get(), fLocal->path(), QString()),
                 orSuccess);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(readAll(local(QStringLiteral("five/%1.txt").arg(i))), QByteArray::number(i));
        // Five files and no temporary from the attempt that timed out.
        QCOMPARE(QDir(local("five")).entryList(QDir::Files | QDir::Hidden).size(), 5);
        // A failure that the retry made good is not reported to the user.
        QVERIFY2(progress.Lines.isEmpty(), qPrintable(progress.Lines.join(u'\n')));
        const QByteArray log = fServer->Log();
        QCOMPARE(log.count("RETR /five/0.txt\n"), 1);
        // Once without a reply and once again after the time-out. The LF in the searched text
        // keeps the match to this exact path.
        QCOMPARE(log.count("RETR /five/1.txt\n"), 2);
        for (int i = 2; i < 5; ++i)
            QCOMPARE(log.count(QStringLiteral("RETR /five/%1.txt\n").arg(i).toUtf8()), 1);
        // One time-out, not one per remaining file: a single login again once the get began.
        QVERIFY2(log.mid(log.indexOf("RETR /five/0.txt\n")).count("USER ") == 1, log.constData());
    }

    void serverKilledMidGetThenTheNextListingReconnects()
    {
        QVERIFY(start());
        // Kept because the site file holds this port, so the server has to come back on the same
        // one.
        const int port = fServer->Port();
        QStringList paths;
        for (int i = 0; i < 5; ++i) {
            const QString path = QStringLiteral("five/%1.bin").arg(i);
            // The second file has 16 MiB, so it is still being sent when the server stops; the
            // others have 4 KiB.
            writeAll(remote(path), QByteArray(i == 1 ? 16 << 20 : 4096, char('0' + i)));
            paths.append(path);
        }
        TScriptedProgress progress;
        // The first bytes of the second file: the server goes, as a crash or a reboot would.
        bool killed = false;
        progress.OnBytes = [&](int started) {
            // Two started files mean that the second one is running. The killed flag keeps later
            // chunks, if some are already buffered, from stopping the server again.
            if (started == 2 && !killed) {
                killed = true;
                fServer->Stop();
            }
        };
        const TZelvoFolderPtr items = remoteItems(paths);
        QCOMPARE(operation(&progress)->OperationGet(items.get(), fLocal->path(), QString()),
                 orError);
        QVERIFY(killed);
        QCOMPARE(readAll(local("five/0.bin")), QByteArray(4096, '0'));
        // 0.bin was complete before the stop. The partial 1.bin has been removed, and the last
        // three never arrived.
        QCOMPARE(QDir(local("five")).entryList(QDir::Files | QDir::Hidden), QStringList{"0.bin"});
        const QString errors = progress.Lines.join(u'\n');
        QVERIFY2(errors.contains(QLatin1String("Error getting file five/1.bin")),
                 qPrintable(errors));
        // The run does not end silently at the broken file: the last one is named as well.
        QVERIFY2(errors.contains(QLatin1String("five/4.bin")), qPrintable(errors));
        // No wait for a time-out: a closed line is an error at once.
        QVERIFY2(!errors.contains(QLatin1String("timed out"), Qt::CaseInsensitive),
                 qPrintable(errors));

        // Listing while the server is down: false with the error, at once.
        const std::unique_ptr<TZelvoFile> five
            = TZelvoStorageFile::CreateAs(site(), "five", 0, {waFolder}, {}, {}, ftNone);
        // Empties the log, so the connect message checked at the end was written after the get had
        // failed.
        siteLog();
        // An open that fails is not followed by InternalClose; the reason is left in ErrorMessage.
        QVERIFY(!site().InternalOpen(five.get()));
        QVERIFY(!site().ErrorMessage().isEmpty());
        QVERIFY2(!site().ErrorMessage().contains(QLatin1String("timed out"), Qt::CaseInsensitive),
                 qPrintable(site().ErrorMessage()));

        // Back on its port: the next listing connects again and lists the folder.
        QVERIFY(fServer->Start(
            {QStringLiteral("--anonymous"), QStringLiteral("--port"), QString::number(port)}));
        // The same site object is used without a new lock or a reset, so it has to notice by
        // itself that its connection is dead and make another.
        QVERIFY(site().InternalOpen(five.get()));
        QStringList listed;
        TZelvoFile *next = nullptr;
        while (site().IterateItem(next)) {
            listed.append(next->GetVirtualPath());
            delete next;
        }
        site().InternalClose();
        listed.sort();
        // The paths were built in rising order, so they can be compared with the sorted listing
        // directly.
        QCOMPARE(listed, paths);
        QVERIFY(siteLog().contains(FormatLangText(GetLangText(40652), {"127.0.0.1", QString()})));
    }
};

// No windows are needed, but the application object is, because the tests wait for events with
// QTRY_VERIFY.
QTEST_GUILESS_MAIN(tst_SiteOperations)
#include "tst_siteoperations.moc"
