// Change notification: what another process does to a watched folder reaches a registered view as
// change reports; the hub's decoding of notifications; the registration and the folders views
// show; mounts that come and go.
#include "filesystem/diskfilesmodule.h"
#include "filesystem/izelvofilecontainer.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/zelvochangenotify.h"
#include "filesystem/zelvoshellfiles.h"
#include "foundation/tzelvodriveinfo.h"
#include "foundation/tzelvodrives.h"
#include "platform/inotifywatcher.h"
#include "tests/common/scratchvolume.h"
#include "tests/common/temptree.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <thread>

#include <unistd.h>

namespace {

// Only a safety net: every wait below ends on the event it waits for.
constexpr int kWaitMs = 10000;

// A view that writes each report as a short text: "+name" added, "-name" deleted, "~name"
// changed, "*name" refresh ("*" alone without item); a folder item gets a trailing "/". Names are
// relative to the root it is given.
class TRecordingView : public QObject, public IZelvoFileContainer
{
public:
    explicit TRecordingView(const QString &root)
        : fRoot(root)
    {}

    QObject *GetParentControl() override { return nullptr; }
    bool LocateItem(TZelvoFile *, TZelvoFile *) override { return false; }
    void UpdateItem(TZelvoFile *item, TZelvoUpdateType type, TZelvoHighLight, qint32) override
    {
        static const char kinds[] = {'+', '-', '~', '*', 's', 'n'};
        QString text(QChar::fromLatin1(kinds[type]));
        if (item) {
            QString path = item->ZelvoPath();
            if (path.startsWith(fRoot + QLatin1Char('/')))
                path = path.mid(fRoot.size() + 1);
            text += path;
            if (item->IsFolder())
                text += QLatin1Char('/');
        }
        fReports.append(text);
    }
    void BaseFolderChanged(TZelvoFile *, TZelvoFile *) override {}
    TZelvoFile *GetFolderItem() override { return nullptr; }
    TZelvoFile *GetDestination() override { return nullptr; }
    QObject *GetControl() override { return this; }
    bool IsActive() override { return true; }

    // The reports without changes ("~"), whose number depends on when the events were read.
    QStringList WithoutChanges() const
    {
        QStringList result;
        for (const QString &report : fReports) {
            if (!report.startsWith(QLatin1Char('~')))
                result.append(report);
        }
        return result;
    }

    QString fRoot;
    QStringList fReports;
};

// Registers the view with the hub for its lifetime.
class TViewRegistration
{
public:
    explicit TViewRegistration(TRecordingView &view)
        : fView(view)
    {
        GlobalContainers()->RegisterContainer(&fView);
    }
    ~TViewRegistration() { GlobalContainers()->UnRegisterContainer(&fView); }

private:
    TRecordingView &fView;
};

bool RunShell(const QString &folder, const QString &script)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit
           && process.exitCode() == 0;
}

TZelvoShellNotification Notification(quint32 event, const QString &item1, const QString &item2 = {})
{
    TZelvoShellNotification notification;
    notification.Event = event;
    notification.Item1 = item1;
    notification.Item2 = item2;
    return notification;
}

} // namespace

class tst_ChangeNotify : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        InitializeDiskFiles();
        InitializeShellFiles();
    }

    void cleanupTestCase()
    {
        FinalizeShellFiles();
        FinalizeDiskFiles();
    }

    // What another process does in a watched folder reaches the view as the right reports in the
    // right order, and nothing more.
    void otherProcessChanges_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("keepChanges");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("file created, renamed, deleted")
            << "touch a; mv a b; rm b" << false << QStringList{"+a", "-a", "+b", "-b"};
        QTest::newRow("folder created, renamed, removed")
            << "mkdir d; mv d e; rmdir e" << false << QStringList{"+d/", "-d/", "+e/", "-e/"};
        QTest::newRow("renamed between two watched folders")
            << "touch w1/x; mv w1/x w2/y; rm w2/y" << false
            << QStringList{"+w1/x", "-w1/x", "+w2/y", "-w2/y"};
        QTest::newRow("moved in from and out to a folder not watched")
            << "touch out/p; mv out/p q; mv q out/r" << false << QStringList{"+q", "-q"};
        QTest::newRow("file written") << "echo more >> f" << true << QStringList{"~f"};
        QTest::newRow("watched folder removed") << "rmdir w1" << false << QStringList{"-w1/"};
    }

    void otherProcessChanges()
    {
        QFETCH(QString, script);
        QFETCH(bool, keepChanges);
        QFETCH(QStringList, expected);

        TempTree tree;
        tree.folder(QStringLiteral("w1"));
        tree.folder(QStringLiteral("w2"));
        tree.folder(QStringLiteral("out"));
        tree.file(QStringLiteral("f"), "one\n");
        const QString root = tree.path();

        TZelvoChangeNotify notify;
        notify.SetDesktopFolder(tree.folder(QStringLiteral("desktop")));
        notify.WatchFolder(root);
        notify.WatchFolder(tree.path(QStringLiteral("w1")));
        notify.WatchFolder(tree.path(QStringLiteral("w2")));
        const quint32 id = notify.Register(
            [](const TZelvoShellNotification &n) { GlobalContainers()->ShellNotify(n); });
        QVERIFY(id != 0);

        TRecordingView view(root);
        TViewRegistration registration(view);

        QVERIFY(RunShell(root, script));
        if (keepChanges)
            QTRY_COMPARE_WITH_TIMEOUT(view.fReports, expected, kWaitMs);
        else
            QTRY_COMPARE_WITH_TIMEOUT(view.WithoutChanges(), expected, kWaitMs);

        // Nothing more comes late: a folder made afterwards is reported after all the script
        // caused, so once its report is in, anything late would be in as well.
        QVERIFY(RunShell(root, QStringLiteral("mkdir end-marker")));
        const QStringList withMarker = expected + QStringList{"+end-marker/"};
        if (keepChanges)
            QTRY_COMPARE_WITH_TIMEOUT(view.fReports, withMarker, kWaitMs);
        else
            QTRY_COMPARE_WITH_TIMEOUT(view.WithoutChanges(), withMarker, kWaitMs);
        notify.Unregister(id);
    }

    // A watched folder removed and made anew at once is still watched: its removal is not
    // reported (it exists), a refresh of it is, and so is what is made in it afterwards.
    void folderMadeAnewStaysWatched()
    {
        TempTree tree;
        const QString root = tree.path();
        const QString shown = tree.folder(QStringLiteral("shown"));
        TZelvoChangeNotify notify;
        notify.SetDesktopFolder(tree.folder(QStringLiteral("desktop")));
        notify.WatchFolder(shown);
        const quint32 id = notify.Register(
            [](const TZelvoShellNotification &n) { GlobalContainers()->ShellNotify(n); });
        QVERIFY(id != 0);
        const auto unregister = qScopeGuard([&] { notify.Unregister(id); });
        TRecordingView view(root);
        TViewRegistration registration(view);

        // The events are read once the process has ended: the folder is there again by then.
        QVERIFY(RunShell(root, QStringLiteral("touch shown/old; rm -r shown; mkdir shown")));
        QTRY_COMPARE_WITH_TIMEOUT(
            view.WithoutChanges(), (QStringList{"+shown/old", "-shown/old", "*shown/"}), kWaitMs);
        QCOMPARE(notify.WatchedFolders(),
                 (QStringList{tree.path(QStringLiteral("desktop")), shown}));
        QVERIFY(RunShell(shown, QStringLiteral("touch late")));
        QTRY_COMPARE_WITH_TIMEOUT(
            view.WithoutChanges().last(), QStringLiteral("+shown/late"), kWaitMs);

        // Shown again after it went for good: WatchFolder of the counted path watches it anew.
        QVERIFY(RunShell(root, QStringLiteral("rm -r shown")));
        QTRY_COMPARE_WITH_TIMEOUT(view.WithoutChanges().last(), QStringLiteral("-shown/"), kWaitMs);
        QVERIFY(!notify.WatchedFolders().contains(shown));
        QVERIFY(QDir(root).mkdir(QStringLiteral("shown")));
        notify.WatchFolder(shown);
        notify.UnwatchFolder(shown);
        QVERIFY(notify.WatchedFolders().contains(shown));
        QVERIFY(RunShell(shown, QStringLiteral("touch again")));
        QTRY_COMPARE_WITH_TIMEOUT(
            view.WithoutChanges().last(), QStringLiteral("+shown/again"), kWaitMs);
    }

    // The hub's decoding of single notifications, one row per sequence.
    void hubDecoding_data()
    {
        QTest::addColumn<QList<quint32>>("events");
        QTest::addColumn<QStringList>("items1");
        QTest::addColumn<QStringList>("items2");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("lastKey");

        using L = QList<quint32>;
        using S = QStringList;
        QTest::newRow("create carrying the interrupt flag")
            << L{sceCreate | sceInterrupt} << S{"gone"} << S{""} << S{"+gone"} << "2 : gone - ";
        QTest::newRow("the same create twice") << L{sceCreate, sceCreate} << S{"gone", "gone"}
                                               << S{"", ""} << S{"+gone"} << "2 : gone - ";
        QTest::newRow("create, then delete of the same item")
            << L{sceCreate, sceDelete} << S{"gone", "gone"} << S{"", ""} << S{"+gone", "-gone"}
            << "4 : gone - ";
        QTest::newRow("delete of an item that exists")
            << L{sceDelete} << S{"here"} << S{""} << S{} << "";
        QTest::newRow("folder removed")
            << L{sceRmDir} << S{"gone"} << S{""} << S{"-gone/"} << "16 : gone - ";
        QTest::newRow("rename") << L{sceRenameItem} << S{"gone"} << S{"here"} << S{"-gone", "+here"}
                                << "1 : gone - here";
        QTest::newRow("rename onto itself")
            << L{sceRenameItem} << S{"here"} << S{"here"} << S{} << "";
        QTest::newRow("a file written twice")
            << L{sceUpdateItem, sceUpdateItem} << S{"here", "here"} << S{"", ""}
            << S{"~here", "~here"} << "8192 : here - ";
        QTest::newRow("attributes of an item that is gone")
            << L{sceAttributes} << S{"gone"} << S{""} << S{} << "";
        QTest::newRow("picture update and unknown events")
            << L{sceUpdateImage, 0x10000u} << S{"here", "here"} << S{"", ""} << S{} << "";
        QTest::newRow("events lost: everything refreshed")
            << L{sceUpdateDir} << S{""} << S{""} << S{"*"} << "4096 :  - ";
        QTest::newRow("volume arrived and gone")
            << L{sceDriveAdd, sceNetUnshare} << S{"sub", "gone"} << S{"", ""}
            << S{"+sub/", "-gone/"} << "1024 : gone - ";
    }

    void hubDecoding()
    {
        QFETCH(QList<quint32>, events);
        QFETCH(QStringList, items1);
        QFETCH(QStringList, items2);
        QFETCH(QStringList, expected);
        QFETCH(QString, lastKey);

        TempTree tree;
        tree.file(QStringLiteral("here"), "x");
        tree.folder(QStringLiteral("sub"));
        const QString root = tree.path();
        auto full = [&](const QString &name) {
            return name.isEmpty() ? name : root + u'/' + name;
        };

        // A hub of its own, so that the last key starts empty.
        FreeGlobalContainers();
        TZelvoContainers *hub = GlobalContainers();
        TRecordingView view(root);
        TViewRegistration registration(view);
        for (qsizetype i = 0; i < events.size(); ++i)
            hub->ShellNotify(Notification(events[i], full(items1[i]), full(items2[i])));
        hub->DeliveryTick();
        QCOMPARE(view.fReports, expected);
        QString key = hub->LastShellNotify();
        key.replace(root + u'/', QString());
        QCOMPARE(key, lastKey);
    }

    void hubIgnoresNotificationsWhileLocked()
    {
        TempTree tree;
        TZelvoContainers *hub = GlobalContainers();
        TRecordingView view(tree.path());
        TViewRegistration registration(view);
        hub->BeginShellNotifyLock();
        hub->ShellNotify(Notification(sceCreate, tree.path(QStringLiteral("a"))));
        hub->EndShellNotifyLock();
        hub->DeliveryTick();
        QVERIFY(view.fReports.isEmpty());
        hub->ShellNotify(Notification(sceCreate, tree.path(QStringLiteral("a"))));
        hub->DeliveryTick();
        QCOMPARE(view.fReports, QStringList{"+a"});
        QCOMPARE(hub->ShellNotifyLock(), 0);
    }

    // Views name the folders they show; watches are counted and exist only while registered.
    void watchedFolders()
    {
        TempTree tree;
        const QString desktop = tree.folder(QStringLiteral("desktop"));
        const QString a = tree.folder(QStringLiteral("a"));
        const QString b = tree.folder(QStringLiteral("b"));

        TZelvoChangeNotify notify;
        notify.SetDesktopFolder(desktop);
        QCOMPARE(notify.Register({}), 0u);
        notify.WatchFolder(a + u'/'); // a trailing "/" names the same folder
        notify.WatchFolder(a);
        notify.WatchFolder(QStringLiteral("Shell:/Computer")); // a place: nothing to watch
        QVERIFY(notify.WatchedFolders().isEmpty());

        const quint32 first = notify.Register([](const TZelvoShellNotification &) {});
        const quint32 second = notify.Register([](const TZelvoShellNotification &) {});
        QVERIFY(first != 0 && second != 0 && first != second);
        QCOMPARE(notify.WatchedFolders(), (QStringList{a, desktop}));

        notify.WatchFolder(b);
        notify.UnwatchFolder(a);
        QCOMPARE(notify.WatchedFolders(), (QStringList{a, b, desktop}));
        notify.UnwatchFolder(a);
        notify.UnwatchFolder(desktop); // the desktop stays watched
        QCOMPARE(notify.WatchedFolders(), (QStringList{b, desktop}));

        notify.Unregister(first);
        QCOMPARE(notify.WatchedFolders(), (QStringList{b, desktop}));
        notify.Unregister(second);
        QVERIFY(notify.WatchedFolders().isEmpty());
        notify.Unregister(second); // unknown by now: nothing happens

        // Shown folders are remembered while nothing is registered.
        QVERIFY(notify.Register([](const TZelvoShellNotification &) {}) != 0);
        QCOMPARE(notify.WatchedFolders(), (QStringList{b, desktop}));
    }

    // Watches a listing thread places: held off the window's thread until they come, and then
    // reporting what changed right after they were placed; one given up on its way, or never
    // begun, leaves its folder unwatched unless a view still shows it.
    void placedWatches()
    {
        TempTree tree;
        const QString a = tree.folder(QStringLiteral("a"));
        const QString b = tree.folder(QStringLiteral("b"));
        const QString c = tree.folder(QStringLiteral("c"));
        const QString d = tree.folder(QStringLiteral("d"));
        const auto bytes = [](const QString &path) {
            return QFile::encodeName(path);
        };
        const auto placeOnThread = [](const std::shared_ptr<Platform::InotifyPlacement> &p) {
#if defined(ZELVO_TEST_TSAN)
            // The shell commands of the cases before leave ThreadSanitizer refusing new threads.
            p->place();
#else
            std::thread([p] { p->place(); }).join();
#endif
        };
        TZelvoChangeNotify notify;
        notify.SetDesktopFolder(tree.folder(QStringLiteral("desktop")));
        QStringList created;
        QVERIFY(notify.Register([&](const TZelvoShellNotification &n) {
            if ((n.Event & ~quint32(sceInterrupt)) == sceCreate)
                created.append(QFileInfo(n.Item1).fileName());
        }));

        // Two views list a; the first one's thread places the watch, and the shown folder's
        // watch waits for it.
        const auto first = notify.WatchFolderPathPlaced(bytes(a));
        const auto second = notify.WatchFolderPathPlaced(bytes(a));
        QVERIFY(first && second);
        notify.WatchFolderPath(bytes(a));
        QVERIFY(!notify.WatchedFolders().contains(a));
        QCOMPARE(notify.FolderMark(bytes(a)), quint64(0));
        placeOnThread(first);
        tree.file(QStringLiteral("a/early"), "");
        QTRY_VERIFY_WITH_TIMEOUT(created.contains(QStringLiteral("early")), kWaitMs);
        QVERIFY(notify.WatchedFolders().contains(a));
        notify.UnwatchFolderPath(bytes(a));
        notify.DropPlacement(second);
        placeOnThread(second);
        QVERIFY(!second->registered());
        tree.file(QStringLiteral("a/later"), "");
        QTRY_VERIFY_WITH_TIMEOUT(created.contains(QStringLiteral("later")), kWaitMs);

        // Given up while the thread places it, and before it began.
        const auto onItsWay = notify.WatchFolderPathPlaced(bytes(b));
        placeOnThread(onItsWay);
        notify.UnwatchFolderPath(bytes(b));
        notify.DropPlacement(onItsWay);
        const auto notBegun = notify.WatchFolderPathPlaced(bytes(c));
        notify.UnwatchFolderPath(bytes(c));
        notify.DropPlacement(notBegun);
        placeOnThread(notBegun);
        tree.file(QStringLiteral("a/settled"), "");
        QTRY_VERIFY_WITH_TIMEOUT(created.contains(QStringLiteral("settled")), kWaitMs);
        QVERIFY(!onItsWay->registered() && !notBegun->registered());
        QCOMPARE(notify.WatchedFolders(), (QStringList{a, tree.path(QStringLiteral("desktop"))}));

        // A view showing d waits for another's placement, whose listing never began.
        const auto never = notify.WatchFolderPathPlaced(bytes(d));
        notify.WatchFolderPath(bytes(d));
        notify.UnwatchFolderPath(bytes(d));
        notify.DropPlacement(never);
        QVERIFY(notify.WatchedFolders().contains(d));
    }

    // The desktop is watched without any view showing it; the global registration pair works.
    void desktopWatchedThroughRegistration()
    {
        TempTree tree;
        const QString desktop = tree.folder(QStringLiteral("desktop"));
        GlobalChangeNotify().SetDesktopFolder(desktop);
        QList<TZelvoShellNotification> received;
        const quint32 id = RegisterShellChangeNotify(
            [&](const TZelvoShellNotification &n) { received.append(n); });
        QVERIFY(id != 0);
        QVERIFY(RunShell(desktop, QStringLiteral("touch note.txt")));
        QTRY_VERIFY_WITH_TIMEOUT(!received.isEmpty(), kWaitMs);
        QCOMPARE(received.first().Event, quint32(sceCreate | sceInterrupt));
        QCOMPARE(received.first().Item1, desktop + QStringLiteral("/note.txt"));
        // A receiver still registered shows when the removal has been handed out.
        QStringList others;
        const quint32 other = RegisterShellChangeNotify(
            [&](const TZelvoShellNotification &n) { others.append(n.Item1); });
        QVERIFY(other != 0);
        UnregisterShellChangeNotify(id);
        received.clear();
        QVERIFY(RunShell(desktop, QStringLiteral("rm note.txt")));
        QTRY_VERIFY_WITH_TIMEOUT(others.contains(desktop + QStringLiteral("/note.txt")), kWaitMs);
        QVERIFY(received.isEmpty());
        UnregisterShellChangeNotify(other);
    }

    // A receiver that unregisters while a notification is handed out ends the watching safely.
    void unregisterFromReceiver()
    {
        TempTree tree;
        TZelvoChangeNotify notify;
        notify.SetDesktopFolder(tree.path());
        int calls = 0;
        quint32 id = 0;
        id = notify.Register([&](const TZelvoShellNotification &) {
            ++calls;
            notify.Unregister(id);
        });
        QVERIFY(id != 0);
        QVERIFY(RunShell(tree.path(), QStringLiteral("touch a b c")));
        QTRY_COMPARE_WITH_TIMEOUT(calls, 1, kWaitMs);
        QVERIFY(!notify.Registered());
        QVERIFY(notify.WatchedFolders().isEmpty());
        // The rest of the events read with the first, and the watcher's own end, are handled.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(calls, 1);
    }

    // A name that is not UTF-8 travels as bytes, and its item is made from them.
    void rawNames()
    {
        TempTree tree;
        const QString root = tree.path();
        TZelvoChangeNotify notify;
        notify.SetDesktopFolder(root);
        QList<TZelvoShellNotification> received;
        QVERIFY(notify.Register([&](const TZelvoShellNotification &n) { received.append(n); }));
        QVERIFY(RunShell(root, QStringLiteral("touch \"$(printf 'caf\\351')\"")));
        QTRY_VERIFY_WITH_TIMEOUT(!received.isEmpty(), kWaitMs);
        const QByteArray raw = QFile::encodeName(root) + "/caf\xe9";
        QCOMPARE(received.first().RawItem1, raw);
        const std::unique_ptr<TZelvoFile> item
            = FileFromNotifiedPath(received.first().Item1, received.first().RawItem1, false);
        const auto *disk = dynamic_cast<const TZelvoDiskFile *>(item.get());
        QVERIFY(disk);
        QCOMPARE(disk->RawFileSystemPath(), raw);
        QCOMPARE(item->GetName(), QStringLiteral("caf\uFFFD"));
        // Qt cannot remove the name with the temporary folder.
        QCOMPARE(::unlink(raw.constData()), 0);
    }

    // A mount and an unmount refresh the drive list and report the volume; a refresh asked too
    // soon after the last one is made again once the drive list's pause is over.
    void mountsComeAndGo()
    {
        // A mount table of the test's own where it may have one, so that the mounts of tests
        // running beside it do not mix with its own (and its mount shows nowhere else); the
        // checks below look only at its own mount all the same.
        ScratchVolume::PrepareNamespace();
        // Outside the system's folders (/tmp among them), so that the drive list lists it: /mnt
        // where the test may write there, else the working folder (the build folder).
        auto base = std::make_unique<QTemporaryDir>(QStringLiteral("/mnt/zelvo-mount-XXXXXX"));
        if (!base->isValid())
            base = std::make_unique<QTemporaryDir>(QDir::currentPath()
                                                   + QStringLiteral("/mount-XXXXXX"));
        QVERIFY(base->isValid());
        for (const char *system : {"/tmp/", "/var/", "/run/", "/usr/"}) {
            if (base->path().startsWith(QLatin1String(system)))
                QSKIP("no folder outside the system's folders to mount on");
        }
        const QString mountPoint = base->path();
        const QString name = QFileInfo(mountPoint).fileName();

        FreeGlobalContainers();
        TempTree desktop;
        TZelvoChangeNotify notify;
        notify.SetDesktopFolder(desktop.path());
        QList<quint32> events; // of this test's mount point only
        QVERIFY(notify.Register([&](const TZelvoShellNotification &n) {
            if (n.Item1 == mountPoint)
                events.append(n.Event);
            GlobalContainers()->ShellNotify(n);
        }));
        TRecordingView view(QFileInfo(mountPoint).path());
        TViewRegistration registration(view);
        auto ownReports = [&] {
            QStringList own;
            for (const QString &report : std::as_const(view.fReports)) {
                if (report.mid(1) == name + u'/')
                    own.append(report);
            }
            return own;
        };

        DriveList().Refresh(); // the next refresh comes too soon and must be repeated
        ScratchVolume volume;
        QString why;
        if (!volume.mount(mountPoint, why, "size=1m"))
            QSKIP(qPrintable(why));

        QTRY_COMPARE_WITH_TIMEOUT(events, QList<quint32>{sceDriveAdd | sceInterrupt}, kWaitMs);
        QCOMPARE(DriveList().GetDriveByPath(mountPoint)->MountPoint(), mountPoint);
        QCOMPARE(DriveList().GetDriveByPath(mountPoint)->DriveType(), dtRam);
        QTRY_COMPARE_WITH_TIMEOUT(ownReports(), QStringList{"+" + name + "/"}, kWaitMs);

        QVERIFY(volume.unmount());
        QTRY_COMPARE_WITH_TIMEOUT(
            events,
            (QList<quint32>{sceDriveAdd | sceInterrupt, sceDriveRemoved | sceInterrupt}),
            kWaitMs);
        QVERIFY(DriveList().GetDriveByPath(mountPoint)->MountPoint() != mountPoint);
        QTRY_COMPARE_WITH_TIMEOUT(
            ownReports(), (QStringList{"+" + name + "/", "-" + name + "/"}), kWaitMs);
    }
};

QTEST_GUILESS_MAIN(tst_ChangeNotify)
#include "tst_changenotify.moc"
