// The folder-size cache, kept between runs, and the folder-size iterator counting a temporary
// tree.
#include "tests/filesystem/hubtestfolder.h"

#include "filesystem/filemodelmodule.h"
#include "filesystem/tfoldersizeiterator.h"
#include "filesystem/tzelvofilecollection.h"
#include "filesystem/tzelvofoldersubsize.h"
#include "foundation/settingsfolder.h"
#include "tests/common/temptree.h"

#include <QFile>
#include <QScopeGuard>
#include <QTest>

#include <sys/stat.h>

#include <memory>

using hubtest::TDiskTestItem;

namespace {

// Serves both kinds of report: a base folder's figures carry its path, a running total leaves the
// path empty.
struct TFolderReport
{
    QString folder;
    qint64 size;
    qint32 files;
    qint32 folders;
};

// What an iterator told its owner. The token is captured by the iterator's handlers, so its use
// count falls back to 1 once the iterator has freed itself.
struct TIteratorLog
{
    QStringList started;
    QList<TFolderReport> folderSizes;
    QList<TFolderReport> totals; // folder empty
    int finished = 0;
    // Starts at -1 so that "never finished" differs from a finished count of an empty tree, which
    // is 0.
    qint64 finishedSize = -1;
    quint32 finishedFiles = 0;
    quint32 finishedFolders = 0;
    // Each log has its own token, so several iterators in one test can be followed separately.
    std::shared_ptr<int> token = std::make_shared<int>(0);

    // The handlers write into this log through a bare pointer, so the log has to outlive the
    // iterator. The tests therefore wait for IteratorFreed() before the log leaves its scope.
    void Attach(TFolderSizeIterator *iterator)
    {
        // A local copy is captured because naming the member would only capture "this" and add no
        // reference. Four handlers with a copy each and the log's own make a use count of 5 after
        // Attach() returns.
        auto keep = token;
        iterator->OnFolderStart = [this, keep](TFolderSizeIterator *, TZelvoFile *folder) {
            started.append(folder->ZelvoPath());
        };
        iterator->OnFolderSize = [this, keep](TFolderSizeIterator *,
                                              TZelvoFile *folder,
                                              qint64 size,
                                              qint32 files,
                                              qint32 folders) {
            folderSizes.append({folder->ZelvoPath(), size, files, folders});
        };
        iterator->OnTotalSize
            = [this, keep](TFolderSizeIterator *, qint64 size, qint32 files, qint32 folders) {
                  totals.append({QString(), size, files, folders});
              };
        // The totals are copied inside the event: the iterator frees itself afterwards and can no
        // longer be asked.
        iterator->OnFinished = [this, keep](TFolderSizeIterator *sender) {
            ++finished;
            finishedSize = sender->Size();
            finishedFiles = sender->FileCount();
            finishedFolders = sender->FolderCount();
        };
    }
    bool IteratorFreed() const { return token.use_count() == 1; }
};

} // namespace

class TestFolderSizes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The global cache is shared by the whole process, and figures left by one test would be
    // summed into the next.
    void init() { GlobalFolderSubSize().Clear(); }
    // The wait runs the event loop, which lets items that are released late go away before the
    // count of living ones has to be 0.
    void cleanup() { QTRY_COMPARE(hubtest::gItemsAlive.load(), 0); }

    void cacheSumsAFolderTree_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("files");
        QTest::addColumn<int>("folders");
        // Size 10 + 5, files 2 + 1, folders 1 + 0: the entry of "/a" and the one of "/a/b" below
        // it.
        QTest::newRow("upper folder sums its tree") << "/a" << qint64(15) << 3 << 1;
        // A trailing slash makes no difference, neither when asking nor when adding ("/a/b/"
        // below).
        QTest::newRow("trailing slash") << "/a/" << qint64(15) << 3 << 1;
        QTest::newRow("lower folder") << "/a/b" << qint64(5) << 1 << 0;
        QTest::newRow("a sibling sorting just before") << "/a-b" << qint64(100) << 1 << 0;
        QTest::newRow("a sibling sorting just after") << "/ab" << qint64(1000) << 1 << 0;
        // A size of -1 means that nothing is known about the folder, as opposed to 0 for an empty
        // one.
        QTest::newRow("letter case is a different folder") << "/A" << qint64(-1) << 0 << 0;
        QTest::newRow("never counted") << "/zzz" << qint64(-1) << 0 << 0;
    }
    void cacheSumsAFolderTree()
    {
        QFETCH(QString, name);
        QFETCH(qint64, size);
        QFETCH(int, files);
        QFETCH(int, folders);
        TZelvoFolderSubSize cache;
        // An entry holds the figures of the folder itself, without what lies in its subfolders.
        // Sums over the tree are made when the cache is asked.
        cache.Add(QStringLiteral("/a"), 10, 2, 1, {});
        cache.Add(QStringLiteral("/a/b/"), 5, 1, 0, {});
        cache.Add(QStringLiteral("/a-b"), 100, 1, 0, {}); // "-" sorts before "/"
        cache.Add(QStringLiteral("/ab"), 1000, 1, 0, {});
        // "." sorts before "/" too. The name begins with "/a" without lying below it, so its 7
        // bytes must not show up in the 15 of "/a".
        cache.Add(QStringLiteral("/a.txt.d"), 7, 1, 0, {});

        QCOMPARE(cache.GetFolderSize(name), size);
        TZelvoFolderSizeItem item;
        QCOMPARE(cache.GetFolderSizeData(name, item), size >= 0);
        // On a miss the item reads as zeros, not as the -1 that GetFolderSize gives, hence the
        // std::max.
        QCOMPARE(item.Size, std::max<qint64>(size, 0));
        QCOMPARE(item.FileCount, files);
        QCOMPARE(item.FolderCount, folders);
        if (size >= 0)
            QCOMPARE(item.Status, 1);
    }

    void invalidationMarksUpAndDropsDown()
    {
        TZelvoFolderSubSize cache;
        const QDateTime date(QDate(2024, 5, 1), QTime(12, 0));
        cache.Add(QStringLiteral("/a"), 10, 2, 1, date);
        cache.Add(QStringLiteral("/a/b"), 5, 1, 1, date);
        cache.Add(QStringLiteral("/a/b/c"), 1, 1, 0, date);
        cache.Add(QStringLiteral("/a-b"), 100, 1, 0, date);

        // Before this call "/a" sums to 10 + 5 + 1 = 16. The named entry is kept but marked
        // invalid, the one below it is dropped, and 15 remains.
        cache.Invalidate(QStringLiteral("/a/b"));
        TZelvoFolderSizeItem item;
        QVERIFY(cache.GetFolderSizeData(QStringLiteral("/a"), item));
        QCOMPARE(item.Size, 11 + 4); // /a/b keeps its own figures; /a/b/c is gone
        QCOMPARE(item.Status, 0);    // every folder above an invalid one reads invalid
        QCOMPARE(cache.GetFolderSize(QStringLiteral("/a/b/c")), -1);
        QCOMPARE(cache.GetFolderSize(QStringLiteral("/a")), 15);

        // Now "/a/b" lies below the named folder and goes, leaving the 10 bytes of "/a" itself.
        cache.Invalidate(QStringLiteral("/a/"));
        QCOMPARE(cache.GetFolderSize(QStringLiteral("/a/b")), -1);
        QCOMPARE(cache.GetFolderSize(QStringLiteral("/a")), 10);
        QCOMPARE(cache.GetFolderSize(QStringLiteral("/a-b")), 100); // the neighbour is untouched

        // Counting again makes the entry valid.
        cache.Add(QStringLiteral("/a"), 12, 3, 0, date);
        // Adding a known folder again overwrites its figures: 12, not 10 + 12.
        QVERIFY(cache.GetFolderSizeData(QStringLiteral("/a"), item));
        QCOMPARE(item.Status, 1);
        QCOMPARE(item.Size, 12);

        // Invalidating an unknown folder creates no entry: "/a" and "/a-b" are the two that
        // remain.
        cache.Invalidate(QStringLiteral("/never"));
        QCOMPARE(cache.Count(), 2);
        // A folder never counted itself still drops what was counted below it, so that counting
        // it later cannot sum in stale entries.
        cache.Add(QStringLiteral("/n/sub"), 5, 1, 0, date);
        cache.Invalidate(QStringLiteral("/n"));
        QCOMPARE(cache.GetFolderSize(QStringLiteral("/n/sub")), -1);
    }

    void iteratorCountsATree()
    {
        hubtest::TTestFolderClasses classes;
        TempTree tree;
        tree.file(QStringLiteral("a/one.txt"), QByteArray(10, 'x'));
        tree.file(QStringLiteral("a/two.txt"), QByteArray(20, 'x'));
        tree.file(QStringLiteral("a/sub/three.txt"), QByteArray(5, 'x'));
        // An empty folder adds to the folder count and nothing else.
        tree.folder(QStringLiteral("a/sub/deep"));
        tree.file(QStringLiteral("b.txt"), QByteArray(7, 'x'));
        tree.file(QStringLiteral("c/four.txt"), QByteArray(3, 'x'));
        // A linked folder is not followed: its files would count twice.
        QVERIFY(
            QFile::link(tree.path(QStringLiteral("a/sub")), tree.path(QStringLiteral("a/link"))));
        // An old entry below a counted folder is replaced.
        GlobalFolderSubSize().Add(tree.path(QStringLiteral("a/sub/gone")), 999, 9, 9, {});

        // Two folders and a plain file form the base. The file tells the running totals apart from
        // the figures kept per base folder.
        TZelvoFileCollection items;
        items.AddFile(new TDiskTestItem(tree.path(QStringLiteral("a"))));
        items.AddFile(new TDiskTestItem(tree.path(QStringLiteral("b.txt"))));
        items.AddFile(new TDiskTestItem(tree.path(QStringLiteral("c"))));

        TIteratorLog log;
        auto *iterator = new TFolderSizeIterator;
        log.Attach(iterator);
        iterator->Iterate(items);
        iterator = nullptr; // it frees itself
        // Events are delivered only while the event loop runs, which this macro does as it waits.
        // The finish event comes before the iterator is gone, so its release is awaited
        // separately.
        QTRY_COMPARE_WITH_TIMEOUT(log.finished, 1, 60000);
        QTRY_VERIFY(log.IteratorFreed());

        // The start event is sent for base folders only, in the order of the collection: neither
        // b.txt nor the subfolders of "a" appear.
        QCOMPARE(log.started,
                 (QStringList{tree.path(QStringLiteral("a")), tree.path(QStringLiteral("c"))}));
        QCOMPARE(log.folderSizes.size(), 2);
        // a: three files of 35 bytes; the folders a, sub and deep (the link is skipped).
        QCOMPARE(log.folderSizes[0].size, 35);
        QCOMPARE(log.folderSizes[0].files, 3);
        QCOMPARE(log.folderSizes[0].folders, 3);
        // One file of 3 bytes, and the folder "c" counts itself.
        QCOMPARE(log.folderSizes[1].size, 3);
        QCOMPARE(log.folderSizes[1].files, 1);
        QCOMPARE(log.folderSizes[1].folders, 1);
        // When finished the iterator holds the base folders only; the base file shows in the
        // last running total alone.
        QCOMPARE(log.finishedSize, 38);
        // Sums of the two folder reports: 3 + 1 files, and 3 + 1 folders with both base folders
        // included.
        QCOMPARE(log.finishedFiles, 4u);
        QCOMPARE(log.finishedFolders, 4u);
        // Must hold before last() is called, which is not allowed on an empty list.
        QVERIFY(!log.totals.isEmpty());
        // b.txt adds its 7 bytes and one file to the base folders' 38 bytes and 4 files; the
        // folder count stays 4.
        QCOMPARE(log.totals.last().size, 38 + 7);
        QCOMPARE(log.totals.last().files, 5);
        QCOMPARE(log.totals.last().folders, 4);

        // The cache holds each folder's own files.
        TZelvoFolderSizeItem item;
        // The size read back is the sum over the tree: 30 bytes in "a" itself and 5 in "sub".
        QVERIFY(GlobalFolderSubSize().GetFolderSizeData(tree.path(QStringLiteral("a")), item));
        QCOMPARE(item.Size, 35);
        QCOMPARE(item.FileCount, 3);
        // One less than in the report above: an entry counts the subfolders of its folder (sub in
        // a, deep in sub), not the folder itself.
        QCOMPARE(item.FolderCount, 2);
        QCOMPARE(item.Status, 1);
        QCOMPARE(GlobalFolderSubSize().GetFolderSize(tree.path(QStringLiteral("a/sub"))), 5);
        // The entry planted before the run is gone, as its 999 bytes would otherwise be summed
        // into "a".
        QCOMPARE(GlobalFolderSubSize().GetFolderSize(tree.path(QStringLiteral("a/sub/gone"))), -1);
        QCOMPARE(GlobalFolderSubSize().GetFolderSize(tree.path(QStringLiteral("a/link"))), -1);
    }

    void iteratorWithoutCountingTheBase()
    {
        hubtest::TTestFolderClasses classes;
        TempTree tree;
        tree.file(QStringLiteral("f/1.txt"), QByteArray(4, 'x'));
        tree.file(QStringLiteral("f/2.txt"), QByteArray(6, 'x'));
        TZelvoFileCollection items;
        items.AddFile(new TDiskTestItem(tree.path(QStringLiteral("f"))));

        TIteratorLog log;
        auto *iterator = new TFolderSizeIterator;
        // Leaves the base folder itself out of the folder count; its files are counted all the
        // same.
        iterator->SetCountBase(false);
        log.Attach(iterator);
        iterator->Iterate(items);
        QTRY_COMPARE_WITH_TIMEOUT(log.finished, 1, 60000);
        QCOMPARE(log.folderSizes.size(), 1);
        QCOMPARE(log.folderSizes[0].size, 10);
        QCOMPARE(log.folderSizes[0].files, 2);
        // "f" has no subfolders, so nothing remains to count. With the base counted this would be
        // 1, as for "c" in iteratorCountsATree().
        QCOMPARE(log.folderSizes[0].folders, 0);
        QTRY_VERIFY(log.IteratorFreed());
    }

    void abortSilencesTheOwnerAndFreesTheIterator()
    {
        hubtest::TTestFolderClasses classes;
        TempTree tree;
        tree.file(QStringLiteral("x/1.txt"), QByteArray(4, 'x'));
        tree.file(QStringLiteral("y/2.txt"), QByteArray(4, 'x'));
        TZelvoFileCollection items;
        items.AddFile(new TDiskTestItem(tree.path(QStringLiteral("x"))));
        items.AddFile(new TDiskTestItem(tree.path(QStringLiteral("y"))));

        // Aborted right away: events run only on the main thread, which has not served any yet.
        {
            TIteratorLog log;
            auto *iterator = new TFolderSizeIterator;
            log.Attach(iterator);
            iterator->Iterate(items);
            iterator->Abort();
            // After a started run the iterator need not be gone when Abort() returns, so its
            // release is awaited. The wait also serves the event loop, which would deliver any
            // event that had not been silenced.
            QTRY_VERIFY_WITH_TIMEOUT(log.IteratorFreed(), 60000);
            QVERIFY(log.started.isEmpty());
            QVERIFY(log.totals.isEmpty());
            QCOMPARE(log.finished, 0);
        }
        // Aborted by the owner from inside its first event.
        {
            TIteratorLog log;
            auto *iterator = new TFolderSizeIterator;
            log.Attach(iterator);
            // Takes the place of the handler set by Attach(), whose token copy goes with it. The
            // new one captures the token again so that the use count still covers it.
            iterator->OnFolderStart
                = [&log, keep = log.token](TFolderSizeIterator *sender, TZelvoFile *folder) {
                      log.started.append(folder->ZelvoPath());
                      // Called while the iterator is still running this very handler. Freeing it
                      // on the spot would destroy the lambda in the middle of its own call.
                      sender->Abort();
                  };
            iterator->Iterate(items);
            QTRY_VERIFY_WITH_TIMEOUT(log.IteratorFreed(), 60000);
            // Only "x" was started; the abort in its start event kept "y" from being announced.
            QCOMPARE(log.started.size(), 1);
            QVERIFY(log.folderSizes.isEmpty());
            QVERIFY(log.totals.isEmpty());
            QCOMPARE(log.finished, 0);
        }
        // Never started: Abort frees it at once (the sanitizer reports a leak otherwise).
        TIteratorLog log;
        auto *idle = new TFolderSizeIterator;
        log.Attach(idle);
        idle->Abort();
        // A plain check without waiting: an iterator that never ran has to be gone when Abort()
        // returns.
        QVERIFY(log.IteratorFreed());
    }

    // What a save writes comes back whole: names with "|" and letters beyond ASCII, an entry
    // made invalid, and the trees summed as before.
    void keptBetweenRuns()
    {
        TempTree tree;
        const QString file = tree.path(QStringLiteral("FolderSizes.dat"));
        TZelvoFolderSubSize cache;
        cache.Add(QStringLiteral("/a"), 10, 2, 1, {});
        // "|" also separates the fields of a saved line, so the path can only be told from the
        // numbers by reading the fields from the end.
        cache.Add(QStringLiteral("/a/b|c"), 5, 1, 0, {});
        cache.Add(QStringLiteral("/a/Café"), 7, 1, 0, {});
        // 2^40 does not fit into 32 bits, so a size cut short on the way would be noticed.
        cache.Add(QStringLiteral("/big"), qint64(1) << 40, 2000000, 30000, {});
        cache.Add(QStringLiteral("/x"), 1, 1, 0, {});
        cache.Invalidate(QStringLiteral("/x"));
        // A line break cannot be kept in a format of one entry per line. This entry is left out
        // when saving: six are added, five come back.
        cache.Add(QStringLiteral("/line\nbreak"), 3, 1, 0, {});
        QVERIFY(cache.Changed());
        QVERIFY(cache.SaveToFile(file));
        // A successful save clears the mark of unsaved changes.
        QVERIFY(!cache.Changed());
        // The order of the fields is path with trailing slash, size, files, folders, status;
        // status 1 means valid.
        QVERIFY(tree.read(QStringLiteral("FolderSizes.dat")).contains("/a/b|c/|5|1|0|1\n"));

        TZelvoFolderSubSize again;
        again.LoadFromFile(file);
        // Entries that come from the file do not count as changes, so a run that only reads has
        // nothing to save.
        QVERIFY(!again.Changed());
        QCOMPARE(again.Count(), 5);
        TZelvoFolderSizeItem item;
        QVERIFY(again.GetFolderSizeData(QStringLiteral("/a"), item));
        // 10 + 5 + 7, with 2 + 1 + 1 files: both lower folders are found again below "/a".
        QCOMPARE(item.Size, 22);
        QCOMPARE(item.FileCount, 4);
        QCOMPARE(item.FolderCount, 1);
        QCOMPARE(item.Status, 1);
        QCOMPARE(again.GetFolderSize(QStringLiteral("/a/Café")), 7);
        QCOMPARE(again.GetFolderSize(QStringLiteral("/big")), qint64(1) << 40);
        QVERIFY(again.GetFolderSizeData(QStringLiteral("/x"), item));
        QCOMPARE(item.Status, 0);
        // Byte for byte the same, so the order of the lines does not depend on how the cache was
        // filled.
        QCOMPARE(again.SaveToBytes(), cache.SaveToBytes());
    }

    // A damaged or hostile file gives only its whole lines, never a crash or a wrong figure.
    void damagedFileGivesOnlyWholeLines_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("kept");
        const QStringList none;
        QTest::newRow("empty") << QByteArray() << none;
        QTest::newRow("text without fields") << QByteArray("hello\n|\n||||\n") << none;
        // Four fields instead of five. A missing field is not filled in with a default; the whole
        // line is dropped.
        QTest::newRow("a field missing") << QByteArray("/a|1|2|1\n") << none;
        QTest::newRow("no path") << QByteArray("|1|2|3|1\n") << none;
        QTest::newRow("negative size") << QByteArray("/a|-1|2|3|1\n") << none;
        // Numbers are digits only. Qt's own conversion would accept the sign here and the blank in
        // the next case but one.
        QTest::newRow("plus sign") << QByteArray("/a|+1|2|3|1\n") << none;
        QTest::newRow("blank in a number") << QByteArray("/a|1 |2|3|1\n") << none;
        QTest::newRow("size beyond 64 bits")
            << QByteArray("/a|99999999999999999999|2|3|1\n") << none;
        // 2147483648 is one more than a signed 32-bit count can hold; it must be refused, not
        // wrapped to a negative number.
        QTest::newRow("count beyond 32 bits") << QByteArray("/a|1|2147483648|3|1\n") << none;
        QTest::newRow("status 2") << QByteArray("/a|1|2|3|2\n") << none;
        // The length is given because the text would otherwise end at the zero byte. It is 13:
        // four bytes of path, eight of fields and the line break.
        QTest::newRow("a zero byte in the path") << QByteArray("/a\0b|1|2|3|1\n", 13) << none;
        // The first line ends in CR LF and the last one has no line break; both count as whole.
        // The two between them, broken UTF-8 and a size of "x", are dropped without stopping the
        // reading.
        QTest::newRow("good lines kept around bad ones")
            << QByteArray("/a|1|2|3|1\r\n\xff\xfe|||\n/b|x|2|3|1\n/c|4|5|6|0")
            << QStringList{"/a/", "/c/"};
        // The highest values that still fit, 2^63 - 1 and 2^31 - 1, are accepted.
        QTest::newRow("largest figures")
            << QByteArray("/a|9223372036854775807|2147483647|0|1\n") << QStringList{"/a/"};
    }
    void damagedFileGivesOnlyWholeLines()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, kept);
        TempTree tree;
        tree.file(QStringLiteral("FolderSizes.dat"), content);
        TZelvoFolderSubSize cache;
        cache.LoadFromFile(tree.path(QStringLiteral("FolderSizes.dat")));
        QStringList keys;
        // The kept entries are read back through a save. None of the paths expected here contains
        // "|", so the text before the first one is the whole key.
        for (const QByteArray &line : cache.SaveToBytes().split('\n')) {
            if (!line.isEmpty())
                keys << QString::fromUtf8(line.left(line.indexOf('|')));
        }
        QCOMPARE(keys, kept);
        // "/c" stands on the line without a line break, so its figures show that the last field
        // was read in full. Its status 0 is a legal value and has to come back as 0.
        if (kept.contains(QStringLiteral("/c/"))) {
            TZelvoFolderSizeItem item;
            QVERIFY(cache.GetFolderSizeData(QStringLiteral("/c"), item));
            QCOMPARE(item.Size, 4);
            QCOMPARE(item.FileCount, 5);
            QCOMPARE(item.FolderCount, 6);
            QCOMPARE(item.Status, 0);
        }
    }

    // What is no small regular file is not read: a pipe (nothing writes to it, so a read would
    // block), a folder, a file beyond the limit.
    void onlyARegularFileIsRead_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("pipe") << "pipe";
        QTest::newRow("folder") << "folder";
        QTest::newRow("too large") << "large";
    }
    void onlyARegularFileIsRead()
    {
        QFETCH(QString, kind);
        TempTree tree;
        const QString file = tree.path(QStringLiteral("FolderSizes.dat"));
        if (kind == u"pipe") {
            // Opening a pipe for reading waits for a writer by default, so a loader that did not
            // look at the kind of file first would hang here.
            QCOMPARE(mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        } else if (kind == u"folder") {
            tree.folder(QStringLiteral("FolderSizes.dat"));
        } else {
            // A good line comes first and the file is then grown. A loader that ignored the limit
            // and read it would find an entry, so a count of 0 cannot come from bad content.
            tree.file(QStringLiteral("FolderSizes.dat"), "/a|1|2|3|1\n");
            QFile large(file);
            // One byte beyond the limit, the smallest size that has to be refused.
            QVERIFY(large.resize(TZelvoFolderSubSize::MaxFileSize + 1));
        }
        TZelvoFolderSubSize cache;
        cache.LoadFromFile(file);
        QCOMPARE(cache.Count(), 0);
    }

    // The program's module reads the sizes of the last run at its start and saves them at its
    // end, into the settings folder; a run that counted nothing leaves the file alone.
    void moduleKeepsTheSizes()
    {
        TempTree tree;
        qputenv("ZELVO_SETTINGS_DIR", tree.folder(QStringLiteral("settings")).toUtf8());
        // The paths have to be worked out again after the variable changes, both here and when it
        // is removed.
        ResetProgramPaths();
        // A guard, because a failing check returns from the test early and the variable would
        // otherwise stay set for the tests after it.
        const auto unset = qScopeGuard([] {
            qunsetenv("ZELVO_SETTINGS_DIR");
            ResetProgramPaths();
        });
        const QString dat = QStringLiteral("settings/FolderSizes.dat");
        // Start and end with nothing counted in between: no file may appear.
        InitializeFileModel();
        FinalizeFileModel();
        QVERIFY(!tree.exists(dat));

        InitializeFileModel();
        GlobalFolderSubSize().Add(QStringLiteral("/kept"), 42, 3, 1, {});
        FinalizeFileModel();
        // The cache is emptied at the end, so the figure found after the next start can only come
        // from the file.
        QCOMPARE(GlobalFolderSubSize().Count(), 0);
        QCOMPARE(tree.read(dat), QByteArray("/kept/|42|3|1|1\n"));

        InitializeFileModel();
        QCOMPARE(GlobalFolderSubSize().GetFolderSize(QStringLiteral("/kept")), 42);
        FinalizeFileModel();
        QCOMPARE(tree.read(dat), QByteArray("/kept/|42|3|1|1\n"));
    }

    void iterateTwiceRaises()
    {
        TZelvoFileCollection items;
        TIteratorLog log;
        auto *iterator = new TFolderSizeIterator;
        log.Attach(iterator);
        // An empty collection is a valid run too: it still finishes and frees the iterator.
        iterator->Iterate(items);
        try {
            // No event loop runs between the two calls, so the iterator cannot have finished and
            // freed itself before the second one.
            iterator->Iterate(items);
            QFAIL("no exception");
        } catch (const EZelvoFileException &error) {
            QCOMPARE(error.message(), QStringLiteral("Cannot call more than once"));
        }
        // The refused call leaves the first run intact: it finishes once and the iterator is freed
        // as usual.
        QTRY_COMPARE(log.finished, 1);
        QTRY_VERIFY(log.IteratorFreed());
    }
};

// Runs without a display but with an application object, whose event loop the waiting checks need
// to receive the iterator's events.
QTEST_GUILESS_MAIN(TestFolderSizes)
#include "tst_foldersizes.moc"
