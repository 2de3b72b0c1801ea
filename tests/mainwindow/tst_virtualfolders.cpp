// The virtual root and the libraries as folders: what the root lists and in which order, the
// unified paths, new libraries and their names, renaming and deleting, a library listed as its
// entries or as the contents of its folders, the copy into a library and the delete out of it,
// and several threads on one library at once.
#include "filesystem/diskfilesmodule.h"
#include "filesystem/filemodelmodule.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofilecollection.h"
#include "filesystem/tzelvofolder.h"
#include "filesystem/tzelvofolders.h"
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "foundation/tzelvodrives.h"
#include "mainwindow/virtual/tzelvovirtualfolder.h"
#include "mainwindow/virtual/tzelvovirtuallibraries.h"
#include "mainwindow/virtual/tzelvovirtualoperations.h"
#include "operations/tzelvooperation.h"
#include "operations/tzelvooperationhandler.h"
#include "operations/zelvoitemoperations.h"
#include "tests/common/otheruser.h"
#include "tests/common/scratchvolume.h"
#include "tests/common/temptree.h"
#include "tests/platform/silentvolume.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>
#include <unistd.h>

namespace {

// Keeps the order of the collection, so comparing the result with a list checks the order too.
QStringList namesOf(const TZelvoFileCollection &files)
{
    QStringList names;
    for (int i = 0; i < files.Count(); ++i)
        names << files.GetFiles(i)->GetName();
    return names;
}

// A file that cannot be opened gives an empty array, the same answer as for an empty file.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A folder listed at once; null when no class takes the item.
TZelvoFolderPtr listed(std::unique_ptr<TZelvoFile> item)
{
    // The item is still owned here while the folder is being made: on null the unique_ptr deletes
    // it, on success release() leaves it to the folder. Releasing earlier would leak it on the
    // null path.
    TZelvoFolderPtr folder(GlobalFolders().CreateFolder(item.get(), true, false));
    if (!folder)
        return folder;
    item.release();
    folder->OpenFolder({});
    return folder;
}

// Runs one operation to its end on the calling thread and gives its result. Both folders are
// handed over: callers pass raw or released pointers and nothing here or in the tests frees them,
// so each call needs folders of its own.
TZelvoOperationResult run(const TZelvoOperationClass &operationClass,
                          TZelvoOperationType type,
                          TZelvoFolder *source,
                          TZelvoFolder *destination)
{
    std::unique_ptr<TZelvoOperation> operation(operationClass.Create(nullptr));
    operation->SetOperationType(type);
    operation->SetSourceFolder(source);
    // A delete has no destination; its callers pass null and the setter is then not called.
    if (destination)
        operation->SetDestinationFolder(destination);
    return operation->Execute();
}

} // namespace

// Every test starts from an empty settings folder and a freed global library list (see init), but
// the files under data are made once for the whole run. A test that removed or renamed one of them
// would break those after it.
class tst_VirtualFolders : public QObject
{
    Q_OBJECT

    TempTree fTree;
    // The folder ZELVO_SETTINGS_DIR points to; the library files (*.xvf) of the tests lie directly
    // in it.
    QString fSettings;
    // Filled by the message callback set in initTestCase and emptied before each test, so a test
    // finds only its own messages here.
    QStringList fMessages;

    static QString lib(const QString &name) { return TZelvoVirtualLibraries::PathOf(name); }
    // A disk folder holding the named items of dir.
    TZelvoFolder *source(const QString &dir, const QStringList &names)
    {
        // OpenFolder is not called, so the folder holds just what is added here: source("data",
        // {"a.txt"}) has one item although data holds more. The caller owns the result and either
        // gives it to run() or wraps it in a TZelvoFolderPtr.
        TZelvoFolder *folder = DiskFolderFromPath(fTree.path(dir));
        for (const QString &name : names)
            folder->AddFile(DiskFileFromPath(fTree.path(dir + u'/' + name)).release(), false);
        return folder;
    }
    // The folder comes back unopened, so a test can look at its states first or give it to an
    // operation as the destination. When no folder is made, the item is deleted here and the
    // answer is null. Otherwise the caller owns the folder.
    TZelvoFolder *libraryFolder(const QString &name)
    {
        std::unique_ptr<TZelvoVirtualFolderItem> item = VirtualFolderItemFromPath(lib(name));
        TZelvoFolder *folder = GlobalFolders().CreateFolder(item.get(), true, false);
        if (folder)
            item.release();
        return folder;
    }
    // A new object for each call, separate from the global list, so what it shows comes from the
    // file and not from entries some other object still holds in memory.
    std::unique_ptr<TZelvoVirtualLibrary> read(const QString &name)
    {
        auto library = std::make_unique<TZelvoVirtualLibrary>(lib(name));
        library->Refresh();
        return library;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(fTree.isValid());
        fSettings = fTree.folder(QStringLiteral("settings"));
        // Another user reaches the settings folder (and is refused writing there).
        QFile::setPermissions(fTree.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                  | QFile::ReadOther | QFile::ExeOther);
        // Set before the paths are reset and before any module starts, so that nothing below can
        // settle on another settings folder first.
        qputenv("ZELVO_SETTINGS_DIR", fSettings.toUtf8());
        ResetProgramPaths();
        LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false);
        // The file model comes first, then the disk files, then the virtual folders built on both;
        // cleanupTestCase takes them down the other way round.
        InitializeFileModel();
        InitializeDiskFiles();
        RegisterItemOperations();
        RegisterVirtualOperations();
        RegisterVirtualFolderClasses();
        // Callbacks stand in for the dialogs, so no test waits for a user: the first and the third
        // answer false, the second collects the text for newLibraryNames.
        SetVirtualFolderDialogs({[](const QString &, const QString &, QString &) { return false; },
                                 [this](const QString &text) { fMessages << text; },
                                 [](const QString &) {
                                     return false;
                                 }});
        // The expected lists in the tests below are written out from these names: three files
        // directly in data and two more in data/docs.
        fTree.file(QStringLiteral("data/a.txt"), "a");
        fTree.file(QStringLiteral("data/b.txt"), "b");
        fTree.file(QStringLiteral("data/c.txt"), "c");
        fTree.file(QStringLiteral("data/docs/d1.txt"), "d1");
        fTree.file(QStringLiteral("data/docs/d2.txt"), "d2");
    }
    void cleanupTestCase()
    {
        // The message callback holds this test object, so the callbacks are dropped before the
        // rest is taken down.
        SetVirtualFolderDialogs({});
        UnregisterVirtualFolderClasses();
        FreeGlobalOperationHandler();
        FreeGlobalVirtualLibraries();
        FinalizeDiskFiles();
        FinalizeFileModel();
    }
    void init()
    {
        // Removing the folder needs write permission on it, so a test that takes that away has to
        // give it back before it ends.
        QDir(fSettings).removeRecursively();
        QDir().mkpath(fSettings);
        // Freed after the files are gone, so the next use of the global list does not start with
        // libraries of the previous test.
        FreeGlobalVirtualLibraries();
        fMessages.clear();
    }

    // The root lists its libraries and the new-library item, which sorts first either way; a
    // root without AddVirtual lists nothing.
    void rootListing()
    {
        {
            TZelvoFolderPtr root = listed(CreateVirtualRootItem(true, true));
            QVERIFY(root);
            QCOMPARE(root->ClassName(), QStringLiteral("TZelvoVirtualRootFolder"));
            QCOMPARE(namesOf(*root), QStringList({GetLangText(41011)}));
        }
        QVERIFY(TZelvoVFNew::CreateLibrary(QStringLiteral("Alpha")));
        QVERIFY(TZelvoVFNew::CreateLibrary(QStringLiteral("Zulu")));
        // Three items: the two libraries and the new-library item.
        TZelvoFolderPtr root = listed(CreateVirtualRootItem(true, true));
        QCOMPARE(root->Count(), 3);
        for (const TZelvoFileSortType order : {stNameAsc, stNameDesc}) {
            // The same folder is sorted twice. Only the part after the first name turns round:
            // Alpha, Zulu going up and Zulu, Alpha going down.
            root->SortItems(order);
            const QStringList names = namesOf(*root);
            QCOMPARE(names.first(), GetLangText(41011));
            QCOMPARE(names.mid(1),
                     order == stNameAsc ? QStringList({"Alpha", "Zulu"})
                                        : QStringList({"Zulu", "Alpha"}));
        }
        // Both libraries still exist at this point, so a count of 0 shows that they are left out
        // along with the new-library item.
        TZelvoFolderPtr none = listed(CreateVirtualRootItem(false, false));
        QCOMPARE(none->Count(), 0);
    }

    // Unified paths lead back to their items; anything else leads nowhere.
    void paths_data()
    {
        // An empty className stands for a path that must give no item; paths() turns a null item
        // into an empty string to compare the two.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("className");
        QTest::newRow("root") << "Virtual:/"
                              << "TZelvoVirtualRootFolderItem";
        QTest::newRow("root bare") << "Virtual:"
                                   << "TZelvoVirtualRootFolderItem";
        QTest::newRow("library") << "Virtual:/Work"
                                 << "TZelvoVirtualFolderItem";
        // Only "Work" is created, and library names are told apart by letter case, so "work" is a
        // missing library.
        QTest::newRow("other case") << "Virtual:/work" << QString();
        // A library is the deepest level a unified path reaches; a name below it gives no item,
        // although the library itself exists.
        QTest::newRow("below") << "Virtual:/Work/x" << QString();
        QTest::newRow("up") << "Virtual:/../x" << QString();
        QTest::newRow("missing") << "Virtual:/Nope" << QString();
    }
    void paths()
    {
        QFETCH(QString, path);
        QFETCH(QString, className);
        QVERIFY(TZelvoVFNew::CreateLibrary(QStringLiteral("Work")));
        const std::unique_ptr<TZelvoFile> item(
            TZelvoVirtualFolderItem::CreateFromZelvoPath(path, perExists));
        QCOMPARE(item ? item->ClassName() : QString(), className);
        // The registry finds the same through the registered classes.
        const std::unique_ptr<TZelvoFile> found(
            GlobalFolders().CreateFileFromZelvoPath(path, nullptr, true));
        QCOMPARE(found ? found->ClassName() : QString(), className);
        if (item) {
            // Read back from its own path (a tab or history entry on it survives).
            const std::unique_ptr<TZelvoFile> again(
                TZelvoVirtualFolderItem::CreateFromZelvoPath(item->ZelvoPath(), perExists));
            QVERIFY(again);
            QCOMPARE(again->ZelvoPath(), item->ZelvoPath());
        }
    }

    // New libraries: empty and invalid names are told and refused, a name taken keeps its file.
    void newLibraryNames_data()
    {
        // The text column is the number of the message that must be shown; GetLangText turns it
        // into words in the loaded language.
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("text");
        QTest::newRow("empty") << QString() << 41010;
        QTest::newRow("dotdot") << QStringLiteral("..") << 41341;
        QTest::newRow("slash") << QStringLiteral("a/b") << 41341;
        QTest::newRow("taken") << QStringLiteral("Taken") << 42741;
    }
    void newLibraryNames()
    {
        QFETCH(QString, name);
        QFETCH(int, text);
        // Written for every row, not just for "taken": there it is the file the new name runs
        // into, in the other rows it shows that a refusal touches no other library.
        const QByteArray kept = "<?xml version=\"1.0\"?>\r\n<Root>\r\n</Root>\r\n";
        fTree.file(QStringLiteral("settings/Taken.xvf"), kept);
        const QStringList before
            = QDir(fSettings).entryList({QStringLiteral("*.xvf")}, QDir::Files);
        QVERIFY(!TZelvoVFNew::CreateLibrary(name));
        QCOMPARE(fMessages.size(), 1);
        // Only the first 12 characters are compared, so the message may go on differently from the
        // stored text.
        QVERIFY(fMessages[0].startsWith(GetLangText(text).left(12)));
        QCOMPARE(QDir(fSettings).entryList({QStringLiteral("*.xvf")}, QDir::Files), before);
        QCOMPARE(readAll(lib(QStringLiteral("Taken"))), kept);
    }

    // Libraries cannot be renamed or dated; deleting one in the root deletes its file.
    void renameAndDelete()
    {
        QVERIFY(TZelvoVFNew::CreateLibrary(QStringLiteral("Old")));
        // The item outlives its file. That lets the second delete at the end use the same item,
        // find nothing on the disk and answer false.
        std::unique_ptr<TZelvoVirtualFolderItem> item = VirtualFolderItemFromPath(lib("Old"));
        QVERIFY(!item->CanSetName());
        QVERIFY(!item->SetName(QStringLiteral("New")));
        QVERIFY(!item->SetDate(QDateTime::currentDateTime()));
        // The refused rename must leave the file under its old name.
        QVERIFY(QFile::exists(lib("Old")));
        TZelvoFolderPtr root = listed(CreateVirtualRootItem(true, true));
        QVERIFY(root->OperationCapabilities(item.get()).contains(ocCanDeleteItem));
        QVERIFY(root->OperationDeleteItem(item.get()));
        QVERIFY(!QFile::exists(lib("Old")));
        QVERIFY(!root->OperationDeleteItem(item.get())); // already gone
    }

    // Not as a library: the entries themselves, a folder as a folder. As a library: the folder's
    // contents, then the file.
    void libraryListing()
    {
        // Filled directly and not by the copy operation, so that a failure here points at the
        // listing. AddFile receives released pointers and thus takes over the items.
        TZelvoVirtualLibrary library(lib(QStringLiteral("Mixed")));
        library.Files().AddFile(DiskFileFromPath(fTree.path("data/docs")).release(), QString());
        library.Files().AddFile(DiskFileFromPath(fTree.path("data/a.txt")).release(), QString());
        QVERIFY(library.Write());
        {
            TZelvoFolderPtr folder(libraryFolder(QStringLiteral("Mixed")));
            QCOMPARE(folder->ClassName(), QStringLiteral("TZelvoVirtualFolder"));
            // Asked before OpenFolder, as the state has to be known before the listing starts.
            QVERIFY(folder->FolderStates().contains(fsThreadedEnumeration));
            folder->OpenFolder({});
            // The entries come in the order they were added, the folder first, with no sorting
            // between.
            QCOMPARE(namesOf(*folder), QStringList({"docs", "a.txt"}));
            QVERIFY(folder->GetFiles(0)->IsFolder());
        }
        // The setter saves the flag itself: no Write follows, yet the folder made next from the
        // path shows the new mode.
        QVERIFY(library.SetDisplayAsLibrary(true));
        TZelvoFolderPtr folder(libraryFolder(QStringLiteral("Mixed")));
        folder->OpenFolder({});
        QStringList names = namesOf(*folder);
        // Taking off the last name checks that the single file follows the folder's contents. The
        // rest is sorted first because a disk folder promises no order for d1.txt and d2.txt.
        QCOMPARE(names.takeLast(), QStringLiteral("a.txt"));
        names.sort();
        QCOMPARE(names, QStringList({"d1.txt", "d2.txt"}));
        int sortIndex = 0;
        // The group of a listed file is the folder it came from. The first item may be d1.txt or
        // d2.txt, and both come from data/docs.
        QCOMPARE(folder->GetDisplayGroupInfo(folder->GetFiles(0), sortIndex),
                 fTree.path("data/docs"));
    }

    // A folder entry on a volume whose server never answers lists empty within the probe's
    // bound; the entries beside it list as usual.
    void libraryListingWithDeadVolume()
    {
        // The folder, its docs and the library are all made before the mount, while the mount
        // point is still a plain folder that answers at once.
        const QString mountPoint = fTree.folder(QStringLiteral("silent"));
        QVERIFY(QDir().mkpath(mountPoint + QStringLiteral("/docs")));
        TZelvoVirtualLibrary library(lib(QStringLiteral("Far")));
        library.Files().AddFile(DiskFileFromPath(mountPoint + QStringLiteral("/docs")).release(),
                                QString());
        library.Files().AddFile(DiskFileFromPath(fTree.path("data/docs")).release(), QString());
        QVERIFY(library.SetDisplayAsLibrary(true));
        QVERIFY(library.Write());

        SilentVolume volume;
        QString why;
        if (!volume.mount(mountPoint, why))
            QSKIP(qPrintable(why));
        bool refreshed = false;
        // QTRY_VERIFY evaluates its condition again after it has come true, so the flag keeps the
        // first true answer and Refresh is not asked once more.
        QTRY_VERIFY(refreshed || (refreshed = DriveList().Refresh()));
        // The volume is let go only when the listing waits far beyond the bound.
        std::atomic<bool> done{false};
        // Set by the watchdog alone and read after the join: true means the listing had to be
        // freed from outside, which fails the test.
        std::atomic<bool> letGo{false};
        std::thread watchdog([&] {
            // At most 300 waits of 100 ms, about 30 seconds. Once the listing is done the loop
            // ends within one wait, so a good run is not held up.
            for (int i = 0; i < 300 && !done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (!done) {
                letGo = true;
                // Letting the volume go frees a listing that is stuck on it, so the test fails
                // with a message instead of hanging.
                volume.Release();
            }
        });
        QStringList names;
        {
            // The block frees the folder before done is set, so a wait while it is taken down
            // falls under the watchdog as well.
            TZelvoFolderPtr folder(libraryFolder(QStringLiteral("Far")));
            folder->OpenFolder({});
            names = namesOf(*folder);
        }
        done = true;
        // Joined before any check: a failing check returns from the test, and destroying a thread
        // that is still joinable ends the whole program. The join also keeps the watchdog from
        // using the volume after its lifetime.
        watchdog.join();
        QVERIFY2(!letGo, "the listing waited for the silent volume");
        names.sort();
        QCOMPARE(names, QStringList({"d1.txt", "d2.txt"}));
    }

    // The same three files twice: three entries, the second copy an error; a folder is one
    // entry; the icon path stays.
    void copyIntoLibrary()
    {
        TZelvoVirtualLibrary library(lib(QStringLiteral("Box")));
        QVERIFY(library.SetIconPath(QStringLiteral("/icons/box.ico")));
        QVERIFY(library.Write());
        GlobalVirtualLibraries(); // lists the new file
        {
            // The library file was written by a separate object, so the global list has to read
            // the settings folder again, which is done under its lock.
            TVirtualLibrariesLock lock(GlobalVirtualLibraries());
            GlobalVirtualLibraries().Refresh();
        }
        const QStringList three = {"a.txt", "b.txt", "c.txt"};
        const auto &copy = ZelvoOperationClass<TZelvoVirtualCopyOperation>();
        // The source and destination are made anew for each run, since run() hands them over to
        // the operation.
        QCOMPARE(run(copy, otCopy, source("data", three), libraryFolder("Box")), orSuccess);
        QCOMPARE(read("Box")->Files().Count(), 3);
        // Taken after the first copy; the refused second one must leave the file the same byte for
        // byte, not just with the same count.
        const QByteArray once = readAll(lib("Box"));
        QCOMPARE(run(copy, otCopy, source("data", three), libraryFolder("Box")), orError);
        QCOMPARE(readAll(lib("Box")), once);
        QCOMPARE(run(copy, otCopy, source("data", {"docs"}), libraryFolder("Box")), orSuccess);
        const std::unique_ptr<TZelvoVirtualLibrary> after = read("Box");
        QCOMPARE(namesOf(after->Files()), QStringList({"a.txt", "b.txt", "c.txt", "docs"}));
        // Set before the first copy, so it has come through every copy above.
        QCOMPARE(after->IconPath(), QStringLiteral("/icons/box.ico"));
    }

    // Shown as a library, deleting a listed file takes out the entry of its folder; the file
    // stays on the disk. Otherwise the entry itself goes.
    void deleteFromLibrary()
    {
        TZelvoVirtualLibrary library(lib(QStringLiteral("Del")));
        library.Files().AddFile(DiskFileFromPath(fTree.path("data/docs")).release(), QString());
        library.Files().AddFile(DiskFileFromPath(fTree.path("data/a.txt")).release(), QString());
        QVERIFY(library.SetDisplayAsLibrary(true));
        QVERIFY(library.Write());
        {
            TVirtualLibrariesLock lock(GlobalVirtualLibraries());
            GlobalVirtualLibraries().Refresh();
        }
        const auto &remove = ZelvoOperationClass<TZelvoVirtualDeleteOperation>();
        TZelvoFolder *shown = libraryFolder("Del");
        shown->OpenFolder({});
        // The clone is made without the listed files: after one match is added, its count is 1. It
        // stands for a user's selection of d1.txt alone.
        TZelvoFolderPtr selection = shown->Clone(true);
        for (int i = 0; i < shown->Count(); ++i)
            if (shown->GetFiles(i)->GetName() == u"d1.txt")
                selection->AddFile(shown->GetFiles(i)->Clone().release(), false);
        // The selection holds a clone of the file and not the listed object itself, so the shown
        // folder can go before the operation runs.
        shown->Release();
        QCOMPARE(selection->Count(), 1);
        QCOMPARE(run(remove, otDelete, selection.release(), nullptr), orSuccess);
        // d1.txt is no entry of its own. The entry behind it is docs, so that one goes and d2.txt
        // leaves the listing with it.
        QCOMPARE(namesOf(read("Del")->Files()), QStringList({"a.txt"}));
        QVERIFY(QFile::exists(fTree.path("data/docs/d1.txt")));

        QVERIFY(read("Del")->SetDisplayAsLibrary(false));
        // The same a.txt, but chosen in its disk folder: the source is no library, so there is no
        // entry to take out and the answer is an error.
        QCOMPARE(run(remove, otDelete, source("data", {"a.txt"}), nullptr), orError);
        TZelvoFolder *inLibrary = libraryFolder("Del");
        inLibrary->OpenFolder({});
        // The opened folder itself is the selection. Only a.txt is left in the library, so this
        // empties it.
        QCOMPARE(run(remove, otDelete, inLibrary, nullptr), orSuccess);
        QCOMPARE(read("Del")->Files().Count(), 0);
        QVERIFY(QFile::exists(fTree.path("data/a.txt")));
    }

    // Who takes what: disk sources only, deletes only inside a library.
    void canHandle()
    {
        QVERIFY(TZelvoVFNew::CreateLibrary(QStringLiteral("Lib")));
        const auto &copy = ZelvoOperationClass<TZelvoVirtualCopyOperation>();
        const auto &remove = ZelvoOperationClass<TZelvoVirtualDeleteOperation>();
        TZelvoFolderPtr disk(source("data", {"a.txt"}));
        TZelvoFolderPtr library(libraryFolder("Lib"));
        TZelvoFolderPtr root(
            GlobalFolders().CreateFolder(CreateVirtualRootItem(true, true).release(), true, false));
        QCOMPARE(copy.CanHandle(otCopy, false, disk.get(), library.get(), {}), chrFastest);
        // The same two folders as for the copy: the type of the operation alone makes the
        // difference.
        QCOMPARE(copy.CanHandle(otMove, false, disk.get(), library.get(), {}), chrNo);
        // A source off the disk (an archive, an FTP site, another library) is not taken.
        QCOMPARE(copy.CanHandle(otCopy, false, root.get(), library.get(), {}), chrNo);
        QCOMPARE(copy.CanHandle(otCopy, false, library.get(), library.get(), {}), chrNo);
        QCOMPARE(remove.CanHandle(otDelete, false, library.get(), nullptr, {}), chrFastest);
        // Deleting a whole library is not this operation's work; the root does it through
        // OperationDeleteItem, as renameAndDelete shows.
        QCOMPARE(remove.CanHandle(otDelete, false, root.get(), nullptr, {}), chrNo);
        QVERIFY(copy.GetOperationExOptions().contains(ooExecuteDirect));
        QVERIFY(remove.GetOperationExOptions().contains(ooNoProgress));
    }

    // A drop or paste on the root puts nothing into the settings folder.
    void dropOnRoot()
    {
        // All entries are compared, not just *.xvf, because a wrongly accepted drop would leave
        // a.txt or docs here.
        const QStringList before
            = QDir(fSettings).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        std::unique_ptr<TZelvoVirtualRootFolderItem> root = CreateVirtualRootItem(true, false);
        TZelvoFolderPtr files(source("data", {"a.txt", "docs"}));
        QVERIFY(!root->DropFiles(files.get(), cdeCopy, nullptr));
        QVERIFY(!root->Paste(files.get(), false, nullptr));
        // Starts at 1, so the 0 checked below must have been written by DragOver.
        int effect = 1;
        QCOMPARE(root->DragOver(0, QPoint(), effect), 0);
        QCOMPARE(effect, 0);
        QCOMPARE(QDir(fSettings).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    }

    // A settings folder that cannot be written (another user's): the copy answers an error and
    // the file stays as it was.
    void copyIntoReadOnlyFolder()
    {
        QVERIFY(TZelvoVFNew::CreateLibrary(QStringLiteral("Fixed")));
        const QByteArray before = readAll(lib("Fixed"));
        // Others may list and enter the folder but not write in it. The library file is made
        // readable for them as well, so the copy fails at the writing and not already at the
        // reading.
        QFile::setPermissions(fSettings,
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                  | QFile::ReadOther | QFile::ExeOther);
        QFile::setPermissions(lib("Fixed"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
        // The result is passed on as text because otheruser::Run hands back bytes; the other
        // branch uses the same form, so one comparison serves both.
        const auto copy = [this] {
            const TZelvoOperationResult result
                = run(ZelvoOperationClass<TZelvoVirtualCopyOperation>(),
                      otCopy,
                      source("data", {"a.txt"}),
                      libraryFolder("Fixed"));
            return QByteArray::number(int(result));
        };
        QByteArray answer;
        // Root is not held back by permission bits, so the copy has to run as another user. An
        // ordinary user instead takes the write permission from their own folder.
        if (::geteuid() == 0) {
            bool ran = false;
            answer = otheruser::Run(copy, ran);
            QVERIFY(ran);
        } else {
            QFile::setPermissions(fSettings, QFile::ReadOwner | QFile::ExeOwner);
            answer = copy();
            // Given back before the checks, so that a failing one does not leave a folder init
            // cannot clear.
            QFile::setPermissions(fSettings,
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        QCOMPARE(answer, QByteArray::number(int(orError)));
        QCOMPARE(readAll(lib("Fixed")), before);
    }

    // A copy, a listing and a switch of the mode at once keep every entry and the flag.
    void concurrentUse()
    {
        QVERIFY(TZelvoVFNew::CreateLibrary(QStringLiteral("Busy")));
        for (int i = 0; i < 40; ++i)
            fTree.file(QStringLiteral("many/f%1.txt").arg(i), "x");
        std::atomic<bool> stop{false};
        // Opens a new folder each round, so the library is listed over and over while the copies
        // change it.
        std::thread lister([&] {
            while (!stop.load()) {
                TZelvoFolderPtr folder(libraryFolder("Busy"));
                folder->OpenFolder({});
            }
        });
        std::thread switcher([&] {
            for (bool mode = true; !stop.load(); mode = !mode) {
                // Taken inside the loop, so it is let go after every round and the other users of
                // the list get their turn.
                TVirtualLibrariesLock lock(GlobalVirtualLibraries());
                if (TZelvoVirtualLibrary *library = GlobalVirtualLibraries().GetLib(lib("Busy"))) {
                    // Read again before the switch, so the object does not save the flag on top of
                    // entries it read before the latest copy.
                    library->Refresh();
                    library->SetDisplayAsLibrary(mode);
                }
            }
        });
        const auto &copy = ZelvoOperationClass<TZelvoVirtualCopyOperation>();
        // Forty copies of one file each and not one copy of forty: each has to keep what the
        // earlier ones left, so a single lost entry shows in the final count.
        for (int i = 0; i < 40; ++i)
            QCOMPARE(run(copy,
                         otCopy,
                         source("many", {QStringLiteral("f%1.txt").arg(i)}),
                         libraryFolder("Busy")),
                     orSuccess);
        // Raised only after the last copy. Both threads are joined before the file is read, so the
        // count is taken when nobody writes any more.
        stop = true;
        lister.join();
        switcher.join();
        QCOMPARE(read("Busy")->Files().Count(), 40);
    }
};

int main(int argc, char **argv)
{
    // A mount namespace of its own is possible only while the process has one thread.
    ScratchVolume::PrepareNamespace();
    QApplication app(argc, argv);
    tst_VirtualFolders test;
    // qExec answers 0 when no test has failed, and that becomes the exit code.
    return QTest::qExec(&test, argc, argv);
}
#include "tst_virtualfolders.moc"
