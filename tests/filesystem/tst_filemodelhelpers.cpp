// File-model helpers: the text of a comparison of two items (local copies of archive entries
// included), keeping the last failure of a loop, the storage-name template, the resolution of a
// typed destination (against real disk folders and a test archive), and reconnecting drives: a
// mounted volume, an automount point, a network volume that went away (through a fake gio on
// PATH, within its bound), no gio, an address gio cannot name, a drive without a medium.
#include "filesystem/diskfilesmodule.h"
#include "filesystem/filemodelhelpers.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvostorageoperation.h"
#include "foundation/languages.h"
#include "foundation/tzelvodriveinfo.h"
#include "foundation/tzelvodrives.h"
#include "tests/common/mountlines.h"
#include "tests/common/temptree.h"
#include "tests/filesystem/teststorage.h"

#include <QTest>

namespace {

// A false result covers both a failed open and a short write, so the caller's QVERIFY stops the
// run before a broken script is used. The file is closed ahead of the permission change, because
// Linux refuses to run a file that is still open for writing.
bool writeExecutable(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(content) != content.size())
        return false;
    file.close();
    // QFile creates files without an execute bit, and a search along PATH passes over such files.
    // The bits are added to the current permissions, so the read and write bits stay.
    return file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

} // namespace

// Two lifetimes meet here. fTemp, the modules and the dialog handler last for the whole run, while
// fTree and the environment of the fake gio are set up anew for each test function and each data
// row. Whatever a test leaves behind must therefore live in fTree or be reset in init().
class tst_FileModelHelpers : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir fTemp;
    std::unique_ptr<TempTree> fTree;
    // Held by pointer so that it can be built after InitializeDiskFiles() and destroyed before
    // FinalizeDiskFiles(), instead of living as long as the test object.
    std::unique_ptr<TTestStorageSetup> fStorageSetup;
    QByteArray fOldPath;
    QByteArray fOldTmpDir;
    // Filled by the handler that initTestCase() installs. A test that expects a message compares
    // the whole list and then clears it, so that the next check sees only its own messages.
    QStringList fMessages;

    // The folder of the registry for a disk folder of the tree, with the named items added.
    TZelvoFolderPtr diskFolder(const QString &folder, const QStringList &items)
    {
        // An item name that ends in a slash makes a folder, any other name a file of one byte:
        // "v1.2/" gives the folder v1.2, "v1.2.txt" a file.
        TZelvoFolderPtr result = folderOf(DiskFileFromPath(fTree->folder(folder)));
        for (const QString &name : items) {
            const QString path = name.endsWith(u'/')
                                     ? fTree->folder(folder + u'/' + name.chopped(1))
                                     : fTree->file(folder + u'/' + name, "x");
            // release() ends the ownership on this side, so the item belongs to the folder from
            // here on and must not be deleted by the caller.
            result->AddFile(DiskFileFromPath(path).release());
        }
        return result;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(fTemp.isValid());
        // Local copies of archive entries go into the program's folder below this one.
        fOldTmpDir = qgetenv("TMPDIR");
        // Set before the modules start, so that a temporary path looked up during or after their
        // start lies below fTemp and is removed with it.
        qputenv("TMPDIR", fTemp.path().toLocal8Bit());
        InitializeDiskFiles();
        fStorageSetup = std::make_unique<TTestStorageSetup>();
        fOldPath = qgetenv("PATH");
        QVERIFY(QDir().mkpath(fTemp.path() + QStringLiteral("/bin")));
        // connectDrive() later makes this folder the whole PATH, which hides a gio that is
        // installed on the machine.
        QVERIFY(QDir().mkpath(fTemp.path() + QStringLiteral("/empty")));
        // The fake gio records its arguments, then waits and answers as the test tells it: it
        // hangs until the file ZELVO_GIO_GATE names exists, when that is set (half a minute at
        // most, so that a caller that waits for it fails its check instead of hanging).
        QVERIFY(writeExecutable(fTemp.path() + QStringLiteral("/bin/gio"),
                                "#!/bin/sh\n"
                                "printf '%s\\n' \"$@\" > \"$ZELVO_TEST_LOG\"\n"
                                "n=0\n"
                                "while [ -n \"$ZELVO_GIO_GATE\" ] && [ ! -e \"$ZELVO_GIO_GATE\" ]"
                                " && [ $n -lt 600 ]; do\n"
                                "    sleep 0.05; n=$((n + 1))\n"
                                "done\n"
                                ": > \"$ZELVO_TEST_LOG.done\"\n"
                                "exit \"${ZELVO_GIO_EXIT:-0}\"\n"));
        TZelvoStorageDialogs dialogs;
        dialogs.ShowMessage = [this](const QString &msg, TMsgDlgType type) {
            // QCOMPARE returns from this lambda only, not from the running test. A message of
            // another type is recorded as a failure and is not added to the list.
            QCOMPARE(type, TMsgDlgType::mtWarning);
            fMessages.append(msg);
        };
        SetStorageDialogs(std::move(dialogs));
        // Many expectations are built with GetLangText(). Were the texts not loaded, empty strings
        // would be compared with empty strings and the checks would prove nothing.
        QVERIFY(!GetLangText(40077).isEmpty());
    }

    void cleanupTestCase()
    {
        // The handler captures this object, so it is replaced before anything else is taken down.
        // The rest follows in the reverse order of initTestCase().
        SetStorageDialogs({});
        fStorageSetup.reset();
        FinalizeDiskFiles();
        qputenv("PATH", fOldPath);
        qputenv("TMPDIR", fOldTmpDir);
    }

    void init()
    {
        // Runs before every data row too, so fixed names such as "one.bin" never meet a file of an
        // earlier row.
        fTree = std::make_unique<TempTree>();
        fMessages.clear();
        // The fake's folder comes first and so wins over an installed gio. The old PATH must stay
        // behind it, because the script calls sleep.
        qputenv("PATH", fTemp.path().toLocal8Bit() + "/bin:" + fOldPath);
        // The log lies in the fresh tree, so a missing log proves that the current test has not
        // started gio.
        qputenv("ZELVO_TEST_LOG", fTree->path(QStringLiteral("gio.log")).toLocal8Bit());
        // Without a gate the script's loop ends at its first condition and gio answers at once,
        // with exit code 0 unless the test sets another.
        qunsetenv("ZELVO_GIO_GATE");
        qputenv("ZELVO_GIO_EXIT", "0");
    }

    void cleanup()
    {
        // Open storages may still refer to archives in the tree, so they are dropped before its
        // files are deleted.
        GlobalFolders().Storages().DeleteAllStorages();
        fTree.reset();
    }

    // Qt Test calls this after initTestCase(), so the language texts are loaded and can serve as
    // expected values.
    void compareFileItemsText_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<QString>("expected");
        QTest::newRow("identical")
            << QByteArray("same bytes") << QByteArray("same bytes") << GetLangText(40077);
        // These contents differ from their first byte on, yet the expected text is the one about
        // sizes: 5 against 11 bytes is reported before any position is.
        QTest::newRow("sizes differ")
            << QByteArray("short") << QByteArray("longer text") << GetLangText(40080);
        // Positions count from 1: the bytes at index 2 are 'c' and 'X', so the text names 3.
        QTest::newRow("differ at the third byte")
            << QByteArray("abcdef") << QByteArray("abXdef")
            << FormatLangArg(GetLangText(40081), QStringLiteral("3"));
        // Only the last of 70000 bytes differs, at index 69999. A position counted anew for each
        // block read would come out smaller than 70000.
        QTest::newRow("differ after the first block")
            << QByteArray(70000, 'a') << QByteArray(69999, 'a') + 'b'
            << FormatLangArg(GetLangText(40081), QStringLiteral("70000"));
    }

    void compareFileItemsText()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        QFETCH(QString, expected);
        const std::unique_ptr<TZelvoFile> item1
            = DiskFileFromPath(fTree->file(QStringLiteral("one.bin"), first));
        const std::unique_ptr<TZelvoFile> item2
            = DiskFileFromPath(fTree->file(QStringLiteral("two.bin"), second));
        QCOMPARE(CompareFileItemsText(*item1, *item2), expected);
    }

    // Items that are not on the disk are compared through their local copies; an item compared
    // with itself is equal; a file that is gone says so.
    void compareFileItemsTextOfOtherItems()
    {
        // Both entries are ten bytes long and differ in the last one, 'e' against 's', so
        // comparing them has to name position 10.
        const QString archive = TTestArchive::Write(
            fTree->path(QStringLiteral("a.ztst")),
            {{QStringLiteral("f.txt"), "inner file"}, {QStringLiteral("g.txt"), "inner fils"}});
        const std::unique_ptr<TZelvoFile> entry = storageItem(archive, QStringLiteral("f.txt"));
        const std::unique_ptr<TZelvoFile> other = storageItem(archive, QStringLiteral("g.txt"));
        // The entry must not be a plain disk file, or the comparisons below would pass without any
        // local copy being made.
        QVERIFY(entry && entry->IsVirtual() && other);
        const std::unique_ptr<TZelvoFile> disk
            = DiskFileFromPath(fTree->file(QStringLiteral("f.txt"), "inner file"));
        QCOMPARE(CompareFileItemsText(*entry, *disk), GetLangText(40077));
        QCOMPARE(CompareFileItemsText(*entry, *other),
                 FormatLangArg(GetLangText(40081), QStringLiteral("10")));
        QCOMPARE(CompareFileItemsText(*disk, *disk), GetLangText(40077));

        const QString gonePath = fTree->file(QStringLiteral("gone.txt"), "inner file");
        const std::unique_ptr<TZelvoFile> gone = DiskFileFromPath(gonePath);
        // Removed only after the item was made, so the comparison holds an item whose file can no
        // longer be opened.
        QVERIFY(QFile::remove(gonePath));
        QCOMPARE(CompareFileItemsText(*disk, *gone), GetLangText(40078));
        // Every outcome has a text of its own.
        QCOMPARE(QSet<QString>({GetLangText(40076),
                                GetLangText(40077),
                                GetLangText(40078),
                                GetLangText(40079),
                                GetLangText(40080),
                                GetLangText(40081)})
                     .size(),
                 6);
    }

    // The return value is the result of the current step, while the second argument carries the
    // failure across a loop. The steps success, error, success, aborted leave kept at success,
    // error, error, aborted, and the third call still returns success.
    void keepFailureResult()
    {
        TZelvoOperationResult kept = orSuccess;
        QCOMPARE(KeepFailureResult(orSuccess, kept), orSuccess);
        QCOMPARE(kept, orSuccess);
        QCOMPARE(KeepFailureResult(orError, kept), orError);
        QCOMPARE(kept, orError);
        // A later success leaves the failure; a later failure replaces it.
        QCOMPARE(KeepFailureResult(orSuccess, kept), orSuccess);
        QCOMPARE(kept, orError);
        QCOMPARE(KeepFailureResult(orAborted, kept), orAborted);
        QCOMPARE(kept, orAborted);
    }

    void expandStorageNameTemplate_data()
    {
        QTest::addColumn<QString>("templ");
        QTest::addColumn<QString>("folder"); // empty: no folder
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<bool>("underscores");
        QTest::addColumn<QString>("expected");
        const QStringList holiday{"Holiday 2019.jpg", "Holiday 2020.jpg"};
        QTest::newRow("no placeholder") << "/x/new.zip"
                                        << "Photos" << holiday << true << "/x/new.zip";
        // No folder at all gives the fixed name "New Storage"; with underscores wanted, its space
        // is replaced.
        QTest::newRow("no folder") << "<StorageName>.zip"
                                   << "" << QStringList() << false << "New Storage.zip";
        QTest::newRow("no folder, underscores") << "<StorageName>.zip"
                                                << "" << QStringList() << true << "New_Storage.zip";
        // A folder with no items is a different case from no folder: the placeholder becomes empty
        // and only ".zip" remains.
        QTest::newRow("a folder without items") << "<StorageName>.zip"
                                                << "Photos" << QStringList() << false << ".zip";
        // The names agree up to "Holiday 20" and part at '1' against '2', so this common start
        // becomes the storage name.
        QTest::newRow("common part of the names")
            << "<StorageName>.zip"
            << "Photos" << holiday << false << "Holiday 20.zip";
        QTest::newRow("common part, underscores")
            << "<StorageName>.zip"
            << "Photos" << holiday << true << "Holiday_20.zip";
        // Letters are compared without regard to case, and the result is spelled as in the first
        // item: "Report-", not "REPORT-".
        QTest::newRow("letter case of the first item")
            << "<StorageName>.7z"
            << "Work" << QStringList{"Report-a.txt", "REPORT-b.txt"} << false << "Report-.7z";
        // The common part may be a whole name. The comparison has to stop at the end of "notes"
        // and not read on into "-old".
        QTest::newRow("one name is the start of another")
            << "<StorageName>.zip"
            << "Work" << QStringList{"notes.txt", "notes-old.txt"} << false << "notes.zip";
        // Only a file loses its extension. Were ".2" cut from the folder's name as well, the
        // common part would shrink to "v1".
        QTest::newRow("a folder keeps its dotted name")
            << "<StorageName>.zip"
            << "Work" << QStringList{"v1.2/", "v1.2.txt"} << false << "v1.2.zip";
        // The items share just "a", which is too short to be a name. The folder's name is taken
        // instead, without its last dotted part: "My Pictures.2020" gives "My Pictures".
        QTest::newRow("too short: the folder's own name without extension")
            << "<StorageName>.zip"
            << "My Pictures.2020" << QStringList{"ab.jpg", "ax.jpg"} << false << "My Pictures.zip";
        QTest::newRow("too short, underscores")
            << "<StorageName>.zip"
            << "My Pictures.old" << QStringList{"a.jpg", "b.jpg"} << true << "My_Pictures.zip";
        QTest::newRow("only the first placeholder")
            << "/out/<StorageName>/<StorageName>.zip"
            << "" << QStringList() << false << "/out/New Storage/<StorageName>.zip";
    }

    void expandStorageNameTemplate()
    {
        QFETCH(QString, templ);
        QFETCH(QString, folder);
        QFETCH(QStringList, items);
        QFETCH(bool, underscores);
        QFETCH(QString, expected);
        const TZelvoFolderPtr zelvoFolder
            = folder.isEmpty() ? TZelvoFolderPtr() : diskFolder(folder, items);
        // An empty folder name means a null folder on purpose. This check keeps a folder that
        // could not be opened from passing as that case.
        QVERIFY(folder.isEmpty() || zelvoFolder);
        QCOMPARE(ExpandStorageNameTemplate(templ, zelvoFolder.get(), underscores), expected);
    }

    // The rows are built before init() has made a tree, so fTree cannot be used here. Paths carry
    // "<tree>" instead, which the test replaces once the tree exists.
    void resolveDestinationFolder_data()
    {
        QTest::addColumn<bool>("withFolder"); // the base folder "base" with two holiday photos
        QTest::addColumn<QString>("text");    // "<tree>" stands for the tree's path
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("destination"); // relative to the tree
        QTest::addColumn<QString>("specification");
        QTest::addColumn<bool>("underscores");
        // The whole text names a folder, so nothing is left over and the specification is empty.
        QTest::newRow("an existing folder") << false << "<tree>/out" << true << "out"
                                            << "" << false;
        QTest::newRow("with a slash") << false << "<tree>/out/" << true << "out"
                                      << "" << false;
        // Only the last part may be missing: its parent becomes the destination and the part
        // itself the specification. A mask is handled in the same way.
        QTest::newRow("a new name in a folder") << false << "<tree>/out/new.zip" << true << "out"
                                                << "new.zip" << false;
        QTest::newRow("a mask") << false << "<tree>/out/*.txt" << true << "out"
                                << "*.txt" << false;
        // "none" does not exist either, so "new.zip" has no parent folder to go into and the call
        // fails.
        QTest::newRow("two levels missing") << false << "<tree>/out/none/new.zip" << false << ""
                                            << "" << false;
        QTest::newRow("relative to the folder") << true << "../out/new.zip" << true << "out"
                                                << "new.zip" << false;
        QTest::newRow("the folder itself") << true << "." << true << "base"
                                           << "" << false;
        QTest::newRow("a name in the folder") << true << "x.zip" << true << "base"
                                              << "x.zip" << false;
        QTest::newRow("the template") << true << "../out/<StorageName>.zip" << true << "out"
                                      << "Holiday 20.zip" << false;
        // Underscores go into the expanded name only. "Holiday 20" becomes "Holiday_20", while the
        // space typed in ".tar gz" stays.
        QTest::newRow("the template, underscores in the name only")
            << true << "../out/<StorageName>.tar gz" << true << "out"
            << "Holiday_20.tar gz" << true;
        // The path runs through the archive as if it were a folder, and the destination is the
        // folder d stored in it.
        QTest::newRow("a folder inside an archive")
            << false << "<tree>/a.ztst/d/new.txt" << true << "a.ztst/d"
            << "new.txt" << false;
        QTest::newRow("a file is no folder") << false << "<tree>/out/file.txt/x" << false << ""
                                             << "" << false;
    }

    void resolveDestinationFolder()
    {
        QFETCH(bool, withFolder);
        QFETCH(QString, text);
        QFETCH(bool, found);
        QFETCH(QString, destination);
        QFETCH(QString, specification);
        QFETCH(bool, underscores);
        // Written for every row: it makes the folder "out" exist, and it is the file that the last
        // row tries to use as a folder.
        fTree->file(QStringLiteral("out/file.txt"), "x");
        // The entry "d/" with no content makes d a folder of the archive, which the row with an
        // archive path needs.
        TTestArchive::Write(
            fTree->path(QStringLiteral("a.ztst")),
            {{QStringLiteral("d/"), QByteArray()}, {QStringLiteral("d/f.txt"), "inner"}});
        const TZelvoFolderPtr base = withFolder ? diskFolder(QStringLiteral("base"),
                                                             {QStringLiteral("Holiday 2019.jpg"),
                                                              QStringLiteral("Holiday 2020.jpg")})
                                                : TZelvoFolderPtr();
        text.replace(QStringLiteral("<tree>"), fTree->path());

        // Both outputs start with values no call should leave. The pointer is not null and points
        // at nothing, so finding it null after a failure proves that the call cleared it; "left
        // over" shows that even an empty specification is written.
        TZelvoFolder *destFolder = reinterpret_cast<TZelvoFolder *>(quintptr(1));
        QString spec = QStringLiteral("left over");
        const bool result
            = ResolveDestinationFolder(base.get(), text, underscores, destFolder, spec);
        // On success the caller owns the folder. It is wrapped before the first QCOMPARE, which
        // returns from the test on a mismatch and would leak it. After a failure nothing is
        // wrapped, because the pointer might still hold the starting value.
        const TZelvoFolderPtr owned(result ? destFolder : nullptr);
        QCOMPARE(result, found);
        if (!found) {
            QVERIFY(!destFolder);
            return;
        }
        QVERIFY(destFolder && destFolder->Folder());
        QCOMPARE(destFolder->Folder()->ZelvoPath(), fTree->path(destination));
        QCOMPARE(spec, specification);
    }

    // Without a folder a text that is no disk path is left as the specification.
    void resolveDestinationFolderWithoutAFolder()
    {
        TZelvoFolder *destFolder = nullptr;
        QString spec;
        // False does not mean that the specification is untouched: the text is still handed back,
        // and in the second call with its template already expanded.
        QVERIFY(
            !ResolveDestinationFolder(nullptr, QStringLiteral("new.zip"), false, destFolder, spec));
        QVERIFY(!destFolder);
        QCOMPARE(spec, QStringLiteral("new.zip"));
        QVERIFY(!ResolveDestinationFolder(
            nullptr, QStringLiteral("<StorageName>.zip"), true, destFolder, spec));
        QCOMPARE(spec, QStringLiteral("New_Storage.zip"));
    }

    // Pure text conversion, nothing is mounted. An empty result means that there is no address to
    // give to gio.
    void gioLocationOfVolume_data()
    {
        QTest::addColumn<QString>("fileSystem");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("expected");
        QTest::newRow("cifs") << "cifs"
                              << "//srv/share"
                              << "smb://srv/share";
        QTest::newRow("smb3, a folder") << "smb3"
                                        << "//srv/share/dir"
                                        << "smb://srv/share/dir";
        QTest::newRow("cifs without server") << "cifs"
                                             << "share"
                                             << "";
        // The colon between host and path is dropped: "srv:/export/home" becomes host srv and path
        // /export/home.
        QTest::newRow("nfs") << "nfs"
                             << "srv:/export/home"
                             << "nfs://srv/export/home";
        QTest::newRow("nfs4") << "nfs4"
                              << "10.0.0.2:/"
                              << "nfs://10.0.0.2/";
        // An nfs path must begin with a slash, so this source is refused. The sshfs rows accept
        // "h:docs" and put the slash in.
        QTest::newRow("nfs, relative") << "nfs4"
                                       << "srv:export"
                                       << "";
        QTest::newRow("sshfs, a folder") << "fuse.sshfs"
                                         << "u@h:/srv/data"
                                         << "sftp://u@h/srv/data";
        QTest::newRow("sshfs, the home folder") << "fuse.sshfs"
                                                << "u@h:"
                                                << "sftp://u@h";
        QTest::newRow("sshfs, inside home") << "fuse.sshfs"
                                            << "h:docs"
                                            << "sftp://h/docs";
        // The scheme is replaced and the rest kept: https becomes davs and http becomes dav. A
        // source without either scheme yields nothing.
        QTest::newRow("davfs") << "davfs"
                               << "https://h/remote.php/dav"
                               << "davs://h/remote.php/dav";
        QTest::newRow("davfs, plain http") << "fuse.davfs2"
                                           << "http://h/dav"
                                           << "dav://h/dav";
        QTest::newRow("davfs, no address") << "davfs"
                                           << "h:/dav"
                                           << "";
        QTest::newRow("another FUSE volume") << "fuse.rclone"
                                             << "remote:bucket"
                                             << "";
        QTest::newRow("no host") << "nfs"
                                 << ":/export"
                                 << "";
    }

    void gioLocationOfVolume()
    {
        QFETCH(QString, fileSystem);
        QFETCH(QString, source);
        QFETCH(QString, expected);
        QCOMPARE(GioLocationOfVolume(fileSystem, source), expected);
    }

    // A drive list over a mount table of the test's own: the mounted and automount drives, then
    // network volumes that went away (the table rewritten without them) reconnected through gio.
    void connectDrive()
    {
        // Automount points are listed only outside the system's folders, where /tmp counts (the
        // tree is there, and so may be the build folder): /mnt where we may write, as root does.
        const QString base = QFileInfo(QStringLiteral("/mnt")).isWritable() ? QStringLiteral("/mnt")
                                                                            : QDir::currentPath();
        // The folder gets a random name and is deleted at the end of the test. Adding "-missing"
        // to that name gives a path beside it that was never created.
        const QTemporaryDir outside(base + QStringLiteral("/zelvo-automount-XXXXXX"));
        QVERIFY(outside.isValid());
        const QString autoPoint = outside.path();
        const QString missingAutoPoint = outside.path() + QStringLiteral("-missing");
        QByteArray table = MountLine(1, "/", "ext4", "/dev/vda");
        table += MountLine(2, "/mnt/data", "ext4", "/dev/vdb1");
        table += MountLine(3, autoPoint, "autofs", "systemd-1");
        table += MountLine(4, missingAutoPoint, "autofs", "systemd-1");
        // Kept apart from the table so that the file can later be rewritten without these two
        // lines.
        const QByteArray networkLines = MountLine(5, "/mnt/share", "cifs", "//srv/share")
                                        + MountLine(6, "/mnt/cloud", "fuse.rclone", "remote:b");
        fTree->file(QStringLiteral("mountinfo"), table + networkLines);
        // A removable block device with no line in the mount table is how the drive without a
        // medium gets into the list.
        fTree->folder(QStringLiteral("sys/block/sr0"));
        fTree->file(QStringLiteral("sys/block/sr0/removable"), "1\n");
        // Both sources point into the tree, so the mounts and devices of the machine do not enter
        // the list.
        TZelvoDriveSources sources;
        sources.mountInfoFile = fTree->path(QStringLiteral("mountinfo"));
        sources.sysRoot = fTree->path(QStringLiteral("sys"));
        TZelvoDrives drives(sources);
        QHash<QString, TZelvoDriveInfo *> byPoint;
        TZelvoDriveInfo *optical = nullptr;
        for (int i = 0; i < drives.Count(); ++i) {
            byPoint.insert(drives.GetDrive(i)->MountPoint(), drives.GetDrive(i));
            // Found by its device, since no line of the mount table gives it a mount point.
            if (drives.GetDrive(i)->Device() == u"/dev/sr0")
                optical = drives.GetDrive(i);
        }
        QVERIFY(optical);
        QVERIFY(byPoint.contains(autoPoint) && byPoint.contains(missingAutoPoint));
        QVERIFY(byPoint.contains("/mnt/share") && byPoint.contains("/mnt/cloud"));

        QVERIFY(!ConnectDrive(nullptr));
        QVERIFY(ConnectDrive(byPoint.value("/mnt/data")));
        QVERIFY(ConnectDrive(byPoint.value("/mnt/share")));
        // An automount point is listed as ghosted, not as mounted. Connecting succeeds when its
        // folder can be reached and fails without a message when the folder is missing.
        QCOMPARE(byPoint.value(autoPoint)->DriveMode(), dmGhosted);
        QVERIFY(ConnectDrive(byPoint.value(autoPoint)));
        QVERIFY(!ConnectDrive(byPoint.value(missingAutoPoint)));
        // The script writes its log before anything else, so a missing log shows that none of the
        // calls above started gio.
        QVERIFY(!QFileInfo::exists(fTree->path(QStringLiteral("gio.log"))));
        QVERIFY(fMessages.isEmpty());

        QVERIFY(!ConnectDrive(optical));
        QCOMPARE(fMessages, QStringList{GetLangText(40477)});
        fMessages.clear();

        // The network volumes go away.
        fTree->file(QStringLiteral("mountinfo"), table);
        TZelvoDriveInfo *share = byPoint.value("/mnt/share");
        // The list is not rebuilt. The same drive object has to notice that its line has gone from
        // the file, and the pointers taken earlier have to stay valid.
        QCOMPARE(share->DriveMode(), dmNoDisk);
        // The mount table still lacks the share after this call, so success is judged by gio's
        // exit code and not by a new mount.
        QVERIFY(ConnectDrive(share));
        QCOMPARE(fTree->read(QStringLiteral("gio.log")), QByteArray("mount\nsmb://srv/share\n"));
        qputenv("ZELVO_GIO_EXIT", "2");
        // A gio that fails leads to a logged warning and no dialog. Nothing follows the colon
        // because the fake prints no error text. The expectation has to be registered before the
        // call that logs.
        QTest::ignoreMessage(QtWarningMsg, "gio mount smb://srv/share failed: ");
        QVERIFY(!ConnectDrive(share));
        QVERIFY(fMessages.isEmpty());

        // A server that does not answer costs the bound, no more: the answer comes while gio
        // still hangs.
        qputenv("ZELVO_GIO_EXIT", "0");
        const QString gate = fTree->path(QStringLiteral("gio.gate"));
        qputenv("ZELVO_GIO_GATE", QFile::encodeName(gate));
        const QString done = fTree->path(QStringLiteral("gio.log.done"));
        // The two earlier calls have already left this file, and it would spoil the check that gio
        // is still running.
        QFile::remove(done);
        QVERIFY(!ConnectDrive(share));
        // A caller that had waited for the script to end would find this file, so its absence
        // shows that ConnectDrive() returned on its own limit.
        QVERIFY(!QFileInfo::exists(done));
        // gio given up on still ends in its own time.
        fTree->file(QStringLiteral("gio.gate"), "");
        // Waiting here also lets the script finish before cleanup() deletes the tree that it
        // writes to. The 60 s lie well above the script's own limit of about 30 s.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(done), 60000);
        qunsetenv("ZELVO_GIO_GATE");

        // GioLocationOfVolume() has no address for fuse.rclone, so the user is told about the
        // mount point, with a text other than the one for a missing gio.
        QVERIFY(!ConnectDrive(byPoint.value("/mnt/cloud")));
        QCOMPARE(fMessages,
                 QStringList{FormatLangArg(GetLangText(41912), QStringLiteral("/mnt/cloud"))});
        fMessages.clear();

        // Now no gio can be found at all. Unlike a gio that runs and fails, this does show a
        // message.
        qputenv("PATH", fTemp.path().toLocal8Bit() + "/empty");
        QVERIFY(!ConnectDrive(share));
        QCOMPARE(fMessages,
                 QStringList{FormatLangArg(GetLangText(41911), QStringLiteral("/mnt/share"))});
    }

    // A disk item asks its drive: the system's root is mounted. Any other item has nothing to
    // connect.
    void tryConnect()
    {
        QVERIFY(DiskFileFromPath(fTree->path())->TryConnect());
        QVERIFY(DiskFileFromPath(QStringLiteral("/"))->TryConnect());
        // An item that is not on the disk has no drive to ask, and that counts as connected, not
        // as a failure.
        QVERIFY(TTestFile::Make(QStringLiteral("MEM:/x"), 0, QDateTime(), {}, false)->TryConnect());
        QVERIFY(fMessages.isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_FileModelHelpers)
#include "tst_filemodelhelpers.moc"
