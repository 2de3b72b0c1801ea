/*
 * Puts folder objects on the real clipboard as data objects, or plain lists and text as other
 * programs offer them, and reads them back through FilesFromDataObject. What returns is compared
 * by class, by text path and by raw path bytes, since a file name need not be valid UTF-8. The
 * fixture redirects the temporary folder and initializes the disk module once, while init() builds
 * a fresh file tree for each test and cleanup() empties the clipboard before removing it. Tests
 * that drop text leave files outside that tree, in the shared temporary folder, and delete them
 * themselves.
 */
#include "filesystem/diskfilesmodule.h"
#include "filesystem/tzelvodataobject.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofilefolder.h"
#include "filesystem/tzelvofolders.h"
#include "foundation/settingsfolder.h"
#include "foundation/treefilerxml.h"
#include "foundation/ttreefilernode.h"
#include "platform/rawfiles.h"
#include "tests/common/temptree.h"
#include "tests/filesystem/teststorage.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A name that is not UTF-8 (Latin-1 "café.txt").
const QByteArray kRawName = QByteArrayLiteral("caf\xe9.txt");

// Puts a raw folder pointer returned by the decoding functions into an owning one, so it is freed
// on every way out of a test, a failed QVERIFY included. Null passes through and then tests as
// false, which the tests for undecodable data use.
TZelvoFolderPtr takeFolder(TZelvoFolder *folder)
{
    return TZelvoFolderPtr(folder);
}

// A disk folder object over folder holding the disk items of the given names (bytes), as a file
// list hands its selection over.
TZelvoFolderPtr diskSelection(const QString &folder, const QList<QByteArray> &names)
{
    // The file item leaves its unique_ptr by release(), so from here on the folder object has to
    // own it. The same goes for each item given to AddFile below.
    TZelvoFolderPtr result(
        GlobalFolders().CreateFolder(DiskFileFromPath(folder).release(), true, false));
    // The path is joined as bytes, not as a QString: a name such as kRawName holds a lone 0xE9
    // byte that text could not carry. The items keep the order of names, on which the index-based
    // checks of the tests depend.
    for (const QByteArray &name : names)
        result->AddFile(DiskFileFromRawPath(QFile::encodeName(folder) + '/' + name).release());
    return result;
}

// Lists the class of the folder object first, then that of its folder item, then those of the
// items in order. A selection of two files therefore gives four entries, and comparing two such
// lists also compares the item counts.
QStringList classesOf(const TZelvoFolder &folder)
{
    QStringList classes{folder.ClassName(), folder.Folder()->ClassName()};
    for (int i = 0; i < folder.Count(); ++i)
        classes.append(folder.GetFiles(i)->ClassName());
    return classes;
}

// These are text paths, folder item first. Names with invalid UTF-8 can look alike here although
// their bytes differ, so tests that care about such names compare relativeBytesOf() or
// DiskPathBytes() too.
QStringList pathsOf(const TZelvoFolder &folder)
{
    QStringList paths{folder.Folder()->ZelvoPath()};
    for (int i = 0; i < folder.Count(); ++i)
        paths.append(folder.GetFiles(i)->ZelvoPath());
    return paths;
}

// The bytes of the items' paths below root ("a.txt", "sub/inner.txt").
QList<QByteArray> relativeBytesOf(const TZelvoFolder &folder, const QString &root)
{
    // The slash belongs to the prefix, so the results start with the name itself: with root
    // "/tmp/t", "/tmp/t/sub/inner.txt" becomes "sub/inner.txt", and a sibling such as "/tmp/t2/a"
    // does not match by accident.
    const QByteArray prefix = QFile::encodeName(root) + '/';
    QList<QByteArray> result;
    for (int i = 0; i < folder.Count(); ++i) {
        const QByteArray bytes = DiskPathBytes(*folder.GetFiles(i));
        // A path outside root stays whole, so a wrong folder shows up in the failed comparison
        // instead of being cut to something plausible.
        result.append(bytes.startsWith(prefix) ? bytes.mid(prefix.size()) : bytes);
    }
    return result;
}

QClipboard *clipboard()
{
    return QGuiApplication::clipboard();
}

} // namespace

// The clipboard takes ownership of the QMimeData given to setMimeData, which is why the tests
// create those objects with new and leave them alone afterwards. Data objects that stay on the
// stack are passed to the decoding functions directly.
class tst_DataObject : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Dropped text becomes files in the program's temporary folder: keep them in ours.
        QVERIFY(fTemp.isValid());
        // This comes before GetProgramTempFolder() is asked, and the check after it proves that
        // the setting took effect. Without it the text drop tests would write into the user's real
        // temporary folder.
        qputenv("TMPDIR", QFile::encodeName(fTemp.path()));
        QVERIFY(GetProgramTempFolder().startsWith(fTemp.path()));
        InitializeDiskFiles();
    }
    void cleanupTestCase()
    {
        // A data object on the clipboard can hold disk items, so it is let go before the disk
        // module is finalized.
        clipboard()->clear();
        FinalizeDiskFiles();
    }
    void init()
    {
        fTree = std::make_unique<TempTree>();
        fTree->file(QStringLiteral("a.txt"), "alpha");
        fTree->file(QStringLiteral("sub/inner.txt"), "inner");
        fTree->file(QStringLiteral("other/x.txt"), "x");
        // The blank, the # and the % each need escaping in a URI. This name must appear there as
        // "with%20space%20%231%25.txt"; left as it is, the # would start a fragment and cut the
        // path short.
        fTree->file(QStringLiteral("with space #1%.txt"), "odd");
        // Created with the system call because the name has to reach the disk as these exact
        // bytes, and the byte 0xE9 before a dot is not valid UTF-8.
        const int fd = ::open((QFile::encodeName(fTree->path()) + '/' + kRawName).constData(),
                              O_CREAT | O_WRONLY,
                              0644);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
    void cleanup()
    {
        clipboard()->clear();
        // Text names cannot reach this one: the folder would not go away.
        ::unlink((QFile::encodeName(fTree->path()) + '/' + kRawName).constData());
        fTree.reset();
    }

    // Copy in one panel, paste in the other, through the real clipboard: the same folder and items
    // of the same classes come back, a name that is not UTF-8 included.
    void clipboardRebuildsTheSameDiskItems()
    {
        const TZelvoFolderPtr selection
            = diskSelection(fTree->path(), {"a.txt", "sub", kRawName, "with space #1%.txt"});
        QVERIFY(selection);
        // Given without handing over: the data object keeps its own copy.
        clipboard()->setMimeData(new TZelvoDataObject(selection.get(), false));

        const TZelvoFolderPtr pasted = takeFolder(FilesFromDataObject(clipboard()->mimeData()));
        QVERIFY(pasted);
        // Comparing with the original selection covers the folder object, its folder item and all
        // four items at once; the check after it pins the first class by name, so that both sides
        // being wrong in the same way would still fail.
        QCOMPARE(classesOf(*pasted), classesOf(*selection));
        QCOMPARE(classesOf(*pasted).first(), QStringLiteral("TZelvoFileFolder"));
        QCOMPARE(pathsOf(*pasted), pathsOf(*selection));
        // Text paths could agree even if the invalid byte had been altered on both sides, so the
        // bytes are compared as well. The expected list also fixes the order, and indexes 1 and 2
        // below rely on it: "sub" and the name that is not UTF-8.
        QCOMPARE(relativeBytesOf(*pasted, fTree->path()),
                 (QList<QByteArray>{"a.txt", "sub", kRawName, "with space #1%.txt"}));
        QVERIFY(pasted->GetFiles(1)->IsFolder());
        QVERIFY(pasted->GetFiles(2)->GetFileExists());
    }

    // The same round trip for entries inside an archive. They have no path on the file system, so
    // they must come back as storage items through the private format alone.
    void clipboardRebuildsTheSameStorageItems()
    {
        TTestStorageSetup storageClasses;
        // Entries whose name ends in a slash and that carry no content are the folders. They are
        // looked up below without that slash, as "d" and "d/e".
        const QString archive = TTestArchive::Write(fTree->path(QStringLiteral("a.ztst")),
                                                    {{QStringLiteral("d/"), QByteArray()},
                                                     {QStringLiteral("d/f.txt"), "inner file"},
                                                     {QStringLiteral("d/e/"), QByteArray()}});
        std::unique_ptr<TZelvoFile> d;
        std::unique_ptr<TZelvoFile> f;
        std::unique_ptr<TZelvoFile> e;
        {
            // The lock object lives just for this block. The items found under it outlive it and
            // have to remain usable for building the folder and for the round trip.
            TZelvoStorageLock storage(
                GlobalFolders().Storages().GetAndLockStorage(archive, true, false));
            QVERIFY(storage);
            d = storage->FindFile(QStringLiteral("d"));
            f = storage->FindFile(QStringLiteral("d/f.txt"));
            e = storage->FindFile(QStringLiteral("d/e"));
        }
        QVERIFY(d && f && e);
        // The entry "d" becomes the folder item, while "d/f.txt" and "d/e" become the items in it,
        // giving the expected list of one folder class and three file classes further down.
        TZelvoFolder *folder = GlobalFolders().CreateFolder(d.release(), true, false);
        QVERIFY(folder);
        folder->AddFile(f.release());
        folder->AddFile(e.release());
        // Classes and paths are noted before the hand-over: the data object then owns the folder,
        // and the clipboard owns the data object, so the raw pointer is not to be used after that.
        const QStringList classes = classesOf(*folder);
        const QStringList paths = pathsOf(*folder);
        auto *dataObject = new TZelvoDataObject(folder, true);
        // Nothing here lies on the file system: other programs are offered no files.
        QCOMPARE(dataObject->formats(), QStringList{ZelvoMime::ZelvoFile});
        clipboard()->setMimeData(dataObject);

        const TZelvoFolderPtr pasted = takeFolder(FilesFromDataObject(clipboard()->mimeData()));
        QVERIFY(pasted);
        QCOMPARE(classesOf(*pasted),
                 (QStringList{"TZelvoStorageFolder",
                              "TZelvoStorageFile",
                              "TZelvoStorageFile",
                              "TZelvoStorageFile"}));
        QCOMPARE(classesOf(*pasted), classes);
        QCOMPARE(pathsOf(*pasted), paths);
        QVERIFY(pasted->GetFiles(1)->IsFolder());
        clipboard()->clear();
        // Storages are held by the global folders object and not by this test, so they are deleted
        // here rather than left for the tests that follow.
        GlobalFolders().Storages().DeleteAllStorages();
    }

    // Names that text or its XML form could bend: every one comes back byte for byte, through the
    // private format and through the desktop's lists. Each item lies in a folder whose own name
    // is as awkward, so the folder item is checked too. Where a bent form names another entry,
    // that entry exists ("newline.txt" beside "new\nline.txt").
    void awkwardNamesSurviveTheClipboard_data()
    {
        QTest::addColumn<QByteArray>("name");

        QTest::newRow("line feed") << QByteArray("new\nline.txt");
        // An XML reader turns a bare CR, and a CR LF pair, into a single LF unless the CR is
        // written in escaped form. This row and the two after it fail if the private format leaves
        // CRs to that rule.
        QTest::newRow("carriage return") << QByteArray("cr\rhere.txt");
        QTest::newRow("CR LF") << QByteArray("crlf\r\nname.txt");
        QTest::newRow("LF CR") << QByteArray("lfcr\n\rname.txt");
        QTest::newRow("line break at the end") << QByteArray("ends\n");
        QTest::newRow("tab") << QByteArray("tab\there.txt");
        QTest::newRow("tabs at the edges") << QByteArray("\tedges\t");
        QTest::newRow("leading blanks") << QByteArray("  leading.txt");
        QTest::newRow("trailing blanks") << QByteArray("trailing.txt  ");
        QTest::newRow("a line break between blanks") << QByteArray(" a \n b ");
        QTest::newRow("markup of a line break")
            << QByteArray("x<br/>y.txt"); // "x<br" holds ">y.txt"
        // These characters are the name itself, not markup. Decoding them once too often would
        // give a line feed and an ampersand, and thus another file name.
        QTest::newRow("character reference") << QByteArray("&#10;&amp;.txt");
        QTest::newRow("not UTF-8") << QByteArray("caf\xe9\n\xff.txt");
        // Valid UTF-8 whose code point has the same number as the raw byte 0xFF in the row above.
        // A form that writes stray bytes as code points of equal value would mix up the two.
        QTest::newRow("U+00FF") << QByteArray("\xc3\xbf.txt");
        // The byte 0x80 means the euro sign in Windows-1252, and the next row is the code point
        // U+0080. Neither may turn into the other or into the bare byte.
        QTest::newRow("euro sign") << QByteArray("\xe2\x82\xac.txt");
        QTest::newRow("U+0080") << QByteArray("\xc2\x80.txt");
        QTest::newRow("four-byte UTF-8") << QByteArray("\xf0\x9f\x98\x80.txt");
        // XML 1.0 cannot hold \x01 or \x1f, not even as character references, so the private
        // format needs some other way to carry these bytes.
        QTest::newRow("control characters") << QByteArray("\x01\x1f\x7f.txt");
    }
    void awkwardNamesSurviveTheClipboard()
    {
        QFETCH(QByteArray, name);
        // The folder is named as the item with a "d" in front; a name with a "/" is its own folder.
        const QByteArray relative = name.contains('/') ? name : "d" + name + '/' + name;
        const QByteArray root = QFile::encodeName(fTree->path());
        const QByteArray path = root + '/' + relative;
        QByteArray itemFolder;
        QByteArray itemName;
        // For "x<br/>y.txt" the folder is "x<br" below root and the name is ">y.txt". For the row
        // "tab" the folder is "dtab\there.txt" and the name "tab\there.txt", so both levels are
        // awkward.
        Platform::SplitPathBytes(path, itemFolder, itemName);
        QCOMPARE(Platform::MakeFolders(itemFolder), 0);
        const QByteArray top = root + '/' + relative.left(relative.indexOf('/'));
        // A failed QVERIFY or QCOMPARE returns from the function at once, so the removal sits in a
        // scope guard. It works on bytes and starts at the first path component, which takes the
        // file, its neighbour and the folder with it.
        const auto scrub = qScopeGuard([&] { Platform::RemoveTree(top); });
        for (const QByteArray &file : {path, itemFolder + "/newline.txt"}) {
            const int fd = ::open(file.constData(), O_CREAT | O_WRONLY, 0644);
            QVERIFY(fd >= 0);
            ::close(fd);
        }

        TZelvoFolderPtr selection(
            GlobalFolders().CreateFolder(DiskFileFromRawPath(itemFolder).release(), true, false));
        QVERIFY(selection);
        selection->AddFile(DiskFileFromRawPath(path).release());
        // Checked before the clipboard is involved, so that a mismatch further down can be put
        // down to the round trip and not to the building of the selection.
        QCOMPARE(DiskPathBytes(*selection->GetFiles(0)), path);
        clipboard()->setMimeData(new TZelvoDataObject(selection.get(), false));
        const QMimeData *offered = clipboard()->mimeData();

        // The offered data holds the private format beside the desktop's lists, and the private
        // one decides here: brokenPrivatePayloadYieldsNothing shows that a list beside it is not
        // used instead. The lists get their own check below.
        const TZelvoFolderPtr pasted = takeFolder(FilesFromDataObject(offered));
        QVERIFY(pasted);
        QCOMPARE(pasted->ClassName(), QStringLiteral("TZelvoFileFolder"));
        QCOMPARE(DiskPathBytes(*pasted->Folder()), itemFolder);
        QCOMPARE(pasted->Count(), 1);
        QCOMPARE(pasted->GetFiles(0)->ClassName(), QStringLiteral("TZelvoDiskFile"));
        QCOMPARE(DiskPathBytes(*pasted->GetFiles(0)), path);
        QVERIFY(pasted->GetFiles(0)->GetFileExists());
        // Gone by the time of the paste: still named by its own bytes, never by a bent form that
        // names another entry.
        QCOMPARE(::unlink(path.constData()), 0);
        const TZelvoFolderPtr late = takeFolder(FilesFromDataObject(offered));
        QVERIFY(late);
        QCOMPARE(DiskPathBytes(*late->GetFiles(0)), path);
        QVERIFY(!late->GetFiles(0)->GetFileExists());

        // The desktop's lists: one URI a line, every byte that could break a line or a URI
        // percent-encoded, read back to the same bytes.
        const QByteArray uriList = offered->data(QStringLiteral("text/uri-list"));
        const QByteArray uri = FileUriFromPath(path);
        QCOMPARE(uriList, uri + "\r\n");
        // The pattern proves that no raw blank, line break or control byte is left in the URI, but
        // it would accept a wrong escape such as %0B for a line feed. Reading the list back to the
        // same bytes covers that.
        QVERIFY2(QRegularExpression(QStringLiteral("^file://[A-Za-z0-9%/._~-]+$"))
                     .match(QString::fromLatin1(uri))
                     .hasMatch(),
                 uri.constData());
        QCOMPARE(PathsFromUriList(uriList), QList<QByteArray>{path});
        // This format opens with a line for the action and puts line feeds between the URIs, with
        // none after the last. The uri-list above ends each line, the last included, with CR LF.
        QCOMPARE(offered->data(QStringLiteral("x-special/gnome-copied-files")), "copy\n" + uri);
        for (const char *format : {"text/uri-list", "x-special/gnome-copied-files"}) {
            // A fresh object with one list and no private format forces the decoding through that
            // list, as with data from another program.
            QMimeData fromElsewhere;
            fromElsewhere.setData(QLatin1String(format), offered->data(QLatin1String(format)));
            // The file has been unlinked by now, so the paste has to take folder and name from the
            // URI alone, without looking for the file on disk.
            const TZelvoFolderPtr listed = takeFolder(FilesFromDataObject(&fromElsewhere));
            QVERIFY(listed);
            QCOMPARE(DiskPathBytes(*listed->Folder()), itemFolder);
            QCOMPARE(listed->Count(), 1);
            QCOMPARE(DiskPathBytes(*listed->GetFiles(0)), path);
        }
        // A name that is UTF-8 reads back through Qt's own URL parsing as well.
        if (Platform::IsTextRoundTrip(path)) {
            QCOMPARE(offered->urls().size(), 1);
            QCOMPARE(offered->urls().first().toLocalFile(), QFile::decodeName(path));
        }
    }

    // What another program reads of files copied or cut in Zelvo.
    void otherProgramsReadTheDesktopFormats_data()
    {
        QTest::addColumn<bool>("cut");
        QTest::newRow("copy") << false;
        QTest::newRow("cut") << true;
    }
    void otherProgramsReadTheDesktopFormats()
    {
        QFETCH(bool, cut);
        const TZelvoFolderPtr selection
            = diskSelection(fTree->path(), {"a.txt", kRawName, "with space #1%.txt"});
        auto *dataObject = new TZelvoDataObject(selection.get(), false);
        // The mark is set before the clipboard gets the object, because the clipboard owns it from
        // then on.
        dataObject->SetCutMark(cut);
        clipboard()->setMimeData(dataObject);
        const QMimeData *offered = clipboard()->mimeData();

        const QByteArray root = QUrl::fromLocalFile(fTree->path()).toEncoded();
        // The expected URIs are written out by hand, so FileUriFromPath is not compared with
        // itself. The single byte 0xE9 gives %E9; the UTF-8 form %C3%A9 would name a different
        // file.
        const QByteArrayList uris{
            root + "/a.txt", root + "/caf%E9.txt", root + "/with%20space%20%231%25.txt"};
        QCOMPARE(offered->formats(),
                 (QStringList{"text/uri-list",
                              "x-special/gnome-copied-files",
                              "application/x-kde-cutselection",
                              "text/plain",
                              "application/x-zelvo-file"}));
        QCOMPARE(offered->data(QStringLiteral("text/uri-list")), uris.join("\r\n") + "\r\n");
        QCOMPARE(offered->data(QStringLiteral("x-special/gnome-copied-files")),
                 (cut ? "cut\n" : "copy\n") + uris.join('\n'));
        // The mark is offered for copies too, as "0", so a reader has to look at the value and not
        // just at whether the format is present.
        QCOMPARE(offered->data(QStringLiteral("application/x-kde-cutselection")),
                 cut ? QByteArray("1") : QByteArray("0"));
        QCOMPARE(DataObjectIsCut(offered), cut);
        // Qt's own reading of the list, as a Qt program does it.
        const QList<QUrl> urls = offered->urls();
        QCOMPARE(urls.size(), 3);
        // Entry 1 is counted but not compared as text, since its lone 0xE9 byte has no text form
        // that leads back to the file. Its bytes are checked through PathFromFileUri further down.
        QCOMPARE(urls[0].toLocalFile(), fTree->path(QStringLiteral("a.txt")));
        QCOMPARE(urls[2].toLocalFile(), fTree->path(QStringLiteral("with space #1%.txt")));
        // Plain text cannot carry the invalid byte: fromUtf8 puts the replacement character U+FFFD
        // in its place. The paths are separated by line feeds, with none at the end.
        QCOMPARE(offered->text(),
                 fTree->path(QStringLiteral("a.txt")) + u'\n'
                     + QString::fromUtf8(QFile::encodeName(fTree->path()) + '/' + kRawName) + u'\n'
                     + fTree->path(QStringLiteral("with space #1%.txt")));
        // The name that is not UTF-8 comes back as its bytes.
        QCOMPARE(PathFromFileUri(uris[1]), QFile::encodeName(fTree->path()) + '/' + kRawName);

        // Handed back to Zelvo by a program that keeps only the list, every file is found again.
        QMimeData fromElsewhere;
        fromElsewhere.setData(QStringLiteral("text/uri-list"),
                              offered->data(QStringLiteral("text/uri-list")));
        const TZelvoFolderPtr pasted = takeFolder(FilesFromDataObject(&fromElsewhere));
        QVERIFY(pasted);
        QCOMPARE(relativeBytesOf(*pasted, fTree->path()),
                 (QList<QByteArray>{"a.txt", kRawName, "with space #1%.txt"}));
        for (int i = 0; i < pasted->Count(); ++i)
            QVERIFY(pasted->GetFiles(i)->GetFileExists());
    }

    // Lists as other programs put them on the clipboard ("$T" is the test folder as a URI path).
    void otherProgramsListsPasteIntoZelvo_data()
    {
        QTest::addColumn<QByteArray>("uriList");
        QTest::addColumn<QByteArray>("gnome");
        QTest::addColumn<QByteArray>("kde");
        QTest::addColumn<QString>("folder"); // below the test folder; "-" for nothing decoded
        QTest::addColumn<QByteArrayList>("items");
        QTest::addColumn<bool>("cut");

        QTest::newRow("a file manager's copy")
            << QByteArray("file://$T/a.txt\r\nfile://$T/sub\r\n")
            << QByteArray("copy\nfile://$T/a.txt\nfile://$T/sub") << QByteArray() << ""
            << QByteArrayList{"a.txt", "sub"} << false;
        QTest::newRow("comments, localhost, a trailing slash; web addresses skipped")
            << QByteArray("# comment\r\nfile://localhost$T/a.txt\r\nhttps://example.com/x\r\n"
                          "file://$T/sub/\r\n")
            << QByteArray() << QByteArray() << "" << QByteArrayList{"a.txt", "sub"} << false;
        QTest::newRow("the short form, a lone line feed")
            << QByteArray("file:$T/a.txt\n") << QByteArray() << QByteArray() << ""
            << QByteArrayList{"a.txt"} << false;
        QTest::newRow("cut by a GNOME program, without a uri-list")
            << QByteArray() << QByteArray("cut\nfile://$T/a.txt\nfile://$T/sub/inner.txt\n")
            << QByteArray() << "" << QByteArrayList{"a.txt", "sub/inner.txt"} << true;
        // The expected folder is the deepest one that holds all listed entries. A single
        // "sub/inner.txt" gives "sub", while the pair "sub/inner.txt" and "other/x.txt" in the
        // next row gives the test folder itself, written as an empty string.
        QTest::newRow("cut by a KDE program")
            << QByteArray("file://$T/sub/inner.txt\r\n") << QByteArray() << QByteArray("1") << "sub"
            << QByteArrayList{"sub/inner.txt"} << true;
        QTest::newRow("files of sibling folders go into their common folder")
            << QByteArray("file://$T/sub/inner.txt\r\nfile://$T/other/x.txt\r\n") << QByteArray()
            << QByteArray() << "" << QByteArrayList{"sub/inner.txt", "other/x.txt"} << false;
        QTest::newRow("percent-encoded bytes that are not UTF-8")
            << QByteArray("file://$T/caf%E9.txt\r\n") << QByteArray() << QByteArray() << ""
            << QByteArrayList{kRawName} << false;
        // The path behind the host name does exist on this machine, so a reader that ignored the
        // host would wrongly find a.txt here.
        QTest::newRow("another machine's files are not local")
            << QByteArray("file://elsewhere.invalid$T/a.txt\r\n") << QByteArray() << QByteArray()
            << "-" << QByteArrayList{} << false;
        // Nothing but the list is offered here. With the address offered as text as well, the same
        // kind of list leads to a link file, as textDropsMakeFiles shows.
        QTest::newRow("only web addresses")
            << QByteArray("https://example.com/\r\n") << QByteArray() << QByteArray() << "-"
            << QByteArrayList{} << false;
    }
    void otherProgramsListsPasteIntoZelvo()
    {
        QFETCH(QByteArray, uriList);
        QFETCH(QByteArray, gnome);
        QFETCH(QByteArray, kde);
        QFETCH(QString, folder);
        QFETCH(QByteArrayList, items);
        QFETCH(bool, cut);

        const QByteArray root
            = QUrl::fromLocalFile(fTree->path()).path(QUrl::FullyEncoded).toUtf8();
        auto *other = new QMimeData;
        // An empty column leaves the format out altogether; offering it with empty data would be a
        // different case.
        if (!uriList.isEmpty())
            other->setData(QStringLiteral("text/uri-list"), uriList.replace("$T", root));
        if (!gnome.isEmpty())
            other->setData(QStringLiteral("x-special/gnome-copied-files"),
                           gnome.replace("$T", root));
        if (!kde.isEmpty())
            other->setData(QStringLiteral("application/x-kde-cutselection"), kde);
        clipboard()->setMimeData(other);
        const QMimeData *offered = clipboard()->mimeData();

        const TZelvoFolderPtr pasted = takeFolder(FilesFromDataObject(offered));
        QCOMPARE(DataObjectIsCut(offered), cut);
        QCOMPARE(DataObjectHasFiles(offered), folder != QLatin1String("-"));
        // Not simply the opposite of DataObjectHasFiles: for a null data object both answer false,
        // as twoDropsMakeTwoFiles checks.
        QCOMPARE(DataObjectLacksFiles(offered), folder == QLatin1String("-"));
        if (folder == QLatin1String("-")) {
            QVERIFY(!pasted);
            return;
        }
        QVERIFY(pasted);
        QCOMPARE(pasted->ClassName(), QStringLiteral("TZelvoFileFolder"));
        QCOMPARE(pasted->Folder()->ZelvoPath(), fTree->path(folder));
        QCOMPARE(relativeBytesOf(*pasted, fTree->path()), items);
        for (int i = 0; i < pasted->Count(); ++i) {
            QCOMPARE(pasted->GetFiles(i)->ClassName(), QStringLiteral("TZelvoDiskFile"));
            QVERIFY(pasted->GetFiles(i)->GetFileExists());
        }
    }

    // Private payloads that cannot be decoded give nothing, also when the data offers files in
    // another format.
    void brokenPrivatePayloadYieldsNothing_data()
    {
        QTest::addColumn<QByteArray>("payload");

        // Qt Test calls the data function before init(), so fTree holds no tree yet and the valid
        // payload needs one of its own. That tree is gone when the rows run, but the payload is a
        // plain byte array.
        TempTree tree;
        tree.file(QStringLiteral("a.txt"));
        const TZelvoFolderPtr selection = diskSelection(tree.path(), {"a.txt"});
        const QByteArray valid = SaveFolderToGlobal(*selection);
        // The rows below cut and replace parts of this payload; if it were not the XML form, they
        // would no longer test what their names say.
        QVERIFY(valid.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>"));
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("zero bytes") << QByteArray(16, '\0');
        QTest::newRow("not XML") << QByteArray("\xff\xfe garbage \x01\x02");
        QTest::newRow("cut short") << valid.left(valid.size() / 2);
        // Opening and closing tags are renamed together, so the XML stays well formed and the
        // missing folder node is the one thing left to refuse.
        QTest::newRow("no folder node") << QByteArray(valid)
                                               .replace("<Folder", "<Elsewhere")
                                               .replace("</Folder", "</Elsewhere");
        // The folder item has this class too, and without a folder item there is no result at all.
        // An unknown class on an ordinary item merely loses that item, see
        // itemsThatCannotBeRestoredAreLeftOut.
        QTest::newRow("folder of an unknown class")
            << QByteArray(valid).replace("TZelvoDiskFile", "TNoSuchFile");
        // A reader that went one call deeper for each bracket could run out of stack on this; it
        // has to be refused like the other rows.
        QTest::newRow("deeply nested") << QByteArray(200000, '<');
    }
    void brokenPrivatePayloadYieldsNothing()
    {
        QFETCH(QByteArray, payload);
        QVERIFY(!takeFolder(LoadFolderFromGlobal(payload)));

        auto *data = new QMimeData;
        data->setData(QStringLiteral("application/x-zelvo-file"), payload);
        data->setData(QStringLiteral("text/uri-list"),
                      QUrl::fromLocalFile(fTree->path(QStringLiteral("a.txt"))).toEncoded());
        data->setText(QStringLiteral("some text"));
        clipboard()->setMimeData(data);
        QVERIFY(!takeFolder(FilesFromDataObject(clipboard()->mimeData())));
        // The question is answered from what is offered, without decoding it, so a yes does not
        // promise that FilesFromDataObject returns a folder.
        QVERIFY(DataObjectHasFiles(clipboard()->mimeData()));
    }

    // Builds the payload node by node: File 0 is a.txt, File 1 has an unknown class, File 2 is
    // absent and File 3 is "sub". The loader must go on past both gaps, and the result closes up
    // to two items in their old order.
    void itemsThatCannotBeRestoredAreLeftOut()
    {
        const TZelvoFolderPtr selection = diskSelection(fTree->path(), {"a.txt", "sub"});
        TTreeFilerNode tree;
        selection->Folder()->WriteToFiler(*tree.GetNodeByName(QStringLiteral("Folder")));
        selection->GetFiles(0)->WriteToFiler(*tree.GetNodes(QStringLiteral("File"), 0));
        tree.GetNodes(QStringLiteral("File"), 1)
            ->WriteString(QStringLiteral("ClassName"), QStringLiteral("TNoSuchFile"));
        // File[2] is missing altogether.
        selection->GetFiles(1)->WriteToFiler(*tree.GetNodes(QStringLiteral("File"), 3));

        const TZelvoFolderPtr pasted = takeFolder(LoadFolderFromGlobal(TTreeFilerXML::Save(tree)));
        QVERIFY(pasted);
        QCOMPARE(relativeBytesOf(*pasted, fTree->path()), (QByteArrayList{"a.txt", "sub"}));
    }

    // Dropped text becomes a file of its own in the program's temporary folder.
    void textDropsMakeFiles_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("asBrowserLink"); // also offered as a uri-list, as browsers do
        QTest::addColumn<QString>("namePattern");
        QTest::addColumn<QByteArray>("content");

        QTest::newRow("web address")
            << "http://example.com/some/page?x=1" << false << "^example\\.com\\.desktop$"
            << QByteArray("[Desktop Entry]\nType=Link\nName=example.com\n"
                          "URL=http://example.com/some/page?x=1\n");
        // Just the first line is taken as the address, and the port stays in the file name. A
        // backslash is an escape character in a desktop entry, so "a\b" is written there as
        // "a\\b".
        QTest::newRow("secure address with a port, lines after it")
            << "https://host.example:8080/a\\b\r\nsecond line\r\n"
            << false << "^host\\.example:8080\\.desktop$"
            << QByteArray("[Desktop Entry]\nType=Link\nName=host.example:8080\n"
                          "URL=https://host.example:8080/a\\\\b\n");
        QTest::newRow("a link dragged from a browser")
            << "https://example.org/" << true << "^example\\.org\\.desktop$"
            << QByteArray(
                   "[Desktop Entry]\nType=Link\nName=example.org\nURL=https://example.org/\n");
        // Text that is not an address is stored with LF line ends and a final one added where it
        // lacks it: "hello\r\nworld" becomes "hello\nworld\n". The last row already ends in a line
        // feed and gets no second one.
        QTest::newRow("plain text")
            << "hello\r\nworld" << false << "^tst\\d+\\.txt$" << QByteArray("hello\nworld\n");
        QTest::newRow("capitals are no web address")
            << "HTTP://example.com/" << false << "^tst\\d+\\.txt$"
            << QByteArray("HTTP://example.com/\n");
        QTest::newRow("an address without a host")
            << "http:///path" << false << "^tst\\d+\\.txt$" << QByteArray("http:///path\n");
        QTest::newRow("characters beyond Latin-1")
            << QString::fromUtf8("Grüße, 日本\n") << false << "^tst\\d+\\.txt$"
            << QString::fromUtf8("Grüße, 日本\n").toUtf8();
    }
    void textDropsMakeFiles()
    {
        QFETCH(QString, text);
        QFETCH(bool, asBrowserLink);
        QFETCH(QString, namePattern);
        QFETCH(QByteArray, content);

        auto *data = new QMimeData;
        data->setText(text);
        if (asBrowserLink)
            data->setData(QStringLiteral("text/uri-list"), text.toUtf8() + "\r\n");
        clipboard()->setMimeData(data);

        const TZelvoFolderPtr dropped = takeFolder(FilesFromDataObject(clipboard()->mimeData()));
        QVERIFY(dropped);
        QCOMPARE(dropped->ClassName(), QStringLiteral("TZelvoFileFolder"));
        QCOMPARE(dropped->Folder()->ZelvoPath(), GetProgramTempFolder());
        QCOMPARE(dropped->Count(), 1);
        const QString path = dropped->GetFiles(0)->ZelvoPath();
        QVERIFY2(QRegularExpression(namePattern).match(dropped->GetFiles(0)->GetName()).hasMatch(),
                 qPrintable(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), content);
        file.close();
        // The file lies in the program's temporary folder, which lasts for the whole run and is
        // not emptied by cleanup(). Left there, it could change the name that a later drop of the
        // same address receives.
        QVERIFY(file.remove());
    }

    void twoDropsMakeTwoFiles()
    {
        for (const QString &text :
             {QStringLiteral("same text"), QStringLiteral("http://example.net/")}) {
            const TZelvoFolderPtr first = takeFolder(FilesFromText(text));
            const TZelvoFolderPtr second = takeFolder(FilesFromText(text));
            QVERIFY(first && second);
            const QString firstPath = first->GetFiles(0)->ZelvoPath();
            const QString secondPath = second->GetFiles(0)->ZelvoPath();
            // Both files must still exist at this point: the second drop avoids the name taken by
            // the first, so "example.net.desktop" is followed by "example.net (1).desktop", with
            // the number before the extension. Hence the removal waits until the end of the round.
            QVERIFY(firstPath != secondPath);
            QVERIFY(QFile::exists(firstPath) && QFile::exists(secondPath));
            if (text.startsWith(QLatin1String("http")))
                QCOMPARE(second->GetFiles(0)->GetName(), QStringLiteral("example.net (1).desktop"));
            QVERIFY(QFile::remove(firstPath) && QFile::remove(secondPath));
        }
        // Empty text makes no file, and a null data object is a valid argument that answers no to
        // each question, so callers need not check for it first.
        QVERIFY(!FilesFromText(QString()));
        QVERIFY(!FilesFromDataObject(nullptr));
        QVERIFY(!DataObjectHasFiles(nullptr));
        QVERIFY(!DataObjectLacksFiles(nullptr));
        QVERIFY(!DataObjectIsCut(nullptr));
    }

    // A wrapped data object answers what this one does not render; the private format comes last.
    void wrappedDataObjectAnswersOtherFormats()
    {
        const TZelvoFolderPtr selection = diskSelection(fTree->path(), {"a.txt"});
        // Kept on the stack and read directly, because the clipboard would delete an object given
        // to it.
        TZelvoDataObject dataObject(selection.get(), false);
        auto wrapped = std::make_unique<QMimeData>();
        wrapped->setHtml(QStringLiteral("<b>a</b>"));
        // Offered by both objects on purpose. The format is listed once, and its data must be the
        // outer object's own list for a.txt, not this one; the HTML has no such rival and comes
        // through from the wrapped object.
        wrapped->setData(QStringLiteral("text/uri-list"), "file:///elsewhere");
        dataObject.SetShellDataObject(std::move(wrapped));

        QCOMPARE(dataObject.formats(),
                 (QStringList{"text/uri-list",
                              "x-special/gnome-copied-files",
                              "application/x-kde-cutselection",
                              "text/plain",
                              "text/html",
                              "application/x-zelvo-file"}));
        QCOMPARE(dataObject.html(), QStringLiteral("<b>a</b>"));
        QCOMPARE(dataObject.data(QStringLiteral("text/uri-list")),
                 QUrl::fromLocalFile(fTree->path(QStringLiteral("a.txt"))).toEncoded() + "\r\n");
        QVERIFY(!dataObject.hasFormat(QStringLiteral("image/png")));

        // Without a folder object only the wrapped formats remain.
        TZelvoDataObject empty(nullptr, false);
        QCOMPARE(empty.formats(), QStringList{});
        QVERIFY(!takeFolder(FilesFromDataObject(&empty)));
    }

private:
    // Removed together with the test object, after cleanupTestCase(), so TMPDIR points to an
    // existing folder during all tests.
    QTemporaryDir fTemp;
    std::unique_ptr<TempTree> fTree;
};

// The clipboard needs a QGuiApplication, which this macro creates; the guiless variant would not
// provide one.
QTEST_MAIN(tst_DataObject)
#include "tst_dataobject.moc"
