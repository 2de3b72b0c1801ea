// The favourites over real folders in a made-up desktop: the visibility settings, the bookmarks
// file, the system folders, "Links" in the settings folder, a bookmark on a volume that never
// answers, and the tree in its tool, popup and configuration forms.
#include "controls/tindicator.h"
#include "filesystem/diskfilesmodule.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/zelvoshellfiles.h"
#include "foundation/ttreefilernode.h"
#include "foundation/tzelvodrives.h"
#include "operations/tzelvooperationhandler.h"
#include "panel/tzelvolistview.h"
#include "panel/tzelvopanel.h"
#include "panel/zelvopanelthreads.h"
#include "tests/common/fakedesktop.h"
#include "tests/common/scratchvolume.h"
#include "tests/platform/silentvolume.h"
#include "tools/tzelvofavoritesframe.h"
#include "tools/tzelvofavoritessettings.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <condition_variable>
#include <sys/stat.h>
#include <thread>

namespace {

// A root that is null gives an empty list, so a hidden root and one without children look the same
// here. Callers hold the roots lock while they pass the pointer in.
QStringList childNames(const TZelvoFavoritesRootFolder *root)
{
    QStringList names;
    if (root)
        for (const std::unique_ptr<TZelvoFile> &child : root->Children)
            names << child->GetDisplayName();
    return names;
}

// The paths come in the order of Children, and for a link they are those of its target, which is
// how the links test tells a link from the folder it names.
QStringList childPaths(const TZelvoFavoritesRootFolder *root)
{
    QStringList paths;
    if (root)
        for (const std::unique_ptr<TZelvoFile> &child : root->Children)
            paths << child->GetFileSystemPath();
    return paths;
}

// Holds the loader inside its lock until let go.
struct TLoadGate
{
    std::mutex lock;
    std::condition_variable changed;
    // Both flags go from false to true once and never back, so a gate serves a single load.
    bool entered = false;
    bool open = false;

    // Called from the loader. The wait gives up the mutex while it sleeps, which lets the test's
    // thread get into hasEntered() and release(). Since the condition is looked at before
    // sleeping, a release() that came first lets the loader straight through.
    void pass()
    {
        std::unique_lock guard(lock);
        entered = true;
        changed.notify_all();
        changed.wait(guard, [this] { return open; });
    }
    void release()
    {
        // Setting the flag under the mutex keeps the wake-up from falling between the loader's
        // look at the flag and its going to sleep, which would leave it waiting for good.
        std::lock_guard guard(lock);
        open = true;
        changed.notify_all();
    }
    // Polled by the test, which must not look at the waiting state of the frame before the loader
    // is known to stand in the gate.
    bool hasEntered()
    {
        std::lock_guard guard(lock);
        return entered;
    }
};

} // namespace

// The tests share one made-up desktop, and folders made by one are still there for the next. A
// test that needs a folder to be missing therefore removes it first, as is done with "Documents"
// and "Links". The settings objects are not shared: each test loads its own.
class tst_Favorites : public QObject
{
    Q_OBJECT

    TFakeDesktop fDesktop;
    QString fHome;

    QString links() const { return fDesktop.path(QStringLiteral("settings/Links")); }
    // Reads the roots within the call, so a test can lock and inspect them right after it with no
    // event loop. Whatever the load should find, such as bookmarks, links and folders, has to be
    // on disk before.
    std::unique_ptr<TZelvoFavoritesSettings> loaded()
    {
        auto settings = std::make_unique<TZelvoFavoritesSettings>(false);
        settings->LoadRootFolders();
        return settings;
    }
    // A load that is already done does not see the new text: the tests write first and then call
    // loaded() again.
    void writeBookmarks(const QByteArray &text)
    {
        fDesktop.file(QStringLiteral("config/gtk-3.0/bookmarks"), text);
    }
    // For tests with frames, which take no settings of their own and show the global ones. The
    // object passes to the global, and cleanup() frees it.
    void useLoadedGlobal() { ReplaceGlobalFavoritesSettings(loaded()); }

private Q_SLOTS:
    // The environment is pointed into the made-up desktop before any module starts, so that
    // neither the modules nor the tests pick up the folders of the user who runs them.
    void initTestCase()
    {
        QVERIFY(fDesktop.isValid());
        fHome = fDesktop.path(QStringLiteral("home"));
        QVERIFY(QDir().mkpath(fHome));
        qputenv("HOME", fHome.toUtf8());
        qputenv("XDG_CACHE_HOME", fDesktop.path(QStringLiteral("cache")).toUtf8());
        qputenv("TMPDIR", fDesktop.path(QStringLiteral("tmp")).toUtf8());
        qputenv("ZELVO_SETTINGS_DIR", fDesktop.path(QStringLiteral("settings")).toUtf8());
        for (const char *folder : {"config", "data", "cache", "tmp", "settings"})
            QVERIFY(QDir().mkpath(fDesktop.path(QString::fromLatin1(folder))));
        InitializeDiskFiles();
        InitializeShellFiles();
        RegisterFavorites();
        // The settings the module would start loading at once; each test makes its own.
        FreeGlobalFavoritesSettings();
    }
    // Takes down in the reverse order of initTestCase(): the favourites first, then the operation
    // handler and list workers, and last the shell and disk file modules these build on.
    void cleanupTestCase()
    {
        UnregisterFavorites();
        FreeGlobalOperationHandler();
        FreeZelvoListWorkers();
        FinalizeShellFiles();
        FinalizeDiskFiles();
    }
    // Qt Test runs this after each test and data row, also after a failed or skipped one and after
    // tests that set no global settings. The frames are locals of the test, so they are gone
    // before the settings they show.
    void cleanup() { FreeGlobalFavoritesSettings(); }

    // No node "Favorites" shows everything; indexed values hide just their root or folder; the
    // setters refuse indexes beyond the lists.
    void visibilitySettings()
    {
        TZelvoFavoritesSettings settings(false);
        TTreeFilerNode empty;
        settings.ReadSettingsFromFiler(empty);
        for (int i = 0; i < FavoritesRootCount; ++i)
            QVERIFY(settings.RootVisible(i));
        for (int i = 0; i < FavoritesToolCount; ++i)
            QVERIFY(settings.ToolsVisible(i));

        // The last argument is the index. Roots 0 and 2 and folder 8 get a stored false; their
        // neighbours 1, 3 and 7 have no value and must come out visible, which shows that one
        // index does not spill over to the next.
        TTreeFilerNode node;
        node.WriteBool(QStringLiteral("RootVisible"), false, {}, 0);
        node.WriteBool(QStringLiteral("RootVisible"), false, {}, 2);
        node.WriteBool(QStringLiteral("ToolsVisible"), false, {}, 8);
        settings.ReadSettingsFromFiler(node);
        QCOMPARE(settings.RootVisible(0), false);
        QCOMPARE(settings.RootVisible(1), true);
        QCOMPARE(settings.RootVisible(2), false);
        QCOMPARE(settings.RootVisible(3), true);
        QCOMPARE(settings.ToolsVisible(8), false);
        QCOMPARE(settings.ToolsVisible(7), true);

        // Written out and read into a fresh object, the hidden entries must keep their indexes.
        // Folder 12, the last one, is still visible, so the written list has neither shifted nor
        // been cut short.
        TTreeFilerNode written;
        settings.WriteSettingsToFiler(written);
        TZelvoFavoritesSettings again(false);
        again.ReadSettingsFromFiler(written);
        QCOMPARE(again.RootVisible(2), false);
        QCOMPARE(again.ToolsVisible(8), false);
        QCOMPARE(again.ToolsVisible(12), true);

        // The nearest wrong indexes on both sides: the five roots are 0 to 4, and the thirteen
        // folders are 0 to 12.
        for (int index : {-1, 5})
            QVERIFY_THROWS_EXCEPTION(EZelvoFavoritesError, settings.SetRootVisible(index, true));
        QVERIFY_THROWS_EXCEPTION(EZelvoFavoritesError, settings.SetToolsVisible(13, true));
        try {
            settings.SetToolsVisible(13, false);
        } catch (const EZelvoFavoritesError &error) {
            QCOMPARE(QString::fromLatin1(error.what()), QStringLiteral("out of bounds"));
        }
    }

    // An empty path column means that the line yields no bookmark. The path is a byte array
    // because a file name need not be valid UTF-8.
    void bookmarkLines_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QString>("label");
        // The first plain space ends the address and the rest is the label, with its own spaces
        // kept. The %20 is decoded after that split, so "a%20b Photos of 2024" gives the folder "a
        // b" and the label "Photos of 2024".
        QTest::newRow("label") << QByteArray("file:///srv/a%20b Photos of 2024\n")
                               << QByteArray("/srv/a b") << "Photos of 2024";
        QTest::newRow("no label, trailing slash")
            << QByteArray("file:///srv/plain/") << QByteArray("/srv/plain") << QString();
        // %FF%FE must become the two bytes FF FE, not replacement characters, and the carriage
        // return before the line end must not end up in the name.
        QTest::newRow("not UTF-8")
            << QByteArray("file:///srv/%FF%FEx\r\n") << QByteArray("/srv/\xff\xfex") << QString();
        QTest::newRow("sftp") << QByteArray("sftp://host/home/u Remote\n") << QByteArray()
                              << QString();
        QTest::newRow("another host") << QByteArray("file://host/x") << QByteArray() << QString();
    }
    void bookmarkLines()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, path);
        QFETCH(QString, label);
        const QList<TZelvoBookmark> bookmarks = ParseBookmarks(text);
        if (path.isEmpty()) {
            QVERIFY(bookmarks.isEmpty());
            return;
        }
        QCOMPARE(bookmarks.size(), 1);
        QCOMPARE(bookmarks.first().Path, path);
        QCOMPARE(bookmarks.first().Label, label);
    }

    // The bookmarks root lists the folders that exist, under their labels; a name that is not
    // UTF-8 keeps its bytes; other schemes and missing targets are left out; no file: line
    // hides the root.
    void bookmarksRoot()
    {
        const QString a = fDesktop.path(QStringLiteral("marks/a b"));
        const QString plain = fDesktop.path(QStringLiteral("marks/plain"));
        QVERIFY(QDir().mkpath(a) && QDir().mkpath(plain));
        // Built as bytes and made with mkdir() itself, since QDir takes a QString, which cannot
        // carry these two bytes unchanged.
        const QByteArray raw
            = QFile::encodeName(fDesktop.path(QStringLiteral("marks/"))) + "\xff\xferaw";
        QCOMPARE(::mkdir(raw.constData(), 0755), 0);
        // The temporary folder's clean-up cannot name it.
        const auto removeRaw = qScopeGuard([&] { ::rmdir(raw.constData()); });
        const QByteArray base
            = "file://" + QFile::encodeName(fDesktop.path(QStringLiteral("marks")));
        // Five lines, three children: the sftp line and the missing folder drop out, and the
        // others keep the order of the file, so "plain" is child 2 although it is on the fifth
        // line.
        writeBookmarks(base + "/a%20b Label A\n" + base + "/%FF%FEraw\nsftp://host/x Remote\n"
                       + base + "/missing Gone\n" + base + "/plain\n");
        std::unique_ptr<TZelvoFavoritesSettings> settings = loaded();
        // RootFolder() is asked between TryLockRoots() and UnlockRoots(), and the pointers it
        // gives belong to the settings object. They must not be used after the unlock, nor after
        // settings is loaded anew further down.
        QVERIFY(settings->TryLockRoots());
        const TZelvoFavoritesRootFolder *root = settings->RootFolder(frBookmarks);
        QVERIFY(root && root->Item);
        QCOMPARE(root->Children.size(), size_t(3));
        QCOMPARE(root->Children[0]->GetDisplayName(), QStringLiteral("Label A"));
        QCOMPARE(root->Children[0]->GetFileSystemPath(), a);
        // The display path is a QString and would not show whether the bytes survived, so this
        // child is compared by its raw path.
        const auto *disk = dynamic_cast<const TZelvoDiskFile *>(root->Children[1].get());
        QVERIFY(disk);
        QCOMPARE(disk->RawFileSystemPath(), raw);
        QCOMPARE(root->Children[2]->GetFileSystemPath(), plain);
        settings->UnlockRoots();

        // With no file: line at all the root is a null pointer, not a root with an empty list.
        writeBookmarks("sftp://host/x\n");
        settings = loaded();
        QVERIFY(settings->TryLockRoots());
        QVERIFY(!settings->RootFolder(frBookmarks));
        settings->UnlockRoots();
    }

    // The system folders that exist, in their fixed order, whatever the sort asks; a missing
    // documents folder leaves the other twelve.
    void systemFolders()
    {
        QDir(fHome + QStringLiteral("/Documents")).removeRecursively();
        const QStringList paths = FavouritesSystemFolderPaths();
        QCOMPARE(paths.size(), FavoritesToolCount);
        QCOMPARE(paths.at(0), fHome);
        QCOMPARE(paths.at(8), fDesktop.path(QStringLiteral("settings")));
        // Entry 1, the documents folder removed above, is passed over so that it stays missing for
        // the first load.
        for (const QString &path : paths)
            if (path != paths.at(1))
                QVERIFY2(QDir().mkpath(path) || QFileInfo(path).isDir(), qPrintable(path));

        std::unique_ptr<TZelvoFavoritesSettings> settings = loaded();
        QVERIFY(settings->TryLockRoots());
        QStringList expected = paths;
        expected.removeAt(1);
        QCOMPARE(childPaths(settings->RootFolder(frSystem)), expected);
        // ToolIndexes ties each child to its fixed number, as positions move when a folder is
        // missing. Without entry 1 the settings folder is child 7 but still has index 8, the
        // number that ToolsVisible() goes by.
        QCOMPARE(settings->RootFolder(frSystem)->ToolIndexes,
                 std::vector<int>({0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
        settings->UnlockRoots();

        // From here on all thirteen folders exist, and they are read through the general folder
        // classes by the name "Favorites" instead of from a settings object.
        QVERIFY(QDir().mkpath(paths.at(1)));
        const std::unique_ptr<TZelvoFile> rootItem(
            GlobalFolders().CreateFileFromZelvoPath(QStringLiteral("Favorites"), nullptr, true));
        QVERIFY(rootItem);
        TZelvoFolderPtr folder(GlobalFolders().CreateFolder(rootItem.get(), false, false));
        QVERIFY(folder);
        QVERIFY(folder->OpenFolder({}));
        std::vector<const TZelvoFile *> items;
        for (int i = 0; i < folder->Count(); ++i)
            items.push_back(folder->GetFiles(i));
        for (TZelvoFileSortType sort : {stNone, stNameAsc, stNameDesc, stTimeDesc, stSizeAsc}) {
            QStringList sorted;
            // SortOrder() gives positions in items, not the items themselves. Ascending and
            // descending must both lead to the same fixed list.
            for (quint32 index : folder->SortOrder(items, sort))
                sorted << items[index]->GetFileSystemPath();
            QCOMPARE(sorted, paths);
        }
    }

    // "Links" is made once with its note; a link to a folder is listed as its target under the
    // link's name (a desktop link file too, ".desktop" cut); files and dangling links are not.
    void zelvoLinks()
    {
        QDir(links()).removeRecursively();
        std::unique_ptr<TZelvoFavoritesSettings> settings = loaded();
        QFile note(links() + QStringLiteral("/Copy folder shortcuts here.txt"));
        QVERIFY(note.open(QIODevice::ReadOnly));
        QCOMPARE(note.readAll(),
                 QByteArray("Create or copy folder links in this folder to be used in Zelvo "
                            "Favorites\n"));
        note.close();
        QVERIFY(settings->TryLockRoots());
        // The note is a plain file, so the new "Links" folder still counts as empty.
        QVERIFY(childNames(settings->RootFolder(frZelvoLinks)).isEmpty());
        settings->UnlockRoots();

        const QString target = fDesktop.path(QStringLiteral("targets/projects"));
        const QString other = fDesktop.path(QStringLiteral("targets/music"));
        QVERIFY(QDir().mkpath(target) && QDir().mkpath(other));
        // QFile::link() takes the target first and the name of the link second. "Dangling" below
        // points to a folder that is not made, and must be missing from the list.
        QVERIFY(QFile::link(target, links() + QStringLiteral("/My projects")));
        QVERIFY(QFile::link(fDesktop.path(QStringLiteral("targets/gone")),
                            links() + QStringLiteral("/Dangling")));
        // With the note gone, the next load would betray itself by writing it again if it treated
        // an existing "Links" as new.
        QVERIFY(QFile::remove(links() + QStringLiteral("/Copy folder shortcuts here.txt")));
        fDesktop.file(QStringLiteral("settings/Links/readme.txt"), "text");
        fDesktop.file(QStringLiteral("settings/Links/Tunes.desktop"),
                      "[Desktop Entry]\nType=Link\nName=Tunes\nURL=file://"
                          + QFile::encodeName(other) + "\n");
        settings = loaded();
        // An existing "Links" is left as it is.
        QVERIFY(!QFile::exists(links() + QStringLiteral("/Copy folder shortcuts here.txt")));
        QVERIFY(settings->TryLockRoots());
        const TZelvoFavoritesRootFolder *root = settings->RootFolder(frZelvoLinks);
        QCOMPARE(root->Item->GetFileSystemPath(), links());
        QCOMPARE(childNames(root), QStringList({"My projects", "Tunes"}));
        QCOMPARE(childPaths(root), QStringList({target, other}));
        settings->UnlockRoots();
    }

    // A bookmark on a volume that never answers costs the probe's bound, not the load.
    void deadVolumeBookmark()
    {
        SilentVolume volume;
        const QString mountPoint = fDesktop.path(QStringLiteral("silent"));
        QVERIFY(QDir().mkpath(mountPoint));
        QString why;
        if (!volume.mount(mountPoint, why))
            QSKIP(qPrintable(why));
        bool refreshed = false;
        // QTRY_VERIFY evaluates its expression again after it has held, so the first true
        // Refresh() is kept in the variable and not asked for a second time. The drive list has to
        // know the mount before the favourites are loaded.
        QTRY_VERIFY(refreshed || (refreshed = DriveList().Refresh()));
        const QString alive = fDesktop.path(QStringLiteral("marks/alive"));
        QVERIFY(QDir().mkpath(alive));
        writeBookmarks("file://" + QFile::encodeName(mountPoint) + "/docs Dead\nfile://"
                       + QFile::encodeName(alive) + " Alive\n");
        // The volume is let go only when the load waits far beyond the bound.
        std::atomic<bool> done{false};
        std::atomic<bool> letGo{false};
        // Waits up to 300 times 100 ms, about 30 seconds. Letting the volume go then frees a load
        // that is stuck on it, so the test ends with a failure instead of hanging. The short steps
        // let join() return soon after done is set.
        std::thread watchdog([&] {
            for (int i = 0; i < 300 && !done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (!done) {
                letGo = true;
                volume.Release();
            }
        });
        std::unique_ptr<TZelvoFavoritesSettings> settings = loaded();
        // Set before join(); otherwise the watchdog would run its full time and let the volume go
        // after a good load.
        done = true;
        watchdog.join();
        QVERIFY2(!letGo, "the load waited for the silent volume");
        QVERIFY(settings->TryLockRoots());
        // "Dead" is the first line of the file, so finding "Alive" also shows that the load went
        // on after giving up on the silent volume.
        QCOMPARE(childNames(settings->RootFolder(frBookmarks)), QStringList({"Alive"}));
        settings->UnlockRoots();
    }

    // While the loader holds the roots, one disabled "Reading favorites..." with the running
    // indicator; when it ends, the five roots with the stored expanded states.
    void frameWhileLoading()
    {
        writeBookmarks("file://" + QFile::encodeName(fHome) + " Home\n");
        TLoadGate gate;
        auto settings = std::make_unique<TZelvoFavoritesSettings>(false);
        // The gate has to be in place before StartLoading(). The plain pointer is kept because the
        // object moves into the global on the way; it stays valid until cleanup().
        settings->SetLoadGate([&gate] { gate.pass(); });
        TZelvoFavoritesSettings *raw = settings.get();
        ReplaceGlobalFavoritesSettings(std::move(settings));
        raw->StartLoading();
        QTRY_VERIFY(gate.hasEntered());

        TZelvoFavoritesFrame frame;
        TTreeFilerNode state;
        // The state is read while the roots are still missing, so the frame has to remember it
        // until the nodes exist. Index 3 is the system root, found collapsed below; the bookmarks
        // root has no value and comes up expanded.
        state.WriteBool(QStringLiteral("RootExpanded"), false, {}, 3);
        frame.ReadExpandedState(state);
        frame.show();
        QCOMPARE(frame.Tree()->topLevelItemCount(), 1);
        QTreeWidgetItem *waiting = frame.Tree()->topLevelItem(0);
        QCOMPARE(waiting->text(0), QStringLiteral("Reading favorites..."));
        QVERIFY(waiting->isDisabled());
        QVERIFY(frame.Indicator()->Active() && frame.Indicator()->isVisible());

        // Everything above ran with the loader held, so the waiting state could not change under
        // the checks. The filled tree arrives through the event loop, hence the polling after
        // this.
        gate.release();
        QTRY_COMPARE(frame.Tree()->topLevelItemCount(), FavoritesRootCount);
        QVERIFY(!frame.Indicator()->Active());
        // A root without children would make the check for the collapsed state meaningless.
        QVERIFY(frame.RootNode(frSystem)->childCount() > 0);
        QVERIFY(!frame.RootNode(frSystem)->isExpanded());
        QVERIFY(frame.RootNode(frBookmarks)->isExpanded());
        QCOMPARE(frame.RootNode(frSystem)->text(0), QStringLiteral("System Favorites"));
        QCOMPARE(frame.RootNode(frZelvoLinks)->text(0), QStringLiteral("Zelvo Favorites"));
        // Without the libraries' maker its root stays hidden.
        QVERIFY(frame.RootNode(frLibraries)->isHidden());
    }

    // The configuration tree: only "System Favorites" expands, with the thirteen check boxes in
    // order; unchecking hides at once in an open tool frame; the settings folder shows under
    // its own caption, and its box hides it.
    void configurationTree()
    {
        // With every folder present, a child's position equals its Index, which the loop over the
        // check boxes relies on.
        const QStringList paths = FavouritesSystemFolderPaths();
        for (const QString &path : paths)
            QVERIFY(QDir().mkpath(path));
        useLoadedGlobal();
        TZelvoFavoritesFrame tool;
        tool.show();
        TZelvoFavoritesFrame config;
        config.SetIsConfigTree(true);
        config.show();
        QSignalSpy checked(&config, &TZelvoFavoritesFrame::CheckedChanged);

        for (int i = 0; i < FavoritesRootCount; ++i) {
            // A root for which nothing was found has no ZelvoFile and is passed over; of the
            // others, the system root alone has children here.
            if (TZelvoFavoritesNode *root = config.RootNode(i); root->ZelvoFile)
                QCOMPARE(root->childCount() > 0, i == frSystem);
        }
        TZelvoFavoritesNode *system = config.RootNode(frSystem);
        QCOMPARE(system->childCount(), FavoritesToolCount);
        for (int i = 0; i < FavoritesToolCount; ++i) {
            auto *child = static_cast<TZelvoFavoritesNode *>(system->child(i));
            QCOMPARE(child->Index, i);
            QCOMPARE(child->checkState(0), Qt::Checked);
        }
        QCOMPARE(system->child(8)->text(0), QStringLiteral("Zelvo data folder"));

        // There is no step to apply the change: the box writes to the global settings, and the
        // tool frame, a separate tree, follows from there.
        system->child(8)->setCheckState(0, Qt::Unchecked);
        QCOMPARE(checked.count(), 1);
        QVERIFY(!GlobalFavoritesSettings().ToolsVisible(8));
        QVERIFY(tool.RootNode(frSystem)->child(8)->isHidden());
        QVERIFY(!tool.RootNode(frSystem)->child(7)->isHidden());

        // The count goes from 1 to 2, so unchecking the root is reported once and not again for
        // each of its thirteen children.
        system->setCheckState(0, Qt::Unchecked);
        QCOMPARE(checked.count(), 2);
        QVERIFY(tool.RootNode(frSystem)->isHidden());
        QVERIFY(!tool.RootNode(frZelvoLinks)->isHidden());
    }

    // The popup's size rule, and a real popup: at least 180 wide, its own tree focused.
    void popupSize_data()
    {
        QTest::addColumn<int>("widest");
        QTest::addColumn<int>("nodes");
        QTest::addColumn<int>("top");
        QTest::addColumn<QSize>("size");
        // The width is the widest entry plus 30, but at least 180: 120 gives 150 and is raised to
        // 180, while 200 gives 230. The height is that of the nodes, limited to what is left under
        // the top edge less 50: 1000 - 100 - 50 = 850.
        QTest::newRow("narrow") << 120 << 200 << 100 << QSize(180, 200);
        QTest::newRow("wide") << 200 << 200 << 100 << QSize(230, 200);
        QTest::newRow("taller than the screen") << 200 << 5000 << 100 << QSize(230, 850);
    }
    void popupSize()
    {
        QFETCH(int, widest);
        QFETCH(int, nodes);
        QFETCH(int, top);
        QFETCH(QSize, size);
        QCOMPARE(TZelvoFavoritesPopup::ComputeSize(widest, nodes, top, 1000), size);
    }

    void popupChoosesAnItem()
    {
        useLoadedGlobal();
        QWidget owner;
        owner.setFocusPolicy(Qt::StrongFocus);
        owner.resize(300, 40);
        owner.show();
        TZelvoFavoritesPopup popup(&owner);
        QString chosen;
        // The path is copied out during the call, so the test does not hold on to the item after
        // the popup has closed.
        popup.SetOnItemSelected([&](TZelvoFile *item) { chosen = item->GetFileSystemPath(); });
        popup.UpdateWindowSize();
        QVERIFY(popup.GetExtents().x() >= 180);
        popup.RollDown(&owner, &owner, QPoint(0, 0));
        QVERIFY(popup.isVisible());
        QTreeWidget *tree = popup.Frame()->Tree();
        // This local hides the method links(), which is why the comparison below has to write
        // this->links().
        TZelvoFavoritesNode *links = popup.Frame()->RootNode(frZelvoLinks);
        tree->setCurrentItem(links);
        QTest::keyClick(tree, Qt::Key_Return);
        QVERIFY(!popup.isVisible());
        QCOMPARE(chosen, this->links());

        // The same popup is rolled down a second time, so closing it by a choice must leave it
        // usable.
        popup.RollDown(&owner, &owner, QPoint(0, 0));
        QTest::keyClick(popup.Frame()->Tree(), Qt::Key_Escape);
        QVERIFY(!popup.isVisible());
    }

    // In a panel: the "Zelvo Favorites" root opens "Links"; the width and expanded states go
    // into the tool's state and come back.
    void toolOpensInThePanel()
    {
        useLoadedGlobal();
        TZelvoPanel panel;
        panel.resize(700, 500);
        panel.Initialize(true, false);
        panel.show();
        panel.ListView()->SetActivated(true);
        auto *tool = panel.Tools().OpenToolFrame<TZelvoFavoritesTool>(false);
        QVERIFY(tool && tool->Frame());
        QCOMPARE(tool->GetPlacement(), tfLeft);
        TZelvoFavoritesFrame *frame = tool->Frame();
        // Making the node current is enough to open its folder in the tool, whereas the popup
        // waits for Return. The panel gets there through the event loop, so the result is polled.
        frame->Tree()->setCurrentItem(frame->RootNode(frZelvoLinks));
        QTRY_VERIFY(panel.FolderItem() && panel.FolderItem()->GetFileSystemPath() == links());

        frame->resize(234, frame->height());
        frame->RootNode(frComputer)->setExpanded(false);
        TTreeFilerNode state;
        QVERIFY(tool->WriteToFiler(state));
        QCOMPARE(state.ReadInteger(QStringLiteral("Width"), 0), 234);
        // A missing value reads as true. With children the collapsed root must have stored false,
        // and the right side is false too; a root without children has nothing to collapse, and
        // true is expected.
        QCOMPARE(state.ReadBool(QStringLiteral("RootExpanded"), true, frComputer),
                 frame->RootNode(frComputer)->childCount() == 0);
        // This frame is never shown: the expanded states can be read and asked for without a
        // visible tree.
        TZelvoFavoritesFrame again;
        again.ReadExpandedState(state);
        QCOMPARE(again.RootExpanded(frComputer), frame->RootExpanded(frComputer));
        tool->CloseFrame(false);
    }
};

// Written out in place of QTEST_MAIN, which would leave no room for a call before the application
// object is made, and that object may start threads.
int main(int argc, char **argv)
{
    // A mount namespace of its own is possible only while the process has one thread.
    ScratchVolume::PrepareNamespace();
    QApplication app(argc, argv);
    tst_Favorites test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_favorites.moc"
