// The disk item: made from paths (root, trailing "/", missing, unchecked) and from listing
// records, its parent chain, the rename that reports to the change hub and never replaces, exact
// dates and Update, the settings node round trip, content and link answers (also of folders
// another user cannot read), and its registration with the file model.
#include "filesystem/diskfilesmodule.h"
#include "filesystem/filemodelhelpers.h"
#include "filesystem/protectedattributes.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofolder.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvoupdateitemcontainer.h"
#include "filesystem/zelvofilefiler.h"
#include "foundation/languages.h"
#include "foundation/ttreefilernode.h"
#include "platform/rawfiles.h"
#include "tests/common/otheruser.h"
#include "tests/common/temptree.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray bytesOf(const QString &path)
{
    // The system calls below take bytes, not QString. Going through encodeName gives them the same
    // bytes Qt uses when it opens the path itself.
    return QFile::encodeName(path);
}

// A stand-in for the places source's Computer item.
class TComputerStandIn : public TZelvoFile
{
    ZELVO_FILE_CLASS(TComputerStandIn)

public:
    QString GetName() const override { return QStringLiteral("Computer"); }
    QDateTime GetDate() const override { return QDateTime(); }
    TZelvoFileAttributes GetAttributes() const override { return {waFolder}; }
};

// Turns each report into one line of text, "type highlight path", so that a test can compare
// content and order in one go. The path is read during the call and the item pointer is not kept,
// so the recorder does not depend on how long the item lives.
struct THubRecorder : TZelvoUpdateItemContainer
{
    QStringList reports;
    void
    UpdateItem(TZelvoFile *item, TZelvoUpdateType type, TZelvoHighLight highLight, qint32) override
    {
        // The path is put in last: a "%1" inside a file name can then no longer be taken for a
        // place marker by a later arg().
        reports.append(
            QStringLiteral("%1 %2 %3").arg(int(type)).arg(int(highLight)).arg(item->ZelvoPath()));
    }
};

} // namespace

class tst_DiskFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The setup runs once for all tests here, so they share the registered disk source, the change
    // hub and the Computer maker. A test that changes one of these has to put it back before it
    // ends.
    void initTestCase() { InitializeDiskFiles(); }
    void cleanupTestCase()
    {
        FinalizeDiskFiles();
        FreeGlobalContainers();
    }

    void madeFromPaths_data()
    {
        QTest::addColumn<QString>("relative"); // below the tree; "/" for the root itself
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("folder"); // relative to the tree
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("isFolder");
        QTest::newRow("file") << "data/a.txt"
                              << "a.txt"
                              << "data" << true << false;
        // The trailing slash must not count as an empty last name: "<tree>/data/" gives the name
        // "data" and the tree itself as folder, which the empty "folder" column stands for.
        QTest::newRow("folder with trailing slash") << "data/"
                                                    << "data"
                                                    << "" << true << true;
        QTest::newRow("missing") << "data/none.txt"
                                 << "none.txt"
                                 << "data" << false << false;
        QTest::newRow("root") << "/"
                              << ""
                              << "/" << true << true;
    }

    void madeFromPaths()
    {
        QFETCH(QString, relative);
        QFETCH(QString, name);
        QFETCH(QString, folder);
        QFETCH(bool, exists);
        QFETCH(bool, isFolder);
        TempTree tree;
        tree.file(QStringLiteral("data/a.txt"), "abc");
        // The root row is taken as it stands, since joining it to the tree would give "<tree>//",
        // a folder inside the temporary tree and not the system's root.
        const QString path = relative == u"/" ? relative : tree.path() + u'/' + relative;
        const QString folderPath = folder == u"/"     ? folder
                                   : folder.isEmpty() ? tree.path()
                                                      : tree.path(folder);
        const std::unique_ptr<TZelvoDiskFile> item = DiskFileFromPath(path);
        QCOMPARE(item->GetName(), name);
        QCOMPARE(item->FolderText(), folderPath);
        QCOMPARE(item->FileExistsFlag(), exists);
        QCOMPARE(item->IsFolder(), isFolder);
        // The root has an empty name and is its own folder text, so the general join of folder,
        // "/" and name would expect "//" for it. For "data/" the join gives "<tree>/data", without
        // the slash that was passed in.
        const QString expectedPath
            = relative == u"/" ? QStringLiteral("/") : folderPath + u'/' + name;
        QCOMPARE(item->GetFileSystemPath(), expectedPath);
        QCOMPARE(item->ZelvoPath(), expectedPath);
        QCOMPARE(item->IsRoot(), relative == u"/");
        // HasParent is true for the root as well, although GetParent gives null there as long as
        // no Computer maker is set. Code that walks upwards has to test the pointer and not rely
        // on HasParent alone.
        QVERIFY(item->IsFileSystem() && item->CanFiler() && item->HasParent());

        // Made without a look at the disk: the name, the folder bit as asked, never existing.
        const std::unique_ptr<TZelvoDiskFile> unchecked = DiskFileFromPathUnchecked(path, isFolder);
        QCOMPARE(unchecked->GetFileSystemPath(), expectedPath);
        QCOMPARE(unchecked->IsFolder(), isFolder);
        QVERIFY(!unchecked->FileExistsFlag());
        // Holds for "data/a.txt" too, which has 3 bytes on the disk: an unchecked item reports
        // size 0 and an invalid date until something reads the entry.
        QCOMPARE(unchecked->GetSize(), qint64(0));
        QVERIFY(!unchecked->GetDate().isValid());
    }

    // A name that is not UTF-8 survives a settings file: the item read back names the same entry.
    void rawNameThroughSettings()
    {
        TempTree tree;
        // The byte E9 opens a three-byte sequence in UTF-8, and nothing follows it here, so the
        // name cannot be decoded and encoded again by plain UTF-8 rules without loss.
        const QByteArray raw
            = QFile::encodeName(QFileInfo(tree.path()).canonicalFilePath()) + "/caf\xe9";
        // Made with open() because the name has to reach the system as exact bytes, with no
        // conversion from QString on the way.
        const int fd = ::open(raw.constData(), O_CREAT | O_WRONLY, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
        std::unique_ptr<TZelvoDiskFile> item = DiskFileFromRawPath(raw);
        QCOMPARE(item->RawFileSystemPath(), raw);

        TTreeFilerNode saved;
        item->WriteToFiler(saved);
        QStringList lines;
        // The node is written out as XML lines and read into a second node. Handing the first node
        // straight to the reader would not show whether the odd byte survives being turned into
        // text.
        QVERIFY(saved.SaveToXML(lines));
        TTreeFilerNode loaded;
        QVERIFY(loaded.LoadFromXML(lines));
        std::unique_ptr<TZelvoFile> back(CreateFileFromFiler(loaded, false, false));
        // Only a typed view for the raw path call; "back" stays the owner, so "disk" must not be
        // deleted or used after it.
        auto *disk = dynamic_cast<TZelvoDiskFile *>(back.get());
        QVERIFY(disk);
        QCOMPARE(disk->RawFileSystemPath(), raw);
        // Equal bytes alone would only show that the text was kept. This shows that they still
        // lead to the entry on the disk.
        QVERIFY(disk->GetFileExists());
        QCOMPARE(::unlink(raw.constData()), 0);
    }

    // An item made from a listing's record (path and name in one block) answers as the item of
    // its path does, for ASCII, other UTF-8 and non-UTF-8 names, in a folder and in the root;
    // copies of its name and path are its own (changed or kept after the item goes), and a
    // record filled for another folder is not taken for this one.
    void listedItemsAnswerAsPathItems()
    {
        TempTree tree;
        const QByteArray folder = QFile::encodeName(QFileInfo(tree.path()).canonicalFilePath());
        const QList<QByteArray> names
            = {"plain.txt", ".dot", "caf\xc3\xa9 \xe2\x82\xac.txt", "caf\xe9"};
        // The temporary folder cannot remove a name that is not UTF-8 itself.
        const auto removeNames = qScopeGuard([&] {
            // The guard is set before the first file is made, so it also runs when a check below
            // returns early; unlinking a name not yet made just fails and is ignored. It is
            // declared after the tree and therefore runs before the tree's own cleanup, while the
            // folder is still there.
            for (const QByteArray &name : names)
                ::unlink((folder + '/' + name).constData());
        });
        for (const QByteArray &name : names) {
            const int fd = ::open((folder + '/' + name).constData(), O_CREAT | O_WRONLY, 0644);
            QVERIFY(fd >= 0);
            ::close(fd);
        }
        tree.folder(QStringLiteral("sub"));
        // Reads up to "wanted" entries of a folder and builds each one in three ways: from the
        // full record, from the record without its path, and from the raw path. The last is the
        // yardstick for the other two.
        const auto compareListed = [](const QByteArray &listedFolder, int wanted) {
            const QString folderText = Platform::PathText(listedFolder);
            Platform::RawDirectory dir;
            QCOMPARE(dir.Open(listedFolder), 0);
            Platform::RawDirectory::Entry entry;
            int seen = 0;
            // The cap is tested before the next read. That matters for the root, whose content
            // depends on the machine: the first three entries are enough there, and a folder with
            // fewer fails the count check after the loop.
            while (seen < wanted && dir.Next(entry)) {
                ++seen;
                TDiskFindRecord record;
                FillDiskFindRecord(record, entry, false, folderText);
                // The expected path is joined from the raw bytes and the given length, not taken
                // from the record, so that the record's own path can be checked against it.
                const QByteArray path = Platform::JoinPathBytes(
                    listedFolder, QByteArray(entry.name, qsizetype(entry.nameLength)));
                QCOMPARE(record.Path, Platform::PathText(path));
                // The copy is made before the record is moved into the first item. With its path
                // cleared, the second item has to put the path together from the folder text and
                // the name, which tests the other way to the same answers.
                TDiskFindRecord plain = record;
                plain.Path.clear();
                const std::unique_ptr<TZelvoDiskFile> listed(
                    TZelvoDiskFile::CreateAs(std::move(record), folderText, QByteArray()));
                const std::unique_ptr<TZelvoDiskFile> joined(
                    TZelvoDiskFile::CreateAs(std::move(plain), folderText, QByteArray()));
                const std::unique_ptr<TZelvoDiskFile> fromPath = DiskFileFromRawPath(path);
                for (const TZelvoDiskFile *item : {listed.get(), joined.get()}) {
                    QCOMPARE(item->GetName(), fromPath->GetName());
                    QCOMPARE(item->GetSortName(), fromPath->GetName());
                    QCOMPARE(item->FindRecord().Name, fromPath->GetName());
                    QCOMPARE(item->GetFileSystemPath(), fromPath->GetFileSystemPath());
                    QCOMPARE(item->ZelvoPath(), fromPath->ZelvoPath());
                    QCOMPARE(item->RawName(), fromPath->RawName());
                    // Compared with the bytes from the listing and not with the path item, so that
                    // both sides cannot agree on a wrongly converted name.
                    QCOMPARE(item->RawFileSystemPath(), path);
                    QCOMPARE(item->GetFileType(), fromPath->GetFileType());
                    QCOMPARE(item->IsFolder(), fromPath->IsFolder());
                    QVERIFY(!item->IsRoot());
                }
            }
            QCOMPARE(seen, wanted);
        };
        // Five entries: the four names above and the folder "sub".
        compareListed(folder, 5);
        // In the root the name follows the folder's own "/".
        compareListed(QByteArray("/"), 3);

        TDiskFindRecord record;
        Platform::RawDirectory dir;
        QCOMPARE(dir.Open(folder), 0);
        Platform::RawDirectory::Entry entry;
        QVERIFY(dir.Next(entry));
        FillDiskFindRecord(record, entry, false, Platform::PathText(folder));
        // Taken now, because the record is moved into the item further down and must not be read
        // after that.
        const QString name = record.Name;
        // Another folder of the same length: only its text tells it apart.
        QString elsewhere = Platform::PathText(folder);
        // Swaps the last character for "x", or for "y" if it is an "x" already, so the text
        // differs in every case while the length stays. A folder ending in "Ab" becomes one ending
        // in "Ax". A check of length alone would wrongly accept the record's stored path.
        elsewhere.back() = elsewhere.back() == u'x' ? u'y' : u'x';
        auto item = std::unique_ptr<TZelvoDiskFile>(
            TZelvoDiskFile::CreateAs(std::move(record), elsewhere, QByteArray()));
        // The record still carries the path in the real folder, so this passes only if the item
        // drops that path and joins the name to the folder it was given.
        QCOMPARE(item->GetFileSystemPath(), elsewhere + u'/' + name);
        QCOMPARE(item->GetName(), name);

        QString nameCopy = item->GetName();
        QString pathCopy = item->GetFileSystemPath();
        // Writing into the copies must leave the item alone. If they shared its text without
        // detaching, the first letter would turn into "#" in the item too.
        nameCopy[0] = u'#';
        nameCopy.append(u'~');
        pathCopy.chop(1);
        QCOMPARE(item->GetName(), name);
        QCOMPARE(item->ZelvoPath(), elsewhere + u'/' + name);
        QString kept = item->GetSortName();
        item.reset();
        // Appending after the item is gone makes the string read its old characters again. Text
        // that still pointed into the item's storage would be read after its release.
        kept.append(u'!');
        QCOMPARE(kept, name + u'!');
    }

    void parentsUpToComputer()
    {
        TempTree tree;
        tree.file(QStringLiteral("a/b.txt"));
        std::unique_ptr<TZelvoFile> item = DiskFileFromPath(tree.path(QStringLiteral("a/b.txt")));
        QStringList chain;
        while (item) {
            chain.append(item->ZelvoPath());
            // The parent is made while the child is still alive; the assignment deletes the child
            // only afterwards. The loop ends at the root, whose parent is null here.
            item = item->GetParent();
        }
        QCOMPARE(chain.first(), tree.path(QStringLiteral("a/b.txt")));
        QCOMPARE(chain.at(1), tree.path(QStringLiteral("a")));
        QCOMPARE(chain.last(), QStringLiteral("/")); // no Computer maker yet

        // The system's root, the default folder of a new panel, lists its entries as "/<name>".
        TZelvoFolderPtr root(SystemDriveRootFolder());
        QVERIFY(root);
        QVERIFY(root->OpenFolder({}));
        QVERIFY(root->Count() > 0);
        const TZelvoFile *first = root->GetFiles(0);
        // Whichever entry comes first, its path must have a single slash, "/name" and not
        // "//name", and its parent must be the root again.
        QCOMPARE(first->GetFileSystemPath(), QStringLiteral("/") + first->GetName());
        QCOMPARE(first->GetParent()->ZelvoPath(), QStringLiteral("/"));

        SetDiskComputerItemMaker([] { return std::make_unique<TComputerStandIn>(); });
        const std::unique_ptr<TZelvoFile> computer = SystemDriveRootItem()->GetParent();
        // Taken back before the checks, since a failed check returns at once and would leave the
        // maker set for the tests that follow.
        SetDiskComputerItemMaker(nullptr);
        QVERIFY(computer);
        QCOMPARE(computer->GetName(), QStringLiteral("Computer"));
    }

    void setNameReportsAndNeverReplaces()
    {
        TempTree tree;
        tree.file(QStringLiteral("old.txt"), "o");
        tree.file(QStringLiteral("taken.txt"), "t");
        THubRecorder recorder;
        GlobalContainers()->RegisterUpdateItemContainer(&recorder);
        std::unique_ptr<TZelvoDiskFile> item
            = DiskFileFromPath(tree.path(QStringLiteral("old.txt")));
        QVERIFY(item->CanSetName());
        // Three refusals: a name already in use, a name with a "/" in it, which would move the
        // file into another folder, and an empty name. None of them may touch the disk or queue a
        // report, as the two checks after them show.
        QVERIFY(!item->SetName(QStringLiteral("taken.txt")));
        QVERIFY(!item->SetName(QStringLiteral("sub/x.txt")));
        QVERIFY(!item->SetName(QString()));
        QCOMPARE(tree.read(QStringLiteral("taken.txt")), QByteArray("t"));
        QCOMPARE(GlobalContainers()->QueuedCount(), 0);

        QVERIFY(item->SetName(QStringLiteral("new.txt")));
        QCOMPARE(item->ZelvoPath(), tree.path(QStringLiteral("new.txt")));
        QCOMPARE(tree.read(QStringLiteral("new.txt")), QByteArray("o"));
        // A rename only queues its reports; they reach the containers on a delivery tick. The test
        // calls the tick by hand, so it needs no running event loop.
        GlobalContainers()->DeliveryTick();
        // Done before the comparison, which returns on failure: the recorder lives on the stack
        // and the hub must not keep a pointer to it.
        GlobalContainers()->UnRegisterUpdateItemContainer(&recorder);
        // One rename arrives as two reports in this order: the old path as deleted without
        // highlight, then the new path as added with highlight.
        QCOMPARE(recorder.reports,
                 (QStringList{QStringLiteral("%1 %2 ").arg(int(utDeleted)).arg(int(hlNone))
                                  + tree.path(QStringLiteral("old.txt")),
                              QStringLiteral("%1 %2 ").arg(int(utAdded)).arg(int(hlHighlight))
                                  + tree.path(QStringLiteral("new.txt"))}));
        QVERIFY(!SystemDriveRootItem()->CanSetName());
    }

    void datesAndUpdate()
    {
        TempTree tree;
        tree.file(QStringLiteral("f.txt"), "12");
        std::unique_ptr<TZelvoDiskFile> item = DiskFileFromPath(tree.path(QStringLiteral("f.txt")));
        // The 7 milliseconds are there on purpose: a date cut to whole seconds anywhere on the way
        // would fail the comparison.
        const QDateTime date(QDate(2019, 7, 1), QTime(10, 11, 13, 7), Qt::UTC);
        QVERIFY(item->SetDate(date));
        QCOMPARE(item->GetDate(), date);
        tree.file(QStringLiteral("f.txt"), "longer"); // rewritten: size and date move on
        // The item is a snapshot. The disk has 6 bytes by now, yet the item answers 2 until Update
        // reads the entry again.
        QCOMPARE(item->GetSize(), qint64(2));
        QVERIFY(item->Update());
        QCOMPARE(item->GetSize(), qint64(6));
        QVERIFY(item->GetDate() > date);

        QVERIFY(item->SetDate(date));
        // A new item has to read the date from the disk, which shows that SetDate wrote it there
        // and did not merely change the item in memory.
        QCOMPARE(DiskFileFromPath(tree.path(QStringLiteral("f.txt")))->GetDate(), date);

        QFile::remove(tree.path(QStringLiteral("f.txt")));
        QVERIFY(!item->Update());
        QVERIFY(!item->SetDate(date));
    }

    // What a re-list keeps: the same entry read twice is the same; a new date, size or name is
    // not, nor an entry of another class.
    void sameEntryAsListed()
    {
        TempTree tree;
        tree.file(QStringLiteral("f.txt"), "12");
        tree.file(QStringLiteral("g.txt"), "12");
        const QString path = tree.path(QStringLiteral("f.txt"));
        const auto read = [&path] {
            return DiskFileFromPath(path);
        };
        const std::unique_ptr<TZelvoDiskFile> first = read();
        QVERIFY(first->SameEntry(*read()));

        const QDateTime date(QDate(2019, 7, 1), QTime(10, 11, 13, 7), Qt::UTC);
        // Set through another item, so "first" still holds the old date and must now differ from a
        // fresh read.
        QVERIFY(read()->SetDate(date));
        QVERIFY(!first->SameEntry(*read()));
        const std::unique_ptr<TZelvoDiskFile> dated = read();
        QVERIFY(dated->SameEntry(*read()));

        // Grows the file from 2 to 3 bytes. This also changes its date, so the next line sets the
        // old date again and leaves the size as the difference to be noticed.
        QVERIFY(::truncate(QFile::encodeName(path).constData(), 3) == 0);
        QVERIFY(read()->SetDate(date));
        QVERIFY(!dated->SameEntry(*read()));

        QVERIFY(!read()->SameEntry(*DiskFileFromPath(tree.path(QStringLiteral("g.txt")))));
        TZelvoFile plain;
        QVERIFY(!read()->SameEntry(plain));
    }

    void settingsNodeRoundTrip()
    {
        TempTree tree;
        tree.folder(QStringLiteral("kept"));
        TTreeFilerNode node;
        DiskFileFromPath(tree.path(QStringLiteral("kept")))->WriteToFiler(node);
        QCOMPARE(node.ReadString(QStringLiteral("ClassName"), QString()),
                 QStringLiteral("TZelvoDiskFile"));
        QCOMPARE(node.ReadWideString(QStringLiteral("Path"), QString()),
                 tree.path(QStringLiteral("kept")));
        // The folder bit goes into the node because it cannot be read from the disk once the
        // folder is gone; the second half of this test depends on it.
        QVERIFY(node.ReadBool(QStringLiteral("Browsable"), false));

        TZelvoDiskFile restored;
        QVERIFY(restored.ReadFromFiler(node));
        QCOMPARE(restored.ZelvoPath(), tree.path(QStringLiteral("kept")));
        QVERIFY(restored.IsFolder() && restored.FileExistsFlag());

        // The folder is gone: the item comes back unchecked, keeping what "Browsable" remembered.
        QVERIFY(QDir(tree.path(QStringLiteral("kept"))).removeRecursively());
        TZelvoDiskFile missing;
        QVERIFY(missing.ReadFromFiler(node));
        QCOMPARE(missing.ZelvoPath(), tree.path(QStringLiteral("kept")));
        QVERIFY(missing.IsFolder());
        QVERIFY(!missing.FileExistsFlag());

        // Through the file model's restore, which the disk source serves.
        const std::unique_ptr<TZelvoFile> viaModel(CreateFileFromFiler(node, false, true));
        // The folder is still missing at this point, so the restore must hand back a disk item for
        // a path that does not exist, not null.
        QVERIFY(dynamic_cast<TZelvoDiskFile *>(viaModel.get()));
        QCOMPARE(viaModel->ZelvoPath(), tree.path(QStringLiteral("kept")));
    }

    void contentLinksAndClasses()
    {
        TempTree tree;
        tree.folder(QStringLiteral("empty"));
        // The length is given because the data starts with a zero byte; without it the array would
        // end there and the file would be empty.
        tree.file(QStringLiteral("full/x.bin"), QByteArray("\0\1", 2));
        tree.file(QStringLiteral("notes.md"), "text");
        QCOMPARE(DiskFileFromPath(tree.path(QStringLiteral("empty")))->GetFilesContent(), wfcEmpty);
        QCOMPARE(DiskFileFromPath(tree.path(QStringLiteral("full")))->GetFilesContent(), wfcFiles);
        // For a plain file the content question has no answer, so it is "unknown" and not "empty".
        QCOMPARE(DiskFileFromPath(tree.path(QStringLiteral("notes.md")))->GetFilesContent(),
                 wfcUnknown);
        QVERIFY(DiskFileFromPath(tree.path(QStringLiteral("notes.md")))->IsTextFile());
        QVERIFY(!DiskFileFromPath(tree.path(QStringLiteral("full/x.bin")))->IsTextFile());

        const QByteArray root = bytesOf(tree.path());
        // The link's target is relative and is resolved from the folder the link lies in, so
        // "full" means the folder beside it.
        QCOMPARE(::symlink("full", (root + "/toFolder").constData()), 0);
        QCOMPARE(::symlink("nowhere", (root + "/dangling").constData()), 0);
        const std::unique_ptr<TZelvoFile> target
            = ResolveLinkItem(DiskFileFromPath(tree.path(QStringLiteral("toFolder"))).get());
        QVERIFY(target);
        // The resolved item carries the canonical path, so the expected side is made canonical
        // too; the temporary folder may itself be reached through a link.
        QCOMPARE(target->ZelvoPath(),
                 QFileInfo(tree.path(QStringLiteral("full"))).canonicalFilePath());
        // Null stands for both cases: a link whose target is missing and an item that is no link
        // at all. A caller cannot tell them apart by the result.
        QVERIFY(!ResolveLinkItem(DiskFileFromPath(tree.path(QStringLiteral("dangling"))).get()));
        QVERIFY(!ResolveLinkItem(DiskFileFromPath(tree.path(QStringLiteral("notes.md"))).get()));
        QVERIFY(DiskFileFromPath(tree.path(QStringLiteral("toFolder")))->IsBrowsable(false));

        // Registered first, and the file model's maker of disk items is filled.
        QCOMPARE(GlobalFolders().GetItem(0)->ClassName(), QStringLiteral("TZelvoFileFolder"));
        const std::unique_ptr<TZelvoFile> hooked(
            DiskFileFromPath(tree.path(QStringLiteral("notes.md")), false, true));
        QVERIFY(dynamic_cast<TZelvoDiskFile *>(hooked.get()));
        const std::unique_ptr<TZelvoFile> fromRegistry(GlobalFolders().CreateFileFromZelvoPath(
            tree.path(QStringLiteral("notes.md")), nullptr, true));
        QVERIFY(dynamic_cast<TZelvoDiskFile *>(fromRegistry.get()));
        // The permission to name a missing path does not stretch to every text: this one is
        // refused, while "<tree>/missing" below gives an item marked as not existing.
        QVERIFY(
            !TZelvoDiskFile::CreateFromZelvoPath(QStringLiteral("FTP:/site/x"), perPathNotExist));
        QVERIFY(!TZelvoDiskFile::CreateFromZelvoPath(QString(), perNoPath));
        QVERIFY(!TZelvoDiskFile::CreateFromZelvoPath(tree.path(), perRootNotExists));
        const std::unique_ptr<TZelvoFile> missing(TZelvoDiskFile::CreateFromZelvoPath(
            tree.path(QStringLiteral("missing")), perPathNotExist));
        QVERIFY(missing && !missing->FileExistsFlag());
        // Clone keeps the record and the folder.
        const std::unique_ptr<TZelvoFile> copy
            = DiskFileFromPath(tree.path(QStringLiteral("notes.md")))->Clone();
        // The item that was cloned is a temporary and gone by now, so the copy must answer from
        // its own data.
        QCOMPARE(copy->ZelvoPath(), tree.path(QStringLiteral("notes.md")));
        QCOMPARE(copy->GetSize(), qint64(4));
    }

    // As an ordinary user: a folder that cannot be read is never "empty" (a move deletes the
    // folders it emptied, and would take the unseen content along); one that can be read but not
    // searched still shows that it holds entries.
    void contentOfUnreadableFolders_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("full");
        QTest::addColumn<int>("expected");
        // The modes set only the owner's digits. Read permission (4) is enough to list names, so
        // 0400 shows that there are entries. Without it, as in 0300 and 0, the answer is
        // "unknown", even for a folder that really is empty. "Empty" needs a listing that worked,
        // as in the 0500 row.
        QTest::newRow("r-- with files") << 0400 << true << int(wfcFiles);
        QTest::newRow("-wx with files") << 0300 << true << int(wfcUnknown);
        QTest::newRow("--- with files") << 0 << true << int(wfcUnknown);
        QTest::newRow("--- and empty") << 0 << false << int(wfcUnknown);
        QTest::newRow("r-x and empty") << 0500 << false << int(wfcEmpty);
    }

    void contentOfUnreadableFolders()
    {
        QFETCH(int, mode);
        QFETCH(bool, full);
        QFETCH(int, expected);
        TempTree tree;
        const QString folder = tree.folder(QStringLiteral("locked"));
        if (full)
            tree.file(QStringLiteral("locked/inside.txt"), "unseen");
        // The item is made before the folder closes, as a listing of its parent would make it.
        const std::unique_ptr<TZelvoDiskFile> item = DiskFileFromPath(folder);
        // The superuser passes permission bits, so the question has to be asked by another user.
        // As the modes give nothing to group and others, the rows hold only if that user owns the
        // folder.
        QVERIFY(otheruser::GiveTree(bytesOf(tree.path())));
        QCOMPARE(::chmod(bytesOf(folder).constData(), mode_t(mode)), 0);
        bool ran = false;
        const QByteArray seen
            = otheruser::Run([&] { return QByteArray::number(int(item->GetFilesContent())); }, ran);
        // Checked before the value: an empty answer would turn into 0 in toInt() and could pass
        // for a real content value.
        QVERIFY(ran);
        QCOMPARE(seen.toInt(), expected);
    }

    void protectedAttributes()
    {
        const QString system = GetLangText(40821);
        const QString hidden = GetLangText(40822);
        const QString readOnly = GetLangText(40823);
        // The texts depend on the language in use, so they are fetched and not written out here.
        // If neighbouring words were equal, the order checks below would prove nothing.
        QVERIFY(!system.isEmpty() && system != hidden && hidden != readOnly);
        // Hidden before read-only, system first, whatever the set's own order.
        QCOMPARE(ProtectedAttributesText({waReadOnly, waHidden}),
                 hidden + QStringLiteral(", ") + readOnly);
        QCOMPARE(ProtectedAttributesText({waReadOnly, waSystem, waHidden, waFolder}),
                 system + QStringLiteral(", ") + hidden + QStringLiteral(", ") + readOnly);
        // Folder, archive and link are not protected attributes; a set with only these gives an
        // empty text, with no stray comma.
        QCOMPARE(ProtectedAttributesText({waFolder, waArchive, waLink}), QString());
        QVERIFY(HasProtectedAttributes({waSystem}));
        QVERIFY(!HasProtectedAttributes({waFolder, waArchive, waLink}));
        TZelvoFileAttributes attributes{waReadOnly, waHidden, waSystem, waFolder, waLink};
        ClearProtectedAttributes(attributes);
        // Only the three protected ones are removed. The folder and link bits say what the item is
        // and have to stay.
        QCOMPARE(attributes, (TZelvoFileAttributes{waFolder, waLink}));
    }
};

// Runs with a core application only, so the test needs no display.
QTEST_GUILESS_MAIN(tst_DiskFile)
#include "tst_diskfile.moc"
