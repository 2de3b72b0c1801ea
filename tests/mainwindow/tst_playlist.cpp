// The play-list writer on a real folder tree: relative and full paths, which files count as
// music, the proposed name, cancelling, a failed write, saves over links, and the report to the
// change hub.
#include "mainwindow/m3uplaylist.h"

#include "../common/temptree.h"
#include "filesystem/diskfilesmodule.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofolder.h"
#include "filesystem/tzelvoupdateitemcontainer.h"
#include "tests/common/linkednames.h"

#include <QDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Records the hub's reports.
struct Reports : TZelvoUpdateItemContainer
{
    // From here the hub keeps a pointer to this object, so the destructor has to take it out
    // again. A Reports object must exist before the save it is meant to watch.
    Reports() { GlobalContainers()->RegisterUpdateItemContainer(this); }
    ~Reports() override { GlobalContainers()->UnRegisterUpdateItemContainer(this); }
    void
    UpdateItem(TZelvoFile *item, TZelvoUpdateType type, TZelvoHighLight highLight, qint32) override
    {
        // Other kinds of update, and additions without the highlight, are dropped, so the list
        // holds nothing but highlighted additions, in the order they were delivered.
        if (type == utAdded && highLight == hlHighlight)
            added.append(item->GetFileSystemPath());
    }
    QStringList added;
};

// The panel's folder with the selected items (paths below the tree).
TZelvoFolderPtr selection(const TempTree &tree, const QString &folder, const QStringList &items)
{
    TZelvoFolderPtr result(new TZelvoFolder(DiskFileFromPath(tree.path(folder))));
    // release() gives up the unique pointer, so nothing here deletes the item after AddFile has
    // it. An item need not lie below the folder: the row "a file from outside" adds Other/x.mp3 to
    // Music.
    for (const QString &item : items)
        result->AddFile(DiskFileFromPath(tree.path(item)).release(), true);
    return result;
}

} // namespace

// Each test builds its own tree and puts a function in the place of the save dialog, so
// CreateM3UPlaylist runs from selection to file without a window waiting for the user.
class tst_Playlist : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void writesLines_data();
    void writesLines();
    void noMusicNoDialog();
    void cancelWritesNothing();
    void failedWriteLeavesNoFile();
    void savesThroughLinks_data();
    void savesThroughLinks();

private:
    // The endings are mixed on purpose: .mp3, .WMA and .Mp3 must count as music whatever their
    // case, while .ogg and .flac must be left out. The folder sub/deep shows that a selected
    // folder is searched at every level, and Lists is a place to save outside Music.
    void makeTree(TempTree &tree)
    {
        tree.file(QStringLiteral("Music/a.mp3"), "a");
        tree.file(QStringLiteral("Music/c.ogg"), "c");
        tree.file(QStringLiteral("Music/sub/b.WMA"), "b");
        tree.file(QStringLiteral("Music/sub/d.flac"), "d");
        tree.file(QStringLiteral("Music/sub/deep/e.Mp3"), "e");
        tree.file(QStringLiteral("Other/x.mp3"), "x");
        tree.folder(QStringLiteral("Lists"));
    }
};

void tst_Playlist::initTestCase()
{
    InitializeDiskFiles();
}

void tst_Playlist::cleanupTestCase()
{
    FinalizeDiskFiles();
}

void tst_Playlist::cleanup()
{
    // Runs after every test and every data row. The functions set by the tests capture locals by
    // reference, so one left in place would point at a tree that is gone.
    SetPlaylistSaveDialog({});
}

void tst_Playlist::writesLines_data()
{
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<QString>("savedAs");
    QTest::addColumn<QString>("expected"); // "@" stands for the tree's path
    // The list is saved in the panel's folder and all the music lies below it, so the lines are
    // relative. Selecting Music/sub brings in b.WMA and deep/e.Mp3, but not d.flac.
    QTest::newRow("in the panel's folder")
        << QStringList{"Music/a.mp3", "Music/sub"} << "Music/list.m3u"
        << "a.mp3\nsub/b.WMA\nsub/deep/e.Mp3\n";
    // The same selection as above, but the list lands in Lists, so each line becomes a full path.
    QTest::newRow("saved elsewhere")
        << QStringList{"Music/a.mp3", "Music/sub"} << "Lists/list.m3u"
        << "@/Music/a.mp3\n@/Music/sub/b.WMA\n@/Music/sub/deep/e.Mp3\n";
    // One file outside the panel's folder turns the whole list to full paths, even a.mp3, which
    // lies right beside the list.
    QTest::newRow("a file from outside")
        << QStringList{"Music/a.mp3", "Other/x.mp3"} << "Music/list.m3u"
        << "@/Music/a.mp3\n@/Other/x.mp3\n";
    // The music lies above the list's folder here; the line is a full path, not "../a.mp3".
    QTest::newRow("in a subfolder of the panel's")
        << QStringList{"Music/a.mp3"} << "Music/sub/list.m3u"
        << "@/Music/a.mp3\n";
}

void tst_Playlist::writesLines()
{
    QFETCH(QStringList, selected);
    QFETCH(QString, savedAs);
    QFETCH(QString, expected);
    TempTree tree;
    makeTree(tree);
    QString proposed, initial, title;
    // Stands in for the dialog: it keeps what the writer proposed and answers with the row's path.
    // The three strings stay empty if it is never called, so the checks on them also prove that
    // the dialog was asked.
    SetPlaylistSaveDialog([&](const QString &p, const QString &i, const QString &t) {
        proposed = p;
        initial = i;
        title = t;
        return tree.path(savedAs);
    });
    Reports reports;
    // An existing list is replaced whole.
    tree.file(savedAs, QByteArray(4096, 'z'));
    auto folder = selection(tree, QStringLiteral("Music"), selected);
    QVERIFY(CreateM3UPlaylist(folder.get()));
    // The proposal is "00 - ", the panel folder's name and ".m3u", inside that folder. It is the
    // same for every row, as it is made before the user picks another place.
    QCOMPARE(proposed, tree.path(QStringLiteral("Music/00 - Music.m3u")));
    QCOMPARE(initial, tree.path(QStringLiteral("Music")));
    QVERIFY(!title.isEmpty());
    // With the tree at /tmp/t, "@/Other/x.mp3" becomes "/tmp/t/Other/x.mp3". Comparing the whole
    // content also catches any of the 4096 old bytes left behind the new lines.
    QCOMPARE(QString::fromUtf8(tree.read(savedAs)), expected.replace(u'@', tree.path()));
    // The hub delivers on a tick of its own, so the report is waited for.
    QTRY_COMPARE(reports.added, QStringList{tree.path(savedAs)});
}

void tst_Playlist::noMusicNoDialog()
{
    TempTree tree;
    makeTree(tree);
    bool asked = false;
    SetPlaylistSaveDialog([&](const QString &, const QString &, const QString &) {
        asked = true;
        return tree.path(QStringLiteral("Music/list.m3u"));
    });
    auto folder = selection(tree, QStringLiteral("Music"), {"Music/c.ogg", "Music/sub/d.flac"});
    TPlaylistFailure failure;
    // Set to another value beforehand, so that finding NoMusic below proves the call itself filled
    // it in.
    failure.Kind = TPlaylistFailure::Cancelled;
    QVERIFY(!CreateM3UPlaylist(folder.get(), &failure));
    QCOMPARE(failure.Kind, TPlaylistFailure::NoMusic);
    QVERIFY(!asked);
    QVERIFY(!tree.exists(QStringLiteral("Music/list.m3u")));
}

void tst_Playlist::cancelWritesNothing()
{
    TempTree tree;
    makeTree(tree);
    // An empty path is how the dialog's answer tells that the user cancelled.
    SetPlaylistSaveDialog(
        [](const QString &, const QString &, const QString &) { return QString(); });
    const QStringList before = QDir(tree.path(QStringLiteral("Music"))).entryList(QDir::Files);
    auto folder = selection(tree, QStringLiteral("Music"), {"Music/a.mp3"});
    TPlaylistFailure failure;
    QVERIFY(!CreateM3UPlaylist(folder.get(), &failure));
    QCOMPARE(failure.Kind, TPlaylistFailure::Cancelled);
    QCOMPARE(QDir(tree.path(QStringLiteral("Music"))).entryList(QDir::Files), before);
}

void tst_Playlist::failedWriteLeavesNoFile()
{
    TempTree tree;
    makeTree(tree);
    // The chosen name is a folder: the finished list cannot take its place.
    tree.folder(QStringLiteral("Music/list.m3u"));
    SetPlaylistSaveDialog([&](const QString &, const QString &, const QString &) {
        return tree.path(QStringLiteral("Music/list.m3u"));
    });
    Reports reports;
    // Hidden entries are listed too, so that a temporary file left behind under a dot name would
    // show up as a difference.
    const QStringList before
        = QDir(tree.path(QStringLiteral("Music")))
              .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    auto folder = selection(tree, QStringLiteral("Music"), {"Music/a.mp3"});
    // Must stand before the call. It also makes the test fail if the warning does not come.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Cannot write the play list"));
    TPlaylistFailure failure;
    QVERIFY(!CreateM3UPlaylist(folder.get(), &failure));
    QCOMPARE(failure.Kind, TPlaylistFailure::NotWritten);
    QVERIFY(!failure.Error.isEmpty());
    QCOMPARE(QDir(tree.path(QStringLiteral("Music")))
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             before);
    QTest::qWait(400); // past the hub's delivery tick: no report of a file that was not made
    QVERIFY(reports.added.isEmpty());
}

// A list saved over a symbolic link goes into the file the link leads to, and the link stays; over
// one of two hard links, the names stay one file.
void tst_Playlist::savesThroughLinks_data()
{
    QTest::addColumn<bool>("symbolic");
    QTest::newRow("symbolic link") << true;
    QTest::newRow("hard link") << false;
}

void tst_Playlist::savesThroughLinks()
{
    QFETCH(bool, symbolic);
    TempTree tree;
    makeTree(tree);
    const QString real = tree.file(QStringLiteral("Lists/real.m3u"), "old\n");
    const QString name = tree.path(QStringLiteral("Music/list.m3u"));
    QVERIFY(linkednames::Make(real, name, symbolic));
    SetPlaylistSaveDialog([&](const QString &, const QString &, const QString &) { return name; });
    auto folder = selection(tree, QStringLiteral("Music"), {"Music/a.mp3"});
    QVERIFY(CreateM3UPlaylist(folder.get()));
    // The line is relative to Music, the folder of the name that was chosen, although the data
    // ends up in Lists. Had the link's target decided, a full path would stand here.
    QCOMPARE(tree.read(QStringLiteral("Lists/real.m3u")), QByteArray("a.mp3\n"));
    // The content alone would not show whether the two names still lead to one file.
    QVERIFY(linkednames::StillLinked(real, name, symbolic));
}

QTEST_MAIN(tst_Playlist)
#include "tst_playlist.moc"
