// An FTP site as a storage against a real server on 127.0.0.1: its path forms, the log and its
// filter, listing a remote tree (also through the storage folder), the idle check, the registry's
// flush, and the browsing connection's lock.
#include "archives/ftp/tzelvoftp.h"
#include "archives/ftp/tzelvoftpconfig.h"
#include "archives/ftp/tzelvoftpfolder.h"
#include "archives/ftp/tzelvoftpsite.h"
#include "filesystem/diskfilesmodule.h"
#include "filesystem/izelvofilecontainer.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvostoragefile.h"
#include "filesystem/tzelvostoragefolder.h"
#include "filesystem/tzelvostorages.h"
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "tests/common/ftptestserver.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <csignal>
#include <sys/types.h>

namespace {

// Creates the missing parent folders first, so a fixture can name a deep path such as
// home/ann/docs/a.txt at once. If they cannot be made, opening the file fails and the result is
// false.
bool writeAll(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && file.write(bytes) == bytes.size();
}

// The clock of the storages during these tests, in milliseconds. It moves only when a test adds to
// it, so idle times pass at once and exactly. It is atomic because listings also run on other
// threads.
std::atomic<quint32> gTicks{1000};

// A view that records the folders it is sent to.
class TLocateRecorder : public IZelvoFileContainer
{
public:
    QStringList Located;
    QObject *GetParentControl() override { return nullptr; }
    bool LocateItem(TZelvoFile *folder, TZelvoFile *) override
    {
        // A null folder is recorded as an empty string, so a call without a target still shows up
        // in the list and is not lost.
        Located.append(folder ? folder->ZelvoPath() : QString());
        return true;
    }
    void UpdateItem(TZelvoFile *, TZelvoUpdateType, TZelvoHighLight, qint32) override {}
    void BaseFolderChanged(TZelvoFile *, TZelvoFile *) override {}
    TZelvoFile *GetFolderItem() override { return nullptr; }
    TZelvoFile *GetDestination() override { return nullptr; }
    QObject *GetControl() override { return nullptr; }
    bool IsActive() override { return false; }
};

// Result of one listing. Both lists grow together, so the attributes at an index belong to the
// path at the same index.
struct TListed
{
    QStringList paths;
    QList<TZelvoFileAttributes> attributes;
    bool ok = false;
};

// One listing of a folder inside the site ("" for its root), as the storage folder runs it.
TListed listSite(TZelvoFTPSite &site, const QString &folder)
{
    TListed result;
    // Stays null for the site's root, which is how InternalOpen() is asked for the start folder.
    std::unique_ptr<TZelvoFile> item;
    if (!folder.isEmpty())
        item = TZelvoStorageFile::CreateAs(site, folder, 0, {waFolder}, {}, {}, ftNone);
    // A successful open has to be matched by InternalClose() below. A failed one returns without
    // it, and failuresAnswerFalseAndFreeTheLock() checks that nothing stays locked in that case.
    result.ok = site.InternalOpen(item.get());
    if (!result.ok)
        return result;
    TZelvoFile *next = nullptr;
    while (site.IterateItem(next)) {
        // Each turn hands over a new item that the caller must delete. Wrapping it at once frees
        // it even if reading its path or attributes should throw.
        std::unique_ptr<TZelvoFile> owned(next);
        result.paths.append(owned->GetVirtualPath());
        result.attributes.append(owned->GetAttributes());
    }
    site.InternalClose();
    return result;
}

// The process of a test server: the one whose command line names its root folder.
pid_t serverProcess(const TFtpTestServer &server)
{
    // The root folder is passed to the server as an argument, and it tells this server apart from
    // others that run at the same time.
    const QByteArray root = QFile::encodeName(server.Root());
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool number = false;
        // /proc also has entries that are not processes, such as "self" or "sys". The conversion
        // sets number to false for them and they are passed over.
        const pid_t pid = pid_t(entry.toInt(&number));
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        // The kernel separates the arguments with NUL bytes. After the split a whole argument has
        // to equal the root, so a process that merely mentions a longer path does not match.
        if (number && cmdline.open(QIODevice::ReadOnly)
            && cmdline.readAll().split('\0').contains(root))
            return pid;
    }
    // Zero means not found. TServerHold takes it as nothing to hold, and isHeld() then answers
    // false.
    return 0;
}

// A server held still (SIGSTOP) until the test lets it go. Should the test not come back to it
// within the safety net, a watchdog lets it go itself, so that a call that waits for the server
// ends (and the test fails) instead of hanging.
class TServerHold
{
public:
    // Stops the process and starts the watchdog. When the signal cannot be sent, neither the flag
    // nor the thread is set up and release() answers false.
    explicit TServerHold(pid_t pid)
        : fPid(pid)
    {
        // A pid of 0 has to be kept away from kill(), which would signal the whole process group
        // and so stop the test itself. Negative numbers address groups as well.
        if (fPid <= 0 || ::kill(fPid, SIGSTOP) != 0)
            return;
        fHeld = true;
        fWatchdog = std::thread([this] {
            std::unique_lock lock(fLock);
            // Waiting with a condition ignores spurious wake-ups. The result is false only when 60
            // seconds have passed and fReleased is still not set.
            if (!fChanged.wait_for(lock, std::chrono::seconds(60), [this] { return fReleased; })) {
                fGaveUp = true;
                ::kill(fPid, SIGCONT);
            }
        });
    }
    // A test that leaves early through a failed check still lets the server go on, and the thread
    // is joined, since destroying a joinable std::thread ends the program.
    ~TServerHold() { release(); }
    TServerHold(const TServerHold &) = delete;
    TServerHold &operator=(const TServerHold &) = delete;

    bool isHeld() const { return fHeld; }

    // Lets the server go on; true when the test came back before the watchdog gave up.
    bool release()
    {
        {
            // The flag is changed under the lock, so the watchdog cannot check it, miss the change
            // and then go to sleep after the notification has passed.
            std::lock_guard lock(fLock);
            fReleased = true;
        }
        fChanged.notify_all();
        // Joining comes before fGaveUp is read below, which makes that read well defined without
        // the lock. It also lets release() run a second time from the destructor, when nothing is
        // left to join.
        if (fWatchdog.joinable())
            fWatchdog.join();
        // If the watchdog has already continued the server, a second SIGCONT to a running process
        // changes nothing.
        if (fHeld)
            ::kill(fPid, SIGCONT);
        return fHeld && !fGaveUp;
    }

private:
    const pid_t fPid;
    bool fHeld = false;
    std::mutex fLock;
    std::condition_variable fChanged;
    bool fReleased = false; // guarded by fLock
    bool fGaveUp = false;   // guarded by fLock; read after the watchdog ended
    std::thread fWatchdog;
};

} // namespace

// Tests the site class from the outside, as a storage opened by path, and from the inside, by
// calling its methods directly. fSettings replaces the user's settings folder, so the site files
// written here do not mix with real ones.
class tst_Site : public QObject
{
    Q_OBJECT

    QTemporaryDir fSettings;
    // Null between tests. startServer() fills it, cleanup() empties it, and some tests drop it
    // halfway to see what happens without a server.
    std::unique_ptr<TFtpTestServer> fServer;

    // A site file "<name>.ftp" for the running server.
    void writeSite(const QString &name, const std::function<void(TZelvoFTPConfig &)> &edit = {})
    {
        auto config = TZelvoFTPConfig::CreateUnchecked(TZelvoFTPConfig::SiteFilePath(name));
        config->Host = QStringLiteral("127.0.0.1");
        // Without a running server the site gets port 1, where nothing is expected to listen. The
        // test for a closed port relies on this.
        config->Port = fServer ? fServer->Port() : 1;
        config->Anonymous = true;
        // Runs last, just before saving, so a test can override any of the defaults above.
        if (edit)
            edit(*config);
        QVERIFY(config->SaveConfig());
    }
    // Fills the server's root before starting it, so the tree is complete when the first client
    // arrives. Anonymous login is switched on to match writeSite(), and extra switches are added
    // behind it.
    bool startServer(const QStringList &switches = {})
    {
        fServer = std::make_unique<TFtpTestServer>();
        const QString root = fServer->Root();
        writeAll(root + "/home/ann/docs/a.txt", "alpha");
        writeAll(root + "/home/ann/.profile", "hidden");
        // This folder's name begins with the full name of its neighbour. A site that compares
        // paths only by their beginning would wrongly show it under /home/ann.
        writeAll(root + "/home/anna/other.txt", "not ann's");
        writeAll(root + "/home/shared/s.txt", "shared");
        // A link from inside the start folder to a folder outside it, used to check that links
        // keep their path within the site.
        QFile::link(root + "/home/shared", root + "/home/ann/shared");
        return fServer->Start(QStringList{"--anonymous"} + switches);
    }

private Q_SLOTS:
    // The order matters: the settings folder is put into the environment before the paths are
    // worked out again, and the storage classes are registered after that. The last step swaps the
    // system clock for gTicks.
    void initTestCase()
    {
        if (!TFtpTestServer::Available())
            QSKIP("python3-pyftpdlib is not installed");
        qputenv("ZELVO_SETTINGS_DIR", QFile::encodeName(fSettings.path()));
        ResetProgramPaths();
        InitializeDiskFiles();
        RegisterStorageFolderClasses();
        RegisterFTPSites();
        RegisterFTPSiteStorage();
        TZelvoStorages::SetTickCountFunction([] { return gTicks.load(); });
    }
    // Takes things down in the reverse order. The storages go first, while the classes they are
    // made from are still registered.
    void cleanupTestCase()
    {
        GlobalFolders().Storages().DeleteAllStorages();
        TZelvoStorages::SetTickCountFunction({});
        UnregisterFTPSiteStorage();
        UnregisterFTPSites();
        UnregisterStorageFolderClasses();
        FinalizeDiskFiles();
    }
    // Runs after each test and each data row. The storages are deleted before the server stops, so
    // their connections end while there is still something to talk to.
    void cleanup()
    {
        GlobalFolders().Storages().DeleteAllStorages();
        fServer.reset();
    }

    // "root" is the part of the path that names the storage. Where no storage is recognised the
    // path comes back whole, as with the old spellings, which only count after they have been
    // upgraded.
    void pathForms_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("root");
        QTest::addColumn<bool>("isStorage");
        QTest::addColumn<QString>("upgraded"); // empty: not changed
        QTest::newRow("site") << "FTP:/mysite"
                              << "FTP:/mysite" << true << "";
        QTest::newRow("inside") << "FTP:/mysite/docs/a.txt"
                                << "FTP:/mysite" << false << "";
        QTest::newRow("sites folder") << "FTP:/"
                                      << "FTP:/" << false << "";
        QTest::newRow("old backslash") << "FTP\\mysite\\docs"
                                       << "FTP\\mysite\\docs" << false << "FTP:/mysite/docs";
        QTest::newRow("old colon backslash") << "FTP:\\mysite"
                                             << "FTP:\\mysite" << false << "FTP:/mysite";
        QTest::newRow("old slash") << "FTP/mysite"
                                   << "FTP/mysite" << false << "FTP:/mysite";
        QTest::newRow("case matters") << "ftp:/mysite"
                                      << "ftp:/mysite" << false << "";
        // A site file may stand in the middle of a path, and the root then ends right after its
        // extension. The next row shows that the extension must end there: .ftpfiles is an
        // ordinary name.
        QTest::newRow("site file") << "/s/x.ftp/docs/a"
                                   << "/s/x.ftp" << false << "";
        QTest::newRow("ftp in a name") << "/s/x.ftpfiles/a"
                                       << "/s/x.ftpfiles/a" << false << "";
    }
    void pathForms()
    {
        QFETCH(QString, path);
        QFETCH(QString, root);
        QFETCH(bool, isStorage);
        QFETCH(QString, upgraded);
        QCOMPARE(TZelvoFTPSite::ExtractStorageRoot(path), root);
        QCOMPARE(TZelvoFTPSite::IsStorageFile(path, perPathNotExist, false), isStorage);
        // The upgrade changes its argument in place and returns whether it did so. Working on a
        // copy keeps the original for the rows in which nothing may change.
        QString changed = path;
        QCOMPARE(TZelvoFTPSite::UpgradeStoragePath(changed), !upgraded.isEmpty());
        QCOMPARE(changed, upgraded.isEmpty() ? path : upgraded);
    }

    // Here the file really exists, unlike in pathForms(). The extension is in capitals to show
    // that its case does not matter, although it does for the "FTP:" prefix.
    void siteFileOnDiskIsAStorage()
    {
        QTemporaryDir disk;
        const QString file = disk.filePath(QStringLiteral("Mine.FTP"));
        QVERIFY(writeAll(file, "Host=127.0.0.1\r\n"));
        QVERIFY(TZelvoFTPSite::IsStorageFile(file, perExists, false));
        // An existing folder must not be taken for a storage.
        QVERIFY(!TZelvoFTPSite::IsStorageFile(disk.path(), perExists, false));
        QString storagePath;
        // The registry has to find the site class from a path that leads inside the site, and to
        // give back the file's own path with "/docs" cut off.
        QCOMPARE(GlobalFolders().Storages().FindStorageClass(file + "/docs", storagePath, false),
                 &ZelvoStorageClass<TZelvoFTPSite>());
        QCOMPARE(storagePath, file);
    }

    // Pairs of a raw protocol line and the line the user may see.
    void logFilter_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("shown");
        // The number of stars is fixed: six characters give seven stars here, and the longer text
        // of the next row gives seven as well. The length of the password is therefore not
        // revealed.
        QTest::newRow("pass") << "PASS secret"
                              << "PASS *******";
        QTest::newRow("pass any case") << "pAsS x y z"
                                       << "pAsS *******";
        // The last two numbers are the high and low byte of the port: 19 * 256 + 137 = 5001.
        QTest::newRow("passive") << "227 Entering Passive Mode (127,0,0,1,19,137)."
                                 << "227 Entering passive mode on 127.0.0.1 (Port: 5001)";
        QTest::newRow("passive without parentheses")
            << "227 Entering passive mode 10,1,2,3,0,21"
            << "227 Entering passive mode on 10.1.2.3 (Port: 21)";
        // Numbers above 255 are no valid bytes but must not upset the filter. 275 * 256 + 2 =
        // 70402, and cut to 16 bits this leaves 4866.
        QTest::newRow("passive big numbers") << "227 entering passive mode (1,2,3,4,275,2)"
                                             << "227 Entering passive mode on 1.2.3.4 (Port: 4866)";
        QTest::newRow("blank") << "  \t "
                               << "";
        QTest::newRow("other") << "220 Welcome"
                               << "220 Welcome";
        // Only a line that starts with the command is masked, so a user name that happens to be
        // "pass" stays readable.
        QTest::newRow("password inside") << "USER pass x"
                                         << "USER pass x";
    }
    void logFilter()
    {
        QFETCH(QString, line);
        QFETCH(QString, shown);
        QCOMPARE(TFTPSiteLog::FilterLine(line), shown);
    }

    // Three threads add lines while this one collects them. AddLog() may wait for the lock, but
    // ExtractLogEntries() only tries it, as a user interface must not stand still for a busy
    // connection. No server is needed, since the site is not connected.
    void logWritersWaitReaderOnlyTries()
    {
        TZelvoFTPSite site(QStringLiteral("FTP:/logs"), false);
        constexpr int perThread = 2000;
        std::vector<std::thread> writers;
        for (int t = 0; t < 3; ++t) {
            writers.emplace_back([&site, t] {
                for (int i = 0; i < perThread; ++i)
                    site.AddLog(QStringLiteral("%1 %2").arg(t).arg(i));
            });
        }
        QStringList taken;
        int rounds = 0;
        // While the writers run the reader never blocks on the log.
        while (taken.size() < 3 * perThread && rounds < 1000000) {
            site.ExtractLogEntries(taken);
            ++rounds;
        }
        for (std::thread &writer : writers)
            writer.join();
        // With the writers gone nobody competes for the log, so this last round picks up whatever
        // the skipped ones left.
        site.ExtractLogEntries(taken);
        QCOMPARE(taken.size(), 3 * perThread);
        // Each writer's lines arrive once and in order.
        int next[3] = {0, 0, 0};
        for (const QString &line : std::as_const(taken)) {
            // A line reads "writer number", such as "1 42". Lines of different writers may mix
            // freely, so the order is checked for each writer by its own counter.
            const int t = line.section(u' ', 0, 0).toInt();
            QCOMPARE(line.section(u' ', 1).toInt(), next[t]++);
        }
        // A held log makes the reader skip its round instead of waiting.
        const std::shared_ptr<TFTPSiteLog> log = site.Log();
        site.AddLog(QStringLiteral("pending"));
        QStringList none;
        {
            std::lock_guard held(log->Lock);
            site.ExtractLogEntries(none);
        }
        QVERIFY(none.isEmpty());
        // The skipped round must not have dropped the line: it is still waiting and comes with the
        // next call.
        site.ExtractLogEntries(none);
        QCOMPARE(none, QStringList{"pending"});
    }

    void remotePaths_data()
    {
        QTest::addColumn<bool>("useInitial");
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("docs");
        // Without an initial folder the login folder ("/" here) is the start folder.
        QTest::newRow("login folder") << false << ""
                                      << "/"
                                      << "/docs/a.txt";
        QTest::newRow("empty initial") << true << ""
                                       << "/"
                                       << "/docs/a.txt";
        QTest::newRow("home") << true << "/home/ann"
                              << "/home/ann"
                              << "/home/ann/docs/a.txt";
        // The initial folder is typed by the user. Backslashes become slashes, a leading slash is
        // added and the one at the end is dropped. The folder does not exist on the server, so
        // connecting must not depend on it.
        QTest::newRow("backslashes") << true << "pub\\files\\"
                                     << "/pub/files"
                                     << "/pub/files/docs/a.txt";
    }
    void remotePaths()
    {
        QFETCH(bool, useInitial);
        QFETCH(QString, initial);
        QFETCH(QString, root);
        QFETCH(QString, docs);
        QVERIFY(startServer());
        writeSite(QStringLiteral("paths"), [&](TZelvoFTPConfig &config) {
            config.UseInitialFolder = useInitial;
            config.InitialFolder = initial;
        });
        // The path points inside the site, but the registry hands out the storage for its root.
        // The lock object holds it until the end of the test.
        TZelvoStorageLock site(
            GlobalFolders().Storages().GetAndLockStorage(QStringLiteral("FTP:/paths/docs")));
        QVERIFY(site);
        auto *ftp = dynamic_cast<TZelvoFTPSite *>(site.get());
        QVERIFY(ftp);
        QCOMPARE(ftp->Path(), QStringLiteral("FTP:/paths"));
        // Connecting comes first, because without an initial folder the start folder is only known
        // once the server has told where the login ends up.
        QVERIFY2(ftp->Connect(), qPrintable(ftp->ErrorMessage()));
        QCOMPARE(ftp->RemotePath(QString()), root);
        // An empty path and a lone slash both mean the start folder, without a doubled or trailing
        // slash.
        QCOMPARE(ftp->RemotePath(QStringLiteral("/")), root);
        QCOMPARE(ftp->RemotePath(QStringLiteral("docs/a.txt")), docs);
    }

    void listsTheTreeBelowTheStartFolder()
    {
        QVERIFY(startServer());
        writeSite(QStringLiteral("ann"), [](TZelvoFTPConfig &config) {
            config.UseInitialFolder = true;
            config.InitialFolder = QStringLiteral("/home/ann");
        });
        TZelvoFTPSite site(QStringLiteral("FTP:/ann"), false);
        TListed root = listSite(site, QString());
        QVERIFY2(root.ok, qPrintable(site.ErrorMessage()));
        // Nothing of /home/anna, bare names at the root, dot names hidden.
        QStringList sorted = root.paths;
        sorted.sort();
        QCOMPARE(sorted, (QStringList{".profile", "docs", "shared"}));
        // indexOf() would give -1 for a missing name. The comparison just above has already made
        // sure that the three names are there.
        const auto attributesOf = [&](const QString &name) {
            return root.attributes.at(root.paths.indexOf(name));
        };
        QVERIFY(attributesOf(".profile").contains(waHidden));
        QVERIFY(!attributesOf("docs").contains(waHidden));
        QVERIFY(attributesOf("docs").contains(waFolder));

        // A folder entered through a link keeps its path inside the site.
        const TListed shared = listSite(site, QStringLiteral("shared"));
        QVERIFY(shared.ok);
        // The path goes on from the link's name and not from the folder it points to, so the user
        // can walk back up the way he came.
        QCOMPARE(shared.paths, QStringList{"shared/s.txt"});
        const TListed docs = listSite(site, QStringLiteral("docs"));
        QCOMPARE(docs.paths, QStringList{"docs/a.txt"});
        QVERIFY(fServer->Log().contains("MLSD"));
        std::unique_ptr<TZelvoFile> found = site.FindFile(QStringLiteral("docs/a.txt"));
        QVERIFY(found);
        // The file was written with "alpha", which is five bytes. A missing file gives a null
        // pointer, as the next line checks.
        QCOMPARE(found->GetSize(), 5);
        QVERIFY(!site.FindFile(QStringLiteral("docs/none.txt")));
    }

    void linksShowTheKindOfTheirTarget()
    {
        // A target in the same listing gives the link its kind (through other links too).
        fServer = std::make_unique<TFtpTestServer>();
        QDir().mkpath(fServer->Root() + QStringLiteral("/home/ann"));
        const QString fixture = fServer->Folder() + QStringLiteral("/list.txt");
        // A ready-made Unix listing that the server sends as it stands. It covers a direct link,
        // one written with "./" and a trailing slash, a link to a link, an absolute target, a link
        // to itself and one that leaves the folder.
        writeAll(fixture,
                 "drwxr-xr-x 2 u g 4096 Mar 10 12:34 docs\r\n"
                 "-rw-r--r-- 1 u g    5 Mar 10 12:34 a.txt\r\n"
                 "lrwxrwxrwx 1 u g    5 Mar 10 12:34 tofile -> a.txt\r\n"
                 "lrwxrwxrwx 1 u g    7 Mar 10 12:34 todir -> ./docs/\r\n"
                 "lrwxrwxrwx 1 u g    6 Mar 10 12:34 chain -> tofile\r\n"
                 "lrwxrwxrwx 1 u g   14 Mar 10 12:34 byroot -> /home/ann/docs\r\n"
                 "lrwxrwxrwx 1 u g    4 Mar 10 12:34 loop -> loop\r\n"
                 "lrwxrwxrwx 1 u g    9 Mar 10 12:34 far -> ../shared\r\n");
        QVERIFY(fServer->Start(
            {QStringLiteral("--anonymous"), QStringLiteral("--list-fixture"), fixture}));
        writeSite(QStringLiteral("listed"), [](TZelvoFTPConfig &config) {
            config.UseInitialFolder = true;
            config.InitialFolder = QStringLiteral("/home/ann");
            // Makes the client list with "LIST -al", whose lines name the target of a link. The
            // second half of this test looks for that command in the server's log.
            config.ListAllFeature = true;
        });
        {
            TZelvoFTPSite site(QStringLiteral("FTP:/listed"), false);
            const TListed listed = listSite(site, QString());
            QVERIFY(listed.ok);
            // "chain" leads over tofile to a.txt and so is a file, and "byroot" matches docs once
            // the start folder is taken off. "loop" must end the search rather than run for ever.
            // "far" is not in this listing, so it remains a plain link.
            const QHash<QString, std::pair<bool, bool>> expected // name: folder, link
                = {{"docs", {true, false}},
                   {"a.txt", {false, false}},
                   {"tofile", {false, true}},
                   {"todir", {true, true}},
                   {"chain", {false, true}},
                   {"byroot", {true, true}},
                   {"loop", {false, true}},
                   {"far", {false, true}}};
            // The sizes are compared first because an unknown name would otherwise get the default
            // pair of false and false, which is also the expected kind of a.txt.
            QCOMPARE(listed.paths.size(), expected.size());
            for (qsizetype i = 0; i < listed.paths.size(); ++i) {
                const std::pair<bool, bool> kind = expected.value(listed.paths.at(i));
                QVERIFY2(listed.attributes.at(i).contains(waFolder) == kind.first,
                         qPrintable(listed.paths.at(i)));
                QVERIFY2(listed.attributes.at(i).contains(waLink) == kind.second,
                         qPrintable(listed.paths.at(i)));
            }
        }
        // The second half uses another server with a real tree, so what the registry may hold of
        // the first is dropped before that server goes away.
        GlobalFolders().Storages().DeleteAllStorages();
        fServer.reset();

        // A target elsewhere: a link, whose kind is found when it is opened.
        QVERIFY(startServer());
        QVERIFY(QFile::link(fServer->Root() + "/home/ann/docs/a.txt",
                            fServer->Root() + "/home/ann/tofile"));
        writeSite(QStringLiteral("links"), [](TZelvoFTPConfig &config) {
            config.UseInitialFolder = true;
            config.InitialFolder = QStringLiteral("/home/ann");
            config.ListAllFeature = true;
        });
        TZelvoFTPSite site(QStringLiteral("FTP:/links"), false);
        const TListed root = listSite(site, QString());
        QVERIFY(root.ok);
        QVERIFY(fServer->Log().contains("LIST -al"));
        // Neither target stands in the listing of the start folder: one lies beside it and the
        // other a level below. The listing alone cannot tell their kinds, so both come as links
        // without the folder attribute.
        for (const QString name : {QStringLiteral("shared"), QStringLiteral("tofile")}) {
            const TZelvoFileAttributes link = root.attributes.at(root.paths.indexOf(name));
            QVERIFY2(!link.contains(waFolder), qPrintable(name));
            QVERIFY2(link.contains(waLink), qPrintable(name));
        }
        QVERIFY(!root.attributes.at(root.paths.indexOf("docs")).contains(waLink));
        const auto linkItem = [&](const QString &name) {
            return TZelvoStorageFile::CreateAs(site, name, 0, {waLink}, {}, {}, ftNone);
        };
        // Resolving asks the server. A link to a folder comes back as a folder item under the
        // link's own path, while the link to a file below gives a null pointer.
        const std::unique_ptr<TZelvoFile> folder = site.ResolveLink(*linkItem("shared"));
        QVERIFY(folder);
        QVERIFY(folder->IsFolder());
        QCOMPARE(folder->GetVirtualPath(), QStringLiteral("shared"));
        QVERIFY(!site.ResolveLink(*linkItem("tofile")));
        // Opened, the link to a folder is browsed, keeping its path inside the site.
        TLocateRecorder view;
        const std::unique_ptr<TZelvoStorageFile> shared = TZelvoStorageFile::CreateAs(
            QStringLiteral("FTP:/links"), QStringLiteral("shared"), 0, {waLink}, {}, {}, ftNone);
        // Opening the item has to go through the view, which here only records where it was sent.
        QVERIFY(shared->Execute(nullptr, &view, otCopy));
        QCOMPARE(view.Located, QStringList{QStringLiteral("FTP:/links/shared")});
        QCOMPARE(listSite(site, QStringLiteral("shared")).paths, QStringList{"shared/s.txt"});
    }

    // A site file copied to any disk folder must open the same server. What differs is the
    // storage's path, which is then the file and not an "FTP:/" name.
    void siteFileInADiskFolderListsTheSameSite()
    {
        QVERIFY(startServer());
        writeSite(QStringLiteral("copy"), [](TZelvoFTPConfig &config) {
            config.UseInitialFolder = true;
            config.InitialFolder = QStringLiteral("/home/ann");
        });
        QTemporaryDir disk;
        const QString file = disk.filePath(QStringLiteral("copy.ftp"));
        QVERIFY(QFile::copy(TZelvoFTPConfig::SiteFilePath(QStringLiteral("copy")), file));
        TZelvoStorageLock site(GlobalFolders().Storages().GetAndLockStorage(file + "/docs"));
        auto *ftp = dynamic_cast<TZelvoFTPSite *>(site.get());
        QVERIFY(ftp);
        QCOMPARE(ftp->Path(), file);
        QCOMPARE(listSite(*ftp, QStringLiteral("docs")).paths, QStringList{"docs/a.txt"});
        std::unique_ptr<TZelvoFile> item = ftp->FindFile(QStringLiteral("docs/a.txt"));
        QVERIFY(item);
        // Items take their full path from the storage they were found in, so this one starts with
        // the disk file.
        QCOMPARE(item->ZelvoPath(), file + QStringLiteral("/docs/a.txt"));
    }

    void rootThroughTheStorageFolder()
    {
        QVERIFY(startServer());
        writeSite(QStringLiteral("panel"), [](TZelvoFTPConfig &config) {
            config.UseInitialFolder = true;
            // Written without a leading slash and with one at the end, so the clean-up seen in
            // remotePaths() is also checked with a folder that really exists.
            config.InitialFolder = QStringLiteral("home/ann/");
        });
        std::unique_ptr<TZelvoFile> siteItem(
            GlobalFolders().CreateFileFromZelvoPath(QStringLiteral("FTP:/panel"), nullptr, true));
        QVERIFY(siteItem);
        // The folder takes over the site item, hence release(). The class name below shows that
        // the registry chose the general storage folder for it.
        TZelvoFolderPtr folder(GlobalFolders().CreateFolder(siteItem.release(), true, false));
        QVERIFY(folder);
        QCOMPARE(folder->ClassName(), QStringLiteral("TZelvoStorageFolder"));
        QVERIFY(folder->OpenFolder({}));
        QStringList paths;
        for (int i = 0; i < folder->Count(); ++i)
            paths.append(folder->GetFiles(i)->ZelvoPath());
        paths.sort();
        // Each item carries the site's name in front, and nothing of the start folder's place on
        // the server shows in the path.
        QCOMPARE(paths,
                 (QStringList{"FTP:/panel/.profile", "FTP:/panel/docs", "FTP:/panel/shared"}));
    }

    void failuresAnswerFalseAndFreeTheLock()
    {
        QVERIFY(startServer());
        writeSite(QStringLiteral("fail"));
        TZelvoFTPSite site(QStringLiteral("FTP:/fail"), false);
        // The folder does not exist, so the listing fails after the connection is up. This is the
        // path on which a lock could be left behind.
        QVERIFY(!listSite(site, QStringLiteral("missing")).ok);
        // The listing lock is free again: another thread can list.
        bool second = false;
        // A second thread is needed because a lock that this thread still held would block it, and
        // join() below would not return. The plain bool is read only after the join.
        std::thread other([&] { second = listSite(site, QStringLiteral("home")).ok; });
        other.join();
        QVERIFY(second);

        // A closed port: an error text, no exception.
        fServer.reset();
        // With fServer empty, writeSite() falls back to port 1, so the connection is refused at
        // once.
        writeSite(QStringLiteral("closed"));
        TZelvoFTPSite closed(QStringLiteral("FTP:/closed"), false);
        QVERIFY(!listSite(closed, QString()).ok);
        // The reason has to reach the user as text, because the listing itself only answers false.
        QVERIFY(!closed.ErrorMessage().isEmpty());
        QVERIFY(!closed.Connected());
    }

    void idleConnectionIsCheckedWithNoop()
    {
        QVERIFY(startServer());
        writeSite(QStringLiteral("idle"));
        TZelvoFTPSite site(QStringLiteral("FTP:/idle"), false);
        QVERIFY(listSite(site, QString()).ok);
        QVERIFY(listSite(site, QString()).ok);
        // Two listings in a row at the same tick: the connection counts as fresh and goes
        // unchecked, which saves a round trip for each folder.
        QVERIFY(!fServer->Log().contains("NOOP"));
        // One millisecond past the limit, so the next listing has to make sure that the server is
        // still there.
        gTicks += TZelvoFTPSite::CheckAfterMs + 1;
        QVERIFY(listSite(site, QString()).ok);
        QCOMPARE(fServer->Log().count("NOOP"), 1);
        // The single login shows that the check found the old connection alive and that it was
        // used again.
        QCOMPARE(fServer->Log().count("USER"), 1);
    }

    void flushClosesAndTheNextListingReconnects()
    {
        QVERIFY(startServer());
        writeSite(QStringLiteral("flush"));
        TZelvoStorages &storages = GlobalFolders().Storages();
        // The expected log line is built from the language text the program shows, so the test
        // holds in whatever language is loaded.
        const QString connecting
            = FormatLangText(GetLangText(40652), {QStringLiteral("127.0.0.1"), QString()});
        {
            // The block ends the lock before the flush, as a storage in use is not idle. The
            // listing makes sure that there is an open connection to close.
            TZelvoStorageLock site(storages.GetAndLockStorage(QStringLiteral("FTP:/flush")));
            auto *ftp = dynamic_cast<TZelvoFTPSite *>(site.get());
            QVERIFY(ftp && listSite(*ftp, QString()).ok);
        }
        gTicks += TZelvoStorages::IdleCloseMs + 1;
        {
            // QUIT goes out on a worker: the flush is done while the server cannot answer.
            TServerHold hold(serverProcess(*fServer));
            QVERIFY(hold.isHeld());
            storages.Flush();
            QCOMPARE(storages.StorageCount(), 0);
            // The result is true only if the flush came back before the watchdog let the server go
            // on. A flush that waited for the reply to QUIT would return only after that and fail
            // here.
            QVERIFY2(hold.release(), "the flush waited for the server");
        }
        // The command was sent while the server stood still, so it is logged some time after the
        // release and has to be polled for.
        QTRY_VERIFY(fServer->Log().contains("QUIT"));

        // The count was 0 after the flush, so this is a new storage for the same path, and its log
        // starts empty.
        TZelvoStorageLock site(storages.GetAndLockStorage(QStringLiteral("FTP:/flush")));
        auto *ftp = dynamic_cast<TZelvoFTPSite *>(site.get());
        QVERIFY(ftp && listSite(*ftp, QString()).ok);
        QStringList lines;
        ftp->ExtractLogEntries(lines);
        QVERIFY2(lines.contains(connecting), qPrintable(lines.join(u'\n')));
        // The server's log covers both connections: one login before the flush and one after it.
        QCOMPARE(fServer->Log().count("USER"), 2);
        // The greeting and the login's reply, once each.
        QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^220 "))).size(), 1);
        QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^230 "))).size(), 1);
    }

    void disconnectDuringAListingReturnsAtOnce()
    {
        // The first MLSD gets no reply: the listing waits on the server meanwhile.
        QVERIFY(startServer({QStringLiteral("--stall"), QStringLiteral("MLSD:1")}));
        writeSite(QStringLiteral("slow"));
        TZelvoFTPSite site(QStringLiteral("FTP:/slow"), false);
        // Connecting beforehand leaves the MLSD as the only thing the other thread can be stuck
        // on.
        QVERIFY(site.Connect());
        // Both flags are written by the listing thread and read by this one, hence atomic.
        std::atomic<bool> listed{false};
        std::atomic<bool> listingEnded{false};
        std::thread lister([&] {
            listed = listSite(site, QString()).ok;
            listingEnded = true;
        });
        // Goes on only when the server has received the command, so the disconnect below surely
        // meets a listing in progress.
        QTRY_VERIFY(fServer->Log().contains("MLSD"));
        // The listing waits until its read time-out; both of these are done before that: the
        // disconnect, and a look-up that uses the fresh connection.
        QVERIFY(site.Disconnect());
        // Only the first MLSD is stalled, so this look-up gets its answer, provided it does not
        // wait for the connection the listing still occupies.
        QVERIFY(site.FindFile(QStringLiteral("home/ann")));
        // Checked before the join, where a false flag proves that the two calls above did not wait
        // for the listing to end.
        QVERIFY(!listingEnded);
        lister.join();
        QVERIFY(listed); // the listing retried after its time-out
        QTRY_VERIFY(fServer->Log().contains("QUIT"));
    }

    void emptyPasswordIsAskedOnce()
    {
        QVERIFY(startServer({QStringLiteral("--user"), QStringLiteral("ann:secret")}));
        writeSite(QStringLiteral("ask"), [](TZelvoFTPConfig &config) {
            config.Anonymous = false;
            config.Username = QStringLiteral("ann");
            // Not anonymous and without a password: this is the case in which the site has to ask.
            config.Password.clear();
        });
        int asked = 0;
        // Stands in for the password dialog. It fills in the value and returns true, as if the
        // user had pressed OK, and counts how often it is called. It holds a reference to the
        // local counter, so it has to be removed before the test ends.
        SetFTPInputQueryHook([&](const QString &, const QString &, QString &value, QChar) {
            ++asked;
            value = QStringLiteral("secret");
            return true;
        });
        TZelvoFTPSite site(QStringLiteral("FTP:/ask"), false);
        std::atomic<bool> done{false};
        bool ok = false;
        // The question reaches the main thread from the listing thread.
        std::thread lister([&] {
            ok = listSite(site, QString()).ok;
            done = true;
        });
        // This polls with the event loop running. The question is delivered to the main thread, so
        // joining at once would leave both threads waiting for each other.
        QTRY_VERIFY(done.load());
        lister.join();
        // ok is an ordinary bool, which is fine because the thread that wrote it has been joined.
        QVERIFY2(ok, qPrintable(site.ErrorMessage()));
        QCOMPARE(asked, 1);
        TZelvoFTP client;
        // A second client, such as one for a transfer, takes its settings from the site, including
        // the password the user has just typed. The count checked below must therefore stay at 1.
        QVERIFY(site.CopySettings(client));
        QVERIFY(site.OpenConnection(client));
        QCOMPARE(asked, 1);
        client.Disconnect();
        // An empty function takes the hook out again, so that later questions do not call into
        // variables that are gone.
        SetFTPInputQueryHook({});
        QStringList lines;
        site.ExtractLogEntries(lines);
        // The typed password was used for two logins, and neither may have left it in the site's
        // log.
        QVERIFY(!lines.join(u'\n').contains(QLatin1String("secret")));
    }
};

// QCoreApplication is enough for these tests, and its event loop is what lets the polling macros
// and the question from another thread work. The moc output follows because the class is declared
// in this source file.
QTEST_GUILESS_MAIN(tst_Site)
#include "tst_site.moc"
