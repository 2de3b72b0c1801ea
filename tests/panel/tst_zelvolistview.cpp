// The file list showing and navigating folders, on real temporary folders and on scripted folders
// that list slowly on a thread, fail to open or end early: activation and the deferred listing,
// the focus after a listing, going up, background batches and their abort, the messages of failed
// listings, the list going away during a listing, refreshing in place, change reports from
// another process through the change hub, opening items and the keys.
#include "panel/tzelvolistview.h"

#include "filesystem/diskfilesmodule.h"
#include "filesystem/tshellexecuter.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofolderenumerationthread.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvohistory.h"
#include "filesystem/zelvochangenotify.h"
#include "filesystem/zelvoshellfiles.h"
#include "foundation/languages.h"
#include "panel/tzelvolistitem.h"
#include "panel/zelvoquicklocaterecord.h"

#include "foundation/threadcheck.h"
#include "foundation/tmainthreadcallqueue.h"
#include "foundation/tpathexiststhread.h"
#include "foundation/tzelvodrives.h"

#include "tests/common/changereports.h"
#include "tests/common/temptree.h"
#include "tests/filesystem/testfilesystem.h"
#include "tests/platform/silentvolume.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#ifdef ZELVO_THREAD_CHECK
// ThreadSanitizer's options for this test (the rest come from the environment): the shells the
// test starts are forked from a process with threads, and each child runs exec at once.
extern "C" const char *__tsan_default_options()
{
    return "die_after_fork=0";
}
#endif

namespace {

// A mount namespace of the test's own for its volumes: only possible while the process has one
// thread, so before the application starts.
void prepareMountNamespace()
{
    ScratchVolume::PrepareNamespace();
}
Q_CONSTRUCTOR_FUNCTION(prepareMountNamespace)

// What a scripted folder lists: names (files, or folders ending in "/"), slowly when asked, on a
// thread when threaded; it may refuse to open, or stop after some items as a listing that failed
// half-way.
struct TScript
{
    QStringList names;
    int delayMs = 0;
    // A pause of 1 ms after every so many items (0: none).
    int pauseEvery = 0;
    // One pause of pauseMs before the item at pauseAt (-1: none).
    int pauseAt = -1;
    int pauseMs = 0;
    // At pauseAt, also wait until the test lets the listing go on (gPauseHeld false).
    bool holdAtPause = false;
    int openDelayMs = 0;
    bool threaded = false;
    bool failOpen = false;
    int failAfter = -1;
};

QHash<QString, TScript> &scripts()
{
    static QHash<QString, TScript> table;
    return table;
}

std::atomic<int> gScriptedAlive{0};
std::atomic<int> gScriptedOpens{0};
std::atomic<bool> gPauseHeld{false};

// Lists the script of its folder item ("MEM:/name"), copied when the folder is made, so that a
// listing thread never reads the table the test changes.
class TScriptedFolder : public TZelvoFolder
{
    ZELVO_FOLDER_CLASS(TScriptedFolder)

public:
    explicit TScriptedFolder(std::unique_ptr<TZelvoFile> folderItem)
        : TZelvoFolder(std::move(folderItem))
    {
        ++gScriptedAlive;
        fScript = scripts().value(Folder() ? Folder()->ZelvoPath() : QString());
        if (fScript.threaded)
            AddFolderStates({fsThreadedEnumeration, fsUpdateDuringThread});
    }

    static const TZelvoFolderClass *GetFolderClass(const TZelvoFile *folder, bool)
    {
        if (folder && !folder->IsFileSystem() && folder->IsFolder()
            && folder->ZelvoPath().startsWith(QLatin1String("MEM:/")))
            return &ZelvoFolderClass<TScriptedFolder>();
        return nullptr;
    }

    bool InternalOpen() override
    {
        ++gScriptedOpens;
        sleepMs(fScript.openDelayMs);
        if (fScript.failOpen) {
            SetErrorMessage(QStringLiteral("no access"));
            return false;
        }
        fNext = 0;
        return true;
    }
    bool IterateItem(TZelvoFile *&zelvoFile) override
    {
        zelvoFile = nullptr;
        if (fScript.failAfter >= 0 && fNext >= fScript.failAfter) {
            SetListingFailed(QStringLiteral("read error"));
            return false;
        }
        if (fNext >= fScript.names.size())
            return false;
        sleepMs(fScript.delayMs);
        if (fScript.pauseEvery > 0 && fNext % fScript.pauseEvery == 0)
            sleepMs(1);
        if (fNext == fScript.pauseAt) {
            sleepMs(fScript.pauseMs);
            while (fScript.holdAtPause && gPauseHeld.load())
                sleepMs(1);
        }
        QString name = fScript.names.at(fNext++);
        const bool folder = name.endsWith(u'/');
        if (folder)
            name.chop(1);
        const QString path = Folder()->ZelvoPath() + u'/' + name;
        zelvoFile = (folder ? TTestFile::Folder(path, false)
                            : TTestFile::Make(path, name.size(), QDateTime(), {}, false))
                        .release();
        return true;
    }

protected:
    ~TScriptedFolder() override { --gScriptedAlive; }

private:
    static void sleepMs(int ms)
    {
        if (ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }

    TScript fScript;
    qsizetype fNext = 0;
};

QStringList numbered(const QString &prefix, int count)
{
    QStringList names;
    for (int i = 0; i < count; ++i)
        names.append(QStringLiteral("%1%2").arg(prefix).arg(i, 3, 10, QLatin1Char('0')));
    return names;
}

std::unique_ptr<TZelvoFile> memFolderItem(const QString &name)
{
    return TTestFile::Folder(QStringLiteral("MEM:/") + name, false);
}

TZelvoFolder *memFolder(const QString &name, const TScript &script)
{
    scripts().insert(QStringLiteral("MEM:/") + name, script);
    const std::unique_ptr<TZelvoFile> item = memFolderItem(name);
    return GlobalFolders().CreateFolder(item.get(), false, false);
}

TZelvoFolder *diskFolder(const QString &path)
{
    return DiskFolderFromPath(path);
}

// The names of the items in display order (".." for the up item).
QStringList names(const TZelvoListView &list)
{
    QStringList result;
    for (int i = 0; i < list.ItemCount(); ++i) {
        const TZelvoFile *file = static_cast<TZelvoListItem *>(list.Item(i))->File();
        result.append(file->IsUpFolder() ? QStringLiteral("..") : file->GetName());
    }
    return result;
}

QString focusedName(const TZelvoListView &list)
{
    const auto *item = static_cast<const TZelvoListItem *>(list.FocusedItem());
    if (!item)
        return QString();
    return item->File()->IsUpFolder() ? QStringLiteral("..") : item->File()->GetName();
}

QString shownPath(const TZelvoListView &list)
{
    return list.FolderItem() ? list.FolderItem()->ZelvoPath() : QString();
}

bool runShell(const QString &folder, const QString &script)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit
           && process.exitCode() == 0;
}

// A folder item without a parent.
class TOrphanItem : public TTestFile
{
public:
    TOrphanItem() { SetAttributes({waFolder}); }
    bool HasParent() const override { return false; }
    std::unique_ptr<TZelvoFile> GetParent() const override { return nullptr; }
    bool IsFileSystem() const override { return false; }
    QString GetFileSystemPath() const override { return QString(); }
    QString GetVirtualPath() const override { return Path(); }
};

// A list with its events recorded.
class TRecordedList : public TZelvoListView
{
public:
    TRecordedList()
    {
        resize(400, 300);
        OnFolderStartChange = [this](QObject *, TZelvoFolder *, TZelvoListChangingStatus status) {
            statuses.append(status);
        };
        OnFolderChanged = [this](QObject *) {
            ++changed;
        };
        OnEnumerationItemAvailable = [this](TZelvoFolder *, int &, TItemAvailableFlags flags) {
            batches.append(flags);
            countAtBatch.append(ItemCount());
        };
        OnEnumerationFinished = [this](QObject *) {
            ++finished;
        };
        OnDelayUpdate = [this](QObject *) {
            ++delayed;
        };
    }

    QList<TZelvoListChangingStatus> statuses;
    QList<TItemAvailableFlags> batches;
    QList<int> countAtBatch;
    int changed = 0;
    int finished = 0;
    int delayed = 0;
};

} // namespace

class TstZelvoListView : public QObject
{
    Q_OBJECT

    QStringList fMessages;

    // Activates the list with folder recorded, and waits for the deferred listing.
    static bool activate(TZelvoListView &list, TZelvoFolder *folder)
    {
        list.OpenFolder(folder, nullptr);
        const QString path = folder->Folder()->ZelvoPath();
        list.SetActivated(true);
        QElapsedTimer waited;
        waited.start();
        while ((list.DelayUpdatePending() || shownPath(list) != path || !list.Busy().isEmpty())
               && waited.elapsed() < 20000)
            QTest::qWait(5);
        return shownPath(list) == path && list.ItemCount() > 0;
    }

    static QString cannotOpen(const QString &error) { return GetLangText(40487) + error; }

    // Waits until no listing runs: disk folders list in the background.
    static bool listed(const TZelvoListView &list)
    {
        return QTest::qWaitFor(
            [&] {
                return !list.DelayUpdatePending() && list.Busy().isEmpty() && !list.NewFolder();
            },
            120000);
    }

private slots:
    void initTestCase()
    {
        LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false);
        InitializeDiskFiles();
        InitializeShellFiles();
        GlobalFolders().Add(ZelvoFolderClass<TScriptedFolder>());
        TZelvoListView::SetMessageHook([this](const QString &text) { fMessages.append(text); });
    }

    void cleanupTestCase()
    {
        TZelvoListView::SetMessageHook(nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(gScriptedAlive.load(), 0, 60000);
        GlobalFolders().Remove(ZelvoFolderClass<TScriptedFolder>());
        FinalizeShellFiles();
        FinalizeDiskFiles();
        FreeZelvoListWorkers();
    }

    void init() { fMessages.clear(); }

    // Before activation folders are only recorded, the last one wins and nothing is read or
    // reported; activation lists it 10 ms later, once.
    void activationListsTheLastRecordedFolder()
    {
        TempTree first;
        first.file(QStringLiteral("one"));
        TempTree second;
        second.file(QStringLiteral("two"));
        scripts().insert(QStringLiteral("MEM:/never"), TScript{{QStringLiteral("x")}});
        const int opensBefore = gScriptedOpens.load();
        const int aliveBefore = gScriptedAlive.load();

        TRecordedList list;
        QVERIFY(!list.Activated());
        QVERIFY(
            list.OpenFolder(memFolder(QStringLiteral("never"), {{QStringLiteral("x")}}), nullptr));
        QCOMPARE(gScriptedAlive.load(), aliveBefore + 1);
        QVERIFY(list.OpenFolder(diskFolder(first.path()), nullptr));
        // The first recorded folder went unlisted.
        QCOMPARE(gScriptedAlive.load(), aliveBefore);
        QCOMPARE(gScriptedOpens.load(), opensBefore);
        const std::unique_ptr<TZelvoFile> focus
            = DiskFileFromPath(second.path(QStringLiteral("two")));
        QVERIFY(list.OpenFolder(diskFolder(second.path()), focus.get()));
        QCOMPARE(list.ItemCount(), 0);
        QCOMPARE(shownPath(list), second.path());

        // Change reports before activation are ignored.
        const std::unique_ptr<TZelvoFile> added
            = DiskFileFromPath(second.path(QStringLiteral("two")));
        list.UpdateItem(added.get(), utAdded, hlNone, -1);
        QCOMPARE(list.ItemCount(), 0);

        list.SetActivated(true);
        QVERIFY(list.DelayUpdatePending());
        QTRY_COMPARE(list.delayed, 1);
        // The disk folder lists on its own thread after the delayed update.
        QTRY_COMPARE(list.statuses, (QList<TZelvoListChangingStatus>{lcsStart, lcsFinish}));
        QTRY_COMPARE(names(list), (QStringList{"..", "two"}));
        QCOMPARE(focusedName(list), QStringLiteral("two"));
        QCOMPARE(list.changed, 1);

        // Activation happens once; taking it back is an error.
        list.SetActivated(true);
        QVERIFY_THROWS_EXCEPTION(EZelvoFileException, list.SetActivated(false));
        QTest::qWait(50);
        QCOMPARE(list.delayed, 1);
    }

    // After a listing ".." is focused unless the item asked for is found; listing the shown
    // folder again keeps the focused item; going up focuses the folder left.
    void focusAfterListing()
    {
        TempTree tree;
        tree.file(QStringLiteral("a.txt"));
        tree.file(QStringLiteral("b.txt"));
        tree.file(QStringLiteral("sub/inner.txt"));
        TRecordedList list;
        QVERIFY(activate(list, diskFolder(tree.path())));
        QCOMPARE(names(list), (QStringList{"..", "sub", "a.txt", "b.txt"}));
        QCOMPARE(focusedName(list), QStringLiteral(".."));

        // An item asked for that is not there leaves "..".
        const std::unique_ptr<TZelvoFile> missing
            = DiskFileFromPath(tree.path(QStringLiteral("gone")));
        QVERIFY(list.OpenFolder(diskFolder(tree.path()), missing.get()));
        QVERIFY(listed(list));
        QCOMPARE(focusedName(list), QStringLiteral(".."));

        const std::unique_ptr<TZelvoFile> wanted
            = DiskFileFromPath(tree.path(QStringLiteral("b.txt")));
        QVERIFY(list.OpenFolder(diskFolder(tree.path()), wanted.get()));
        QVERIFY(listed(list));
        QCOMPARE(focusedName(list), QStringLiteral("b.txt"));

        // A re-list keeps the focus, also over a file added meanwhile.
        list.SetFocusedItem(list.Find(tree.path(QStringLiteral("a.txt"))));
        tree.file(QStringLiteral("0first.txt"));
        list.Refresh();
        QVERIFY(listed(list));
        QCOMPARE(names(list), (QStringList{"..", "sub", "0first.txt", "a.txt", "b.txt"}));
        QCOMPARE(focusedName(list), QStringLiteral("a.txt"));
        QCOMPARE(list.ItemIndex(), 3);

        // Into the folder by its item (Enter), then up again (Backspace): the folder left is
        // focused.
        list.SetFocusedItem(list.Find(tree.path(QStringLiteral("sub"))));
        QTest::keyClick(&list, Qt::Key_Return);
        QVERIFY(listed(list));
        QCOMPARE(shownPath(list), tree.path(QStringLiteral("sub")));
        QCOMPARE(names(list), (QStringList{"..", "inner.txt"}));
        QTest::keyClick(&list, Qt::Key_Backspace);
        QVERIFY(listed(list));
        QCOMPARE(shownPath(list), tree.path());
        QCOMPARE(focusedName(list), QStringLiteral("sub"));

        // ".." opens the folder above as well.
        QVERIFY(
            list.OpenFolderItem(DiskFileFromPath(tree.path(QStringLiteral("sub"))).get(), nullptr));
        QVERIFY(listed(list));
        list.SetFocusedItem(list.Item(0));
        QTest::keyClick(&list, Qt::Key_Return);
        QVERIFY(listed(list));
        QCOMPARE(shownPath(list), tree.path());
        QCOMPARE(focusedName(list), QStringLiteral("sub"));
    }

    // Back and forward follow the history; a list that may not browse stays where it is.
    void historyAndCanBrowse()
    {
        TempTree tree;
        tree.file(QStringLiteral("one/x"));
        tree.file(QStringLiteral("two/y"));
        TZelvoHistory history;
        TRecordedList list;
        list.SetHistory(&history);
        list.OnFolderChanged = [&](QObject *) {
            if (!history.HistoryLocked())
                history.ChangeFolder(list.FolderItem());
        };
        QVERIFY(activate(list, diskFolder(tree.path(QStringLiteral("one")))));
        QVERIFY(
            list.OpenFolderItem(DiskFileFromPath(tree.path(QStringLiteral("two"))).get(), nullptr));
        QVERIFY(listed(list));
        QCOMPARE(history.HistoryBackCount(), 1);

        QTest::keyClick(&list, Qt::Key_Left, Qt::AltModifier);
        QVERIFY(listed(list));
        QCOMPARE(shownPath(list), tree.path(QStringLiteral("one")));
        QTest::keyClick(&list, Qt::Key_Right, Qt::AltModifier);
        QVERIFY(listed(list));
        QCOMPARE(shownPath(list), tree.path(QStringLiteral("two")));
        QVERIFY(!list.BrowseForward());

        list.SetCanBrowse(false);
        QVERIFY(!list.BrowseBack());
        QVERIFY(!list.UpFolder());
        QVERIFY(!list.LocateItem(DiskFileFromPath(tree.path()).get(), nullptr));
        TZelvoFolder *kept = diskFolder(tree.path());
        list.SetFolder(kept); // refused: the folder stays the caller's
        QCOMPARE(shownPath(list), tree.path(QStringLiteral("two")));
        kept->Release();
    }

    // A slow folder that lists itself on a thread fills the list in batches, the first as soon
    // as it holds a screenful; a new folder opened meanwhile aborts it and no report of it comes
    // any more.
    void slowFolderFillsInBatchesAndIsAborted()
    {
        TempTree tree;
        tree.file(QStringLiteral("plain"));
        TScript slow;
        slow.names = numbered(QStringLiteral("item"), 40);
        slow.delayMs = 15;
        slow.threaded = true;
        TRecordedList list;
        QVERIFY(activate(list, diskFolder(tree.path())));
        list.statuses.clear();
        list.batches.clear();
        list.countAtBatch.clear();
        list.finished = 0;
        // A few rows a screen.
        list.resize(300, 110);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));

        QVERIFY(list.OpenFolder(memFolder(QStringLiteral("slow"), slow), nullptr));
        QVERIFY(list.Busy().contains(lvbUpdateThreaded));
        QVERIFY(list.NewFolder());
        QTRY_VERIFY_WITH_TIMEOUT(!list.batches.isEmpty(), 60000);
        QCOMPARE(shownPath(list), QStringLiteral("MEM:/slow"));
        QCOMPARE(list.statuses, (QList<TZelvoListChangingStatus>{lcsStart, lcsFinish}));
        QVERIFY(!list.NewFolder());
        QCOMPARE(list.batches.first(), (TItemAvailableFlags{afFolderOpen}));
        QTRY_VERIFY_WITH_TIMEOUT(list.batches.size() >= 2, 60000);
        QVERIFY(list.batches.at(1).contains(afFirstItem));
        // The first rows show while the folder is still being read, not at its end.
        QVERIFY2(list.countAtBatch.at(1) < 41,
                 qPrintable(QString::number(list.countAtBatch.at(1))));
        QCOMPARE(focusedName(list), QStringLiteral(".."));
        QTRY_VERIFY_WITH_TIMEOUT(list.Busy().isEmpty(), 60000);
        QVERIFY(list.batches.size() >= 2);
        QVERIFY(list.batches.last().contains(afFinished));
        QCOMPARE(list.ItemCount(), 41);
        QCOMPARE(names(list).mid(0, 3), (QStringList{"..", "item000", "item001"}));
        QCOMPARE(list.finished, 1);
        QVERIFY(fMessages.isEmpty());

        // The next slow folder is cut short by a folder opened meanwhile.
        slow.names = numbered(QStringLiteral("long"), 400);
        slow.delayMs = 10;
        const int aliveBefore = gScriptedAlive.load();
        QVERIFY(list.OpenFolder(memFolder(QStringLiteral("long"), slow), nullptr));
        QTRY_VERIFY_WITH_TIMEOUT(
            shownPath(list) == QStringLiteral("MEM:/long") && list.ItemCount() > 1, 10000);
        QVERIFY(list.OpenFolder(diskFolder(tree.path()), nullptr));
        QVERIFY(listed(list));
        QCOMPARE(names(list), (QStringList{"..", "plain"}));
        const int batchesBefore = list.batches.size();
        // Both slow folders are gone once the listing thread has ended; no report came after.
        QTRY_COMPARE_WITH_TIMEOUT(gScriptedAlive.load(), aliveBefore - 1, 60000);
        QTest::qWait(300);
        QCOMPARE(list.batches.size(), batchesBefore);
        QCOMPARE(names(list), (QStringList{"..", "plain"}));
    }

    // A large folder listed in the background over several batches is in order after every
    // batch (each batch's items merged with those sorted before, whose ties they share: all sizes
    // are equal, no item has a date) and ends complete; the list sorts new items again afterwards.
    // Its merges run on the main thread here (past the size where they run off it, rows wait at
    // the end until their merge is done: largeDiskFolderSortsItsBatchesOnThreads).
    void largeBackgroundListingStaysSorted_data()
    {
        QTest::addColumn<int>("sortType");
        QTest::newRow("name") << int(stNameAsc);
        QTest::newRow("size, ties by name") << int(stSizeAsc);
        QTest::newRow("date, ties by path") << int(stTimeDesc);
    }

    void largeBackgroundListingStaysSorted()
    {
        QFETCH(int, sortType);
        TZelvoListView::SetBackgroundSortMinimum(1000000);
        const auto restore = qScopeGuard(
            [] { TZelvoListView::SetBackgroundSortMinimum(TZelvoListView::BackgroundSortItems); });
        TScript many;
        many.names = numbered(QStringLiteral("f"), 60000);
        // Every batch's items fall all over the items before them.
        std::mt19937 random(5);
        std::shuffle(many.names.begin(), many.names.end(), random);
        many.pauseEvery = 60;
        many.threaded = true;
        TempTree tree;
        tree.file(QStringLiteral("x"));
        TRecordedList list;
        QVERIFY(activate(list, diskFolder(tree.path())));
        list.SetSortType(TZelvoFileSortType(sortType));
        list.batches.clear();
        int unsortedBatches = 0;
        list.OnEnumerationItemAvailable
            = [&](TZelvoFolder *folder, int &, TItemAvailableFlags flags) {
                  list.batches.append(flags);
                  for (int i = 1; i < list.ItemCount(); ++i) {
                      const TZelvoFile *a = static_cast<TZelvoListItem *>(list.Item(i - 1))->File();
                      const TZelvoFile *b = static_cast<TZelvoListItem *>(list.Item(i))->File();
                      if (folder->CompareItems(a, b, TZelvoFileSortType(sortType)) >= 0) {
                          ++unsortedBatches;
                          break;
                      }
                  }
              };
        QVERIFY(list.OpenFolder(memFolder(QStringLiteral("many"), many), nullptr));
        QTRY_VERIFY_WITH_TIMEOUT(list.Busy().isEmpty(), 60000);
        QVERIFY2(list.batches.size() >= 4, qPrintable(QString::number(list.batches.size())));
        QCOMPARE(unsortedBatches, 0);
        QCOMPARE(list.ItemCount(), 60001);
        QCOMPARE(list.ItemIndexCount(), 60001);
        QVERIFY(!list.SortLocked());
        if (sortType == stNameAsc)
            QCOMPARE(names(list).at(1), QStringLiteral("f000"));
        // Added afterwards, an item sorts into its place.
        QVERIFY(list.AddFile(
            TTestFile::Make(QStringLiteral("MEM:/many/f000a"), 5, QDateTime(), {}, false).release(),
            false,
            false));
        QTRY_VERIFY(!list.SortLocked());
        if (sortType == stNameAsc)
            QCOMPARE(names(list).at(2), QStringLiteral("f000a"));
    }

    // A large listing whose rows may wait at the end of the list for a later merge (merging
    // each batch would cost too much) shows all that came in order while the listing pauses,
    // long before it ends, and all of it in order at the end.
    void waitingRowsAreMergedWhileTheListingPauses()
    {
        constexpr int kItems = 40000;
        constexpr int kBeforePause = kItems - 10;
        TScript pausing;
        pausing.names = numbered(QStringLiteral("f"), kItems);
        std::mt19937 random(11);
        std::shuffle(pausing.names.begin(), pausing.names.end(), random);
        pausing.threaded = true;
        // Slow enough for many batches, each soon after the merge before.
        pausing.pauseEvery = 60;
        pausing.pauseAt = kBeforePause;
        pausing.holdAtPause = true;
        gPauseHeld = true;
        const auto release = qScopeGuard([] { gPauseHeld = false; });
        TempTree tree;
        tree.file(QStringLiteral("x"));
        TRecordedList list;
        QVERIFY(activate(list, diskFolder(tree.path())));
        const auto inOrder = [&list] {
            for (int i = 1; i < list.ItemCount(); ++i) {
                const TZelvoFile *a = static_cast<TZelvoListItem *>(list.Item(i - 1))->File();
                const TZelvoFile *b = static_cast<TZelvoListItem *>(list.Item(i))->File();
                if (list.Folder()->CompareItems(a, b, list.SortType()) >= 0)
                    return false;
            }
            return true;
        };
        QVERIFY(list.OpenFolder(memFolder(QStringLiteral("pausing"), pausing), nullptr));
        // The listing is held at its pause until the rows show: most of it came, in order,
        // while the listing has not ended.
        QTRY_VERIFY_WITH_TIMEOUT(list.ItemCount() > kBeforePause / 2 && inOrder(), 60000);
        QVERIFY(list.Busy().contains(lvbUpdateThreaded));
        QVERIFY(list.ItemCount() <= kBeforePause + 1);
        gPauseHeld = false;
        QTRY_VERIFY_WITH_TIMEOUT(list.Busy().isEmpty(), 60000);
        QCOMPARE(list.ItemCount(), kItems + 1);
        QVERIFY(inOrder());
        QCOMPARE(names(list).at(1), QStringLiteral("f000"));
    }

    // A large disk folder's batches are sorted on threads of their own before they join the
    // list: every batch leaves the list in order, and an item added meanwhile whose path comes
    // in a later batch stays once. Past the size where the merge of the rows runs off the main
    // thread too, the rows that come meanwhile wait at the end, and the list ends in order.
    void largeDiskFolderSortsItsBatchesOnThreads_data()
    {
        QTest::addColumn<int>("sortType");
        QTest::addColumn<bool>("mergedOffThread");
        QTest::newRow("name") << int(stNameAsc) << false;
        QTest::newRow("size, ties by name") << int(stSizeAsc) << false;
        QTest::newRow("date, ties by path") << int(stTimeAsc) << false;
        QTest::newRow("name, merged off the main thread") << int(stNameAsc) << true;
        QTest::newRow("date, merged off the main thread") << int(stTimeAsc) << true;
    }
    void largeDiskFolderSortsItsBatchesOnThreads()
    {
        QFETCH(int, sortType);
        QFETCH(bool, mergedOffThread);
        const auto type = TZelvoFileSortType(sortType);
        if (mergedOffThread)
            TZelvoListView::SetBackgroundSortMinimum(2000);
        const auto restore = qScopeGuard(
            [] { TZelvoListView::SetBackgroundSortMinimum(TZelvoListView::BackgroundSortItems); });
        constexpr int kFiles = 30000;
        TempTree tree;
        const QByteArray big = QFile::encodeName(tree.path(QStringLiteral("big")));
        QCOMPARE(::mkdir(big.constData(), 0755), 0);
        for (int i = 0; i < kFiles; ++i) {
            // Names out of their order on the disk, sizes and whole-second dates that tie.
            const QByteArray name
                = big + "/file" + QByteArray::number((i * 7919) % kFiles) + ".txt";
            const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            QVERIFY(fd >= 0);
            const struct timespec when[2] = {{1600000000 + i % 50, 0}, {1600000000 + i % 50, 0}};
            const bool made = ::ftruncate(fd, (i % 13) * 100) == 0 && ::futimens(fd, when) == 0;
            ::close(fd);
            QVERIFY(made);
        }
        TRecordedList list;
        QVERIFY(activate(list, diskFolder(tree.path())));
        list.SetSortType(type);
        int unsortedBatches = 0;
        bool addedMeanwhile = false;
        const QString twice
            = QFile::decodeName(big) + QStringLiteral("/file%1.txt").arg(kFiles - 1);
        bool sawMergePending = false;
        // Rows selected early keep their selection and sizes through every merge.
        int selectedFirst = 0;
        // The first row whose index, shown index or shown place is wrong, -1 while all stand.
        const auto misindexed = [&list] {
            for (int i = 0; i < list.ItemCount(); ++i) {
                TEasyItem *item = list.Item(i);
                if (item->Index() != i || item->ShownIndex() != i || list.ShownItem(i) != item)
                    return i;
            }
            return list.ShownCount() == list.ItemCount() ? -1 : list.ItemCount();
        };
        int misindexedAt = -1;
        list.OnEnumerationItemAvailable = [&](TZelvoFolder *folder, int &, TItemAvailableFlags) {
            sawMergePending = sawMergePending || list.SortPending();
            if (misindexedAt < 0)
                misindexedAt = misindexed();
            if (selectedFirst == 0) {
                for (int i = 1; i < list.ItemCount(); i += 97)
                    list.Item(i)->SetSelected(true);
                selectedFirst = list.SelectedCount();
            }
            for (int i = 1; i < list.ItemCount(); ++i) {
                const TZelvoFile *a = static_cast<TZelvoListItem *>(list.Item(i - 1))->File();
                const TZelvoFile *b = static_cast<TZelvoListItem *>(list.Item(i))->File();
                if (folder->CompareItems(a, b, type) >= 0) {
                    ++unsortedBatches;
                    break;
                }
            }
            if (!std::exchange(addedMeanwhile, true))
                list.AddFile(DiskFileFromPath(twice).release(), true, false); // sorted at once
        };
        QVERIFY(list.OpenFolderItem(DiskFileFromPath(QFile::decodeName(big)).get(), nullptr));
        QVERIFY(listed(list));
        QVERIFY(addedMeanwhile);
        if (!mergedOffThread)
            QCOMPARE(unsortedBatches, 0);
        QCOMPARE(sawMergePending, mergedOffThread);
        QCOMPARE(list.ItemCount(), kFiles + 1);
        QCOMPARE(list.ItemIndexCount(), kFiles + 1);
        QVERIFY(list.Find(twice));
        QTRY_VERIFY_WITH_TIMEOUT(!list.SortLocked() && !list.SortPending(), 60000);
        QCOMPARE(misindexedAt, -1);
        QCOMPARE(misindexed(), -1);
        int selected = 0;
        qint64 selectedSize = 0;
        for (int i = 0; i < list.ItemCount(); ++i) {
            const auto *item = static_cast<TZelvoListItem *>(list.Item(i));
            if (item->Selected()) {
                ++selected;
                selectedSize += item->File()->GetSize();
            }
        }
        QVERIFY(selectedFirst > 0);
        QCOMPARE(selected, selectedFirst);
        QCOMPARE(list.SelectedCount(), selected);
        QCOMPARE(list.GetFileSelectionSize(), selectedSize);
        for (int i = 1; i < list.ItemCount(); ++i) {
            const TZelvoFile *a = static_cast<TZelvoListItem *>(list.Item(i - 1))->File();
            const TZelvoFile *b = static_cast<TZelvoListItem *>(list.Item(i))->File();
            QVERIFY2(list.Folder()->CompareItems(a, b, type) < 0, qPrintable(b->ZelvoPath()));
        }
        // Every row is found by its path (the index spreads over its tables as it grows).
        for (int i = 0; i < list.ItemCount(); ++i) {
            auto *item = static_cast<TZelvoListItem *>(list.Item(i));
            QVERIFY2(list.Find(item->ZelvoPath()) == item, qPrintable(item->ZelvoPath()));
        }
    }

    // A change report that comes while the shown folder is still being listed may concern an
    // entry the listing has already read: the list looks at the folder again once it is listed,
    // so that a file deleted meanwhile does not stay as a ghost.
    void reportsWhileListingRefreshAfterwards()
    {
        constexpr int kFiles = 20000;
        TempTree tree;
        const QByteArray big = QFile::encodeName(tree.path(QStringLiteral("big")));
        QCOMPARE(::mkdir(big.constData(), 0755), 0);
        for (int i = 0; i < kFiles; ++i) {
            const QByteArray name = big + "/file" + QByteArray::number(i);
            const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            QVERIFY(fd >= 0);
            ::close(fd);
        }
        TRecordedList list;
        QVERIFY(activate(list, diskFolder(tree.path())));
        QString gone;
        list.OnEnumerationItemAvailable = [&](TZelvoFolder *folder, int &, TItemAvailableFlags) {
            if (!gone.isEmpty() || !folder->FolderStates().contains(fsEnumerating)
                || list.ItemCount() < 2)
                return;
            const TZelvoFile *listed = static_cast<TZelvoListItem *>(list.Item(1))->File();
            gone = listed->ZelvoPath();
            QVERIFY(QFile::remove(gone));
            const std::unique_ptr<TZelvoFile> report = DiskFileFromPath(gone);
            list.UpdateItem(report.get(), utDeleted, hlNone, -1);
        };
        QVERIFY(list.OpenFolderItem(DiskFileFromPath(QFile::decodeName(big)).get(), nullptr));
        QVERIFY(listed(list));
        QVERIFY(!gone.isEmpty());
        QTRY_VERIFY(!list.Find(gone));
        QTRY_VERIFY(list.Busy().isEmpty());
        QCOMPARE(list.ItemCount(), kFiles);
    }

    // A new order for many items is worked out off the main thread: the header shows it at once
    // and the items keep their order until it is ready; items added meanwhile make it start over
    // and are in it; a new folder drops it; the list may go while it runs.
    void resortOffTheMainThread()
    {
        TZelvoListView::SetBackgroundSortMinimum(1000);
        const auto restore = qScopeGuard(
            [] { TZelvoListView::SetBackgroundSortMinimum(TZelvoListView::BackgroundSortItems); });
        TScript many;
        many.names = numbered(QStringLiteral("r"), 5000);
        std::mt19937 random(9);
        std::shuffle(many.names.begin(), many.names.end(), random);
        const auto inOrder = [](const TZelvoListView &list) {
            for (int i = 1; i < list.ItemCount(); ++i) {
                const TZelvoFile *a = static_cast<TZelvoListItem *>(list.Item(i - 1))->File();
                const TZelvoFile *b = static_cast<TZelvoListItem *>(list.Item(i))->File();
                if (list.Folder()->CompareItems(a, b, list.SortType()) >= 0)
                    return false;
            }
            return true;
        };
        auto list = std::make_unique<TRecordedList>();
        // Listed at once and sorted at once, however many (".." and 5,000).
        QVERIFY(activate(*list, memFolder(QStringLiteral("resort"), many)));
        QCOMPARE(list->ItemCount(), 5001);
        QVERIFY(!list->SortPending());
        QVERIFY(inOrder(*list));

        const QStringList byName = names(*list);
        list->SetSortType(stNameDesc);
        QCOMPARE(list->SortType(), stNameDesc);
        QVERIFY(list->SortPending());
        QCOMPARE(names(*list), byName);
        QTRY_VERIFY_WITH_TIMEOUT(!list->SortPending(), 60000);
        QVERIFY(inOrder(*list));
        QCOMPARE(names(*list).at(1), byName.last());

        list->SetSortType(stSizeAsc);
        QVERIFY(list->SortPending());
        QVERIFY(list->AddFile(
            TTestFile::Make(QStringLiteral("MEM:/resort/zz-large"), 99, QDateTime(), {}, false)
                .release(),
            false,
            false));
        QTRY_VERIFY_WITH_TIMEOUT(!list->SortPending() && !list->SortLocked(), 60000);
        QCOMPARE(list->ItemCount(), 5002);
        QVERIFY(inOrder(*list));
        QCOMPARE(names(*list).at(1), QStringLiteral("zz-large"));

        // Orders asked for one after another before the first one's step came (a sort key held
        // down): the last one is worked out once, its items read once.
        list->SetSortType(stNameDesc);
        list->SetSortType(stNameAsc);
        list->SetSortType(stSizeDesc);
        QTRY_VERIFY_WITH_TIMEOUT(!list->SortPending() && !list->SortLocked(), 60000);
        QCOMPARE(list->SortType(), stSizeDesc);
        QCOMPARE(list->ItemCount(), 5002);
        QVERIFY(inOrder(*list));

        // A new folder while the order is worked out: its own items, in their order.
        list->SetSortType(stNameAsc);
        QVERIFY(list->SortPending());
        many.names = numbered(QStringLiteral("n"), 3000);
        std::shuffle(many.names.begin(), many.names.end(), random);
        QVERIFY(list->OpenFolder(memFolder(QStringLiteral("other"), many), nullptr));
        QVERIFY(!list->SortPending());
        QCOMPARE(list->ItemCount(), 3001);
        QVERIFY(inOrder(*list));
        QTest::qWait(100);
        QVERIFY(inOrder(*list));

        // Going while the order is worked out.
        list->SetSortType(stNameDesc);
        QVERIFY(list->SortPending());
        list.reset();
        QTest::qWait(100);
    }

    // Rows put in an order worked out off the main thread answer for their new places at once:
    // each row's index and shown index, its path, and the row a click lands on; with hidden rows
    // among them, and with a new order asked for while the one before is still on its way.
    void backgroundOrderPlacesRows()
    {
        TZelvoListView::SetBackgroundSortMinimum(1000);
        const auto restore = qScopeGuard(
            [] { TZelvoListView::SetBackgroundSortMinimum(TZelvoListView::BackgroundSortItems); });
        TScript many;
        many.names = numbered(QStringLiteral("p"), 3000);
        std::mt19937 random(5);
        std::shuffle(many.names.begin(), many.names.end(), random);
        TRecordedList list;
        list.resize(400, 300);
        QVERIFY(activate(list, memFolder(QStringLiteral("places"), many)));
        // The first row out of its place or order, empty when all stand right.
        const auto misplaced = [&list]() -> QString {
            int shown = 0;
            for (int i = 0; i < list.ItemCount(); ++i) {
                TEasyItem *item = list.Item(i);
                const TZelvoFile *file = static_cast<TZelvoListItem *>(item)->File();
                const int shownIndex = item->Visible() ? shown++ : -1;
                if (item->Index() != i || item->ShownIndex() != shownIndex
                    || (shownIndex >= 0 && list.ShownItem(shownIndex) != item)
                    || list.Find(file->ZelvoPath()) != item)
                    return QStringLiteral("%1 at %2: index %3, shown %4")
                        .arg(file->GetName())
                        .arg(i)
                        .arg(item->Index())
                        .arg(item->ShownIndex());
                if (i > 0
                    && list.Folder()->CompareItems(
                           static_cast<TZelvoListItem *>(list.Item(i - 1))->File(),
                           file,
                           list.SortType())
                           >= 0)
                    return file->GetName() + QStringLiteral(" out of order");
            }
            for (int row = 0; row < 5; ++row) {
                TEasyItem *item = list.ShownItem(row);
                if (list.HitTest(list.ItemRect(item).center()).item != item)
                    return QStringLiteral("a click on row %1 missed").arg(row);
            }
            return QString();
        };
        const auto sorted = [&list] {
            return !list.SortPending() && !list.SortLocked();
        };

        list.SetSortType(stNameDesc);
        QVERIFY(list.SortPending());
        QTRY_VERIFY_WITH_TIMEOUT(sorted(), 60000);
        QCOMPARE(misplaced(), QString());

        list.BeginUpdate();
        for (int i = 1; i < list.ItemCount(); i += 7)
            list.Item(i)->SetVisible(false);
        list.EndUpdate();
        list.SetSortType(stNameAsc);
        QTRY_VERIFY_WITH_TIMEOUT(sorted(), 60000);
        QCOMPARE(misplaced(), QString());
        list.BeginUpdate();
        for (int i = 0; i < list.ItemCount(); ++i)
            list.Item(i)->SetVisible(true);
        list.EndUpdate();

        list.SetSortType(stNameDesc);
        QTRY_VERIFY_WITH_TIMEOUT(!list.SortReading(), 60000);
        list.SetSortType(stExtensionAsc);
        list.SetSortType(stNameAsc);
        QTRY_VERIFY_WITH_TIMEOUT(sorted(), 60000);
        QCOMPARE(list.SortType(), stNameAsc);
        QCOMPARE(misplaced(), QString());
        QCOMPARE(names(list).at(1), QStringLiteral("p000"));
    }

    // A new order of a disk folder has its values read on a thread of its own: each order is
    // the one CompareItems gives (folders, whose sizes the main thread reads, among the files);
    // a file that changes while the values are read drops what was read, and the order follows
    // its new size; the list may go meanwhile.
    void diskResortReadsOffTheMainThread()
    {
        TZelvoListView::SetBackgroundSortMinimum(1000);
        const auto restore = qScopeGuard(
            [] { TZelvoListView::SetBackgroundSortMinimum(TZelvoListView::BackgroundSortItems); });
        constexpr int kFiles = 3000;
        TempTree tree;
        const QByteArray shown = QFile::encodeName(tree.path(QStringLiteral("shown")));
        QCOMPARE(::mkdir(shown.constData(), 0755), 0);
        for (int i = 0; i < kFiles; ++i) {
            // Names out of their order on the disk; sizes and dates that tie.
            const QByteArray name = shown + "/f" + QByteArray::number((i * 7919) % kFiles)
                                    + (i % 4 ? ".txt" : ".dat");
            const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            QVERIFY(fd >= 0);
            const struct timespec when[2] = {{1600000000 + i % 40, 0}, {1600000000 + i % 40, 0}};
            const bool made = ::ftruncate(fd, (i % 11) * 10) == 0 && ::futimens(fd, when) == 0;
            ::close(fd);
            QVERIFY(made);
        }
        for (int i = 0; i < 20; ++i)
            QCOMPARE(::mkdir(shown + "/d" + QByteArray::number(i), 0755), 0);
        const auto inOrder = [](const TZelvoListView &list) -> QString {
            for (int i = 1; i < list.ItemCount(); ++i) {
                const TZelvoFile *a = static_cast<TZelvoListItem *>(list.Item(i - 1))->File();
                const TZelvoFile *b = static_cast<TZelvoListItem *>(list.Item(i))->File();
                if (list.Folder()->CompareItems(a, b, list.SortType()) >= 0)
                    return b->ZelvoPath();
            }
            return QString();
        };
        auto list = std::make_unique<TRecordedList>();
        QVERIFY(activate(*list, diskFolder(tree.path())));
        QVERIFY(list->OpenFolderItem(DiskFileFromPath(QFile::decodeName(shown)).get(), nullptr));
        QTRY_VERIFY_WITH_TIMEOUT(listed(*list) && !list->SortPending(), 60000);
        QCOMPARE(list->ItemCount(), kFiles + 21);

        for (const TZelvoFileSortType type : {stTimeAsc,
                                              stSizeDesc,
                                              stExtensionAsc,
                                              stNameDesc,
                                              stSizeAsc,
                                              stTimeDesc,
                                              StExtensionDesc,
                                              stNameAsc}) {
            list->SetSortType(type);
            QVERIFY(list->SortPending());
            QTRY_VERIFY_WITH_TIMEOUT(!list->SortPending() && !list->SortLocked(), 60000);
            QCOMPARE(list->ItemCount(), kFiles + 21);
            QCOMPARE(inOrder(*list), QString());
        }

        // Right after the step that starts the thread: the file grows before the list looks at
        // what the thread read, whether it is still reading or done.
        const QString grown = QFile::decodeName(shown) + QStringLiteral("/f1919.txt");
        bool wasReading = false;
        list->SetSortType(stSizeDesc);
        QMetaObject::invokeMethod(
            list.get(),
            [&] {
                wasReading = list->SortReading();
                QFile file(grown);
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write(QByteArray(5000, 'g'));
                file.close();
                list->UpdateItem(DiskFileFromPath(grown).get(), utChanged, hlNone, -1);
            },
            Qt::QueuedConnection);
        QTRY_VERIFY_WITH_TIMEOUT(wasReading && !list->SortPending() && !list->SortLocked(), 60000);
        QCOMPARE(inOrder(*list), QString());
        QCOMPARE(static_cast<TZelvoListItem *>(list->Find(grown))->File()->GetSize(), 5000);

        // Going while the thread reads.
        list->SetSortType(stTimeAsc);
        QMetaObject::invokeMethod(
            list.get(),
            [&] {
                wasReading = list->SortReading();
                list.reset();
            },
            Qt::QueuedConnection);
        QTRY_VERIFY(!list);
        QVERIFY(wasReading);
    }

    // Aborting: a folder still being opened in the background is dropped (the shown one stays,
    // the change failed); a shown folder still filling keeps what it got and the list is no
    // longer busy.
    void abortEnumeration()
    {
        TempTree tree;
        tree.file(QStringLiteral("old"));
        TRecordedList list;
        QVERIFY(activate(list, diskFolder(tree.path())));
        list.statuses.clear();
        const int aliveBefore = gScriptedAlive.load();

        TScript slowOpen;
        slowOpen.names = {QStringLiteral("never")};
        slowOpen.openDelayMs = 200;
        slowOpen.threaded = true;
        QVERIFY(list.OpenFolder(memFolder(QStringLiteral("slowopen"), slowOpen), nullptr));
        list.AbortEnumeration();
        QCOMPARE(list.statuses, (QList<TZelvoListChangingStatus>{lcsStart, lcsFailed}));
        QVERIFY(list.Busy().isEmpty());
        QVERIFY(!list.NewFolder());
        QTRY_COMPARE_WITH_TIMEOUT(gScriptedAlive.load(), aliveBefore, 60000);
        QCOMPARE(names(list), (QStringList{"..", "old"}));

        TScript filling;
        filling.names = numbered(QStringLiteral("g"), 300);
        std::reverse(filling.names.begin(), filling.names.end());
        filling.delayMs = 5;
        filling.threaded = true;
        list.finished = 0;
        QVERIFY(list.OpenFolder(memFolder(QStringLiteral("filling"), filling), nullptr));
        QTRY_VERIFY_WITH_TIMEOUT(list.ItemCount() > 3 && shownPath(list) == "MEM:/filling", 60000);
        list.AbortEnumeration();
        QVERIFY(list.Busy().isEmpty());
        QCOMPARE(list.finished, 1);
        const int count = list.ItemCount();
        QTest::qWait(400);
        QCOMPARE(list.ItemCount(), count);
        QVERIFY(count < 301);
        QStringList sorted = names(list).mid(1);
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(names(list).mid(1), sorted);
        QVERIFY(!list.SortLocked());
    }

    // A new folder that is still being opened in the background when another is asked for is
    // dropped unshown.
    void pendingBackgroundFolderIsDropped()
    {
        TempTree tree;
        tree.file(QStringLiteral("kept"));
        TRecordedList list;
        // The disk folder listed at once: the scripted folder is the only one to come.
        list.SetListFileSystemInBackground(false);
        QVERIFY(activate(list, diskFolder(tree.path())));
        TScript late;
        late.names = {QStringLiteral("late")};
        late.openDelayMs = 300;
        late.threaded = true;
        const int aliveBefore = gScriptedAlive.load();
        QVERIFY(list.OpenFolder(memFolder(QStringLiteral("late"), late), nullptr));
        QVERIFY(list.NewFolder());
        QVERIFY(list.OpenFolder(diskFolder(tree.path()), nullptr));
        QVERIFY(!list.NewFolder());
        QTRY_COMPARE_WITH_TIMEOUT(gScriptedAlive.load(), aliveBefore, 60000);
        QTest::qWait(100);
        QCOMPARE(shownPath(list), tree.path());
        QCOMPARE(names(list), (QStringList{"..", "kept"}));
        QVERIFY(list.Busy().isEmpty());
    }

    // A folder that cannot be opened, at once or in the background: the message once, the old
    // folder and items stay, lcsFailed.
    void folderThatCannotBeOpened_data()
    {
        QTest::addColumn<bool>("threaded");
        QTest::newRow("at once") << false;
        QTest::newRow("in the background") << true;
    }

    void folderThatCannotBeOpened()
    {
        QFETCH(bool, threaded);
        TempTree tree;
        tree.file(QStringLiteral("stays"));
        TRecordedList list;
        QVERIFY(activate(list, diskFolder(tree.path())));
        list.SetFocusedItem(list.Find(tree.path(QStringLiteral("stays"))));
        list.statuses.clear();
        const int aliveBefore = gScriptedAlive.load();

        TScript locked;
        locked.failOpen = true;
        locked.threaded = threaded;
        const bool answer = list.OpenFolder(memFolder(QStringLiteral("locked"), locked), nullptr);
        QCOMPARE(answer, threaded);
        QTRY_COMPARE_WITH_TIMEOUT(list.statuses.size(), 2, 60000);
        QCOMPARE(list.statuses, (QList<TZelvoListChangingStatus>{lcsStart, lcsFailed}));
        QCOMPARE(fMessages, QStringList{cannotOpen(QStringLiteral("no access"))});
        QCOMPARE(shownPath(list), tree.path());
        QCOMPARE(names(list), (QStringList{"..", "stays"}));
        QCOMPARE(focusedName(list), QStringLiteral("stays"));
        QVERIFY(list.Busy().isEmpty());
        QVERIFY(!list.NewFolder());
        QTRY_COMPARE_WITH_TIMEOUT(gScriptedAlive.load(), aliveBefore, 60000);
        QTest::qWait(100);
        QCOMPARE(fMessages.size(), 1);
    }

    // A listing that opened and ended early shows what it got, then the error once; the folder
    // counts as shown.
    void listingThatEndsEarly_data()
    {
        QTest::addColumn<bool>("threaded");
        QTest::newRow("at once") << false;
        QTest::newRow("in the background") << true;
    }

    void listingThatEndsEarly()
    {
        QFETCH(bool, threaded);
        TempTree tree;
        tree.file(QStringLiteral("old"));
        TRecordedList list;
        QVERIFY(activate(list, diskFolder(tree.path())));
        list.statuses.clear();
        list.changed = 0;

        TScript partial;
        partial.names
            = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")};
        partial.failAfter = 2;
        partial.threaded = threaded;
        QVERIFY(list.OpenFolder(memFolder(QStringLiteral("partial"), partial), nullptr));
        QTRY_VERIFY_WITH_TIMEOUT(list.Busy().isEmpty() && list.finished > 1, 60000);
        QCOMPARE(shownPath(list), QStringLiteral("MEM:/partial"));
        QCOMPARE(names(list), (QStringList{"..", "a", "b"}));
        QCOMPARE(list.statuses, (QList<TZelvoListChangingStatus>{lcsStart, lcsFinish}));
        QCOMPARE(list.changed, 1);
        QCOMPARE(fMessages, QStringList{cannotOpen(QStringLiteral("read error"))});
        QTest::qWait(100);
        QCOMPARE(fMessages.size(), 1);
    }

    // The list may go while a listing runs in the background: the listing is aborted, its folder
    // freed when its thread ends, and no report reaches the list (ASan would tell).
    void destroyedDuringBackgroundListing_data()
    {
        QTest::addColumn<bool>("opened");
        QTest::newRow("still opening") << false;
        QTest::newRow("shown and filling") << true;
    }

    void destroyedDuringBackgroundListing()
    {
        QFETCH(bool, opened);
        TempTree tree;
        tree.file(QStringLiteral("x"));
        const int aliveBefore = gScriptedAlive.load();
        TScript slow;
        slow.names = numbered(QStringLiteral("n"), 300);
        slow.delayMs = 5;
        slow.openDelayMs = opened ? 0 : 200;
        slow.threaded = true;
        {
            auto list = std::make_unique<TRecordedList>();
            QVERIFY(activate(*list, diskFolder(tree.path())));
            list->batches.clear();
            QVERIFY(list->OpenFolder(memFolder(QStringLiteral("dying"), slow), nullptr));
            if (opened)
                QTRY_VERIFY_WITH_TIMEOUT(!list->batches.isEmpty(), 60000);
            else
                QVERIFY(list->NewFolder());
            list.reset();
        }
        QTRY_COMPARE_WITH_TIMEOUT(gScriptedAlive.load(), aliveBefore, 60000);
        QTest::qWait(300);
    }

    // A folder on a volume that never answers, as a network volume whose server died, is listed
    // on its thread: OpenFolder returns without waiting for any thread, the main thread keeps
    // answering and the list keeps its items; another folder opened meanwhile is shown; a list
    // going while such a listing waits goes without waiting either; once the volume fails, the
    // listing fails as a folder that cannot be opened.
    void deadVolumeKeepsTheListAnswering()
    {
        TempTree tree;
        tree.file(QStringLiteral("kept"));
        tree.file(QStringLiteral("other/inside"));
        // Apart from the folders listed: their listing would wait on its mount point.
        TempTree mountPoint;
        SilentVolume volume;
        QString why;
        if (!volume.mount(mountPoint.path(QStringLiteral("dead")), why))
            QSKIP(qPrintable(why));
        const auto release = qScopeGuard([&] {
            volume.Release();
            QTRY_COMPARE_WITH_TIMEOUT(TPathExistsThread::LiveCount(), 0, 60000);
        });
        // The drive list reads the mount table again only 250 ms after its last reading: the
        // probe must know the volume, or it would look at the dead path directly.
        const QString deadRoot
            = QFileInfo(mountPoint.path()).canonicalFilePath() + QStringLiteral("/dead");
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                DriveList().Refresh();
                const QList<Platform::MountEntry> mounts = DriveList().Mounts();
                return std::any_of(mounts.begin(), mounts.end(), [&](const auto &mount) {
                    return mount.mountPoint == deadRoot;
                });
            }(),
            10000);
        const QString dead = mountPoint.path(QStringLiteral("dead/docs"));
        const auto deadFolder = [&] {
            return GlobalFolders().CreateFolder(
                DiskFileFromPathUnchecked(dead, true).release(), true, false);
        };
        // Every wait of the main thread for another thread serves the main thread's call queue:
        // a call queued from a thread before the step is served within the step only if the step
        // waited for a thread (for the volume, at the least for a probe's bound).
        const auto waitsForAThread = [](const std::function<void()> &step) {
            bool inStep = false;
            bool servedInStep = false;
            std::atomic<bool> served{false};
            std::thread caller([&] {
                RunInMainThread([&] { servedInStep = inStep; });
                served = true;
            });
            // Without serving events, which would serve the call too.
            QDeadlineTimer safety(10000);
            while (MainThreadCalls().PendingCount() == 0 && !safety.hasExpired())
                std::this_thread::yield();
            const bool queued = MainThreadCalls().PendingCount() > 0;
            inStep = true;
            step();
            inStep = false;
            const bool back = QTest::qWaitFor([&] { return served.load(); }, 10000);
            caller.join();
            return !queued || !back || servedInStep;
        };
        // The event loop answers: a call posted now is delivered.
        const auto loopAnswers = [this] {
            bool delivered = false;
            QTimer::singleShot(0, this, [&] { delivered = true; });
            return QTest::qWaitFor([&] { return delivered; }, 10000);
        };

        auto list = std::make_unique<TRecordedList>();
        QVERIFY(activate(*list, diskFolder(tree.path())));
        const QStringList before = names(*list);
        QCOMPARE(before, (QStringList{"..", "other", "kept"}));
        list->statuses.clear();
        bool opened = false;
        QVERIFY(!waitsForAThread([&] { opened = list->OpenFolder(deadFolder(), nullptr); }));
        QVERIFY(opened);
        QVERIFY(loopAnswers());
        QVERIFY(list->NewFolder());
        QCOMPARE(list->statuses, QList<TZelvoListChangingStatus>{lcsStart});
        QCOMPARE(shownPath(*list), tree.path());
        QCOMPARE(names(*list), before);

        QVERIFY(list->OpenFolderItem(DiskFileFromPath(tree.path(QStringLiteral("other"))).get(),
                                     nullptr));
        QVERIFY(listed(*list));
        QCOMPARE(shownPath(*list), tree.path(QStringLiteral("other")));
        QCOMPARE(names(*list), (QStringList{"..", "inside"}));
        QCOMPARE(list->statuses, (QList<TZelvoListChangingStatus>{lcsStart, lcsStart, lcsFinish}));

        QVERIFY(list->OpenFolder(deadFolder(), nullptr));
        QVERIFY(list->NewFolder());
        QVERIFY(!waitsForAThread([&] { list.reset(); }));
        QVERIFY(loopAnswers());

        TRecordedList failing;
        QVERIFY(activate(failing, diskFolder(tree.path())));
        failing.statuses.clear();
        QVERIFY(failing.OpenFolder(deadFolder(), nullptr));
        // Nothing is said while the volume is only silent.
        QVERIFY(loopAnswers());
        QCOMPARE(failing.statuses, QList<TZelvoListChangingStatus>{lcsStart});
        QVERIFY(fMessages.isEmpty());
        volume.Release();
        QTRY_COMPARE_WITH_TIMEOUT(failing.statuses.size(), 2, 60000);
        QCOMPARE(failing.statuses, (QList<TZelvoListChangingStatus>{lcsStart, lcsFailed}));
        QCOMPARE(fMessages.size(), 1);
        QVERIFY(fMessages.first().startsWith(cannotOpen(QString())));
        QCOMPARE(names(failing), before);
        QVERIFY(failing.Busy().isEmpty());
    }

    // Refreshing in place: the items keep their objects, focus and selection; files that came
    // are added and sorted in, files that went are removed. A background refresh merges the
    // same way, removes nothing when it ends early, and never merges into a folder shown later.
    void quickUpdate()
    {
        TempTree tree;
        tree.file(QStringLiteral("b"));
        tree.file(QStringLiteral("d"));
        tree.file(QStringLiteral("gone"));
        TRecordedList list;
        QVERIFY(activate(list, diskFolder(tree.path())));
        TEasyItem *kept = list.Find(tree.path(QStringLiteral("d")));
        list.SetFocusedItem(kept);
        list.SetSelected(kept, true);
        tree.file(QStringLiteral("c"));
        QVERIFY(QFile::remove(tree.path(QStringLiteral("gone"))));

        // A disk folder is refreshed on its listing thread.
        list.QuickUpdate(true);
        QTRY_COMPARE(names(list), (QStringList{"..", "b", "c", "d"}));
        QVERIFY(listed(list));
        QCOMPARE(list.Find(tree.path(QStringLiteral("d"))), kept);
        QCOMPARE(list.FocusedItem(), kept);
        QVERIFY(kept->Selected());
        QCOMPARE(list.ItemIndexCount(), 4);
        QCOMPARE(list.UpdateLockCount, 0);

        // In the background.
        TScript script;
        script.names = {QStringLiteral("p"), QStringLiteral("q"), QStringLiteral("r")};
        script.threaded = true;
        QVERIFY(list.OpenFolder(memFolder(QStringLiteral("refresh"), script), nullptr));
        QTRY_VERIFY_WITH_TIMEOUT(list.Busy().isEmpty() && list.ItemCount() == 4, 60000);
        TEasyItem *q = list.Find(QStringLiteral("MEM:/refresh/q"));
        script.names = {QStringLiteral("o"), QStringLiteral("q"), QStringLiteral("r")};
        scripts().insert(QStringLiteral("MEM:/refresh"), script);
        list.QuickUpdate(true);
        QTRY_VERIFY_WITH_TIMEOUT(names(list) == (QStringList{"..", "o", "q", "r"}), 60000);
        QCOMPARE(list.Find(QStringLiteral("MEM:/refresh/q")), q);
        QTRY_VERIFY(list.Busy().isEmpty());

        // Ending early, nothing goes.
        script.names = {QStringLiteral("o"), QStringLiteral("q"), QStringLiteral("r")};
        script.failAfter = 1;
        scripts().insert(QStringLiteral("MEM:/refresh"), script);
        list.QuickUpdate(true);
        QTRY_VERIFY(list.Busy().isEmpty());
        QTest::qWait(100);
        QCOMPARE(names(list), (QStringList{"..", "o", "q", "r"}));
        QVERIFY(fMessages.isEmpty());

        // A slow refresh overtaken by another folder: none of its items reach that folder.
        script.failAfter = -1;
        script.names = numbered(QStringLiteral("late"), 30);
        script.delayMs = 10;
        scripts().insert(QStringLiteral("MEM:/refresh"), script);
        const int aliveBefore = gScriptedAlive.load();
        list.QuickUpdate(true);
        QCOMPARE(gScriptedAlive.load(), aliveBefore + 1);
        QVERIFY(list.OpenFolder(diskFolder(tree.path()), nullptr));
        QTRY_COMPARE_WITH_TIMEOUT(gScriptedAlive.load(), aliveBefore - 1, 60000);
        QTest::qWait(300);
        QCOMPARE(names(list), (QStringList{"..", "b", "c", "d"}));
        QVERIFY(list.Busy().isEmpty());
    }

    // Items added, found, read and replaced by index.
    void itemsByPathAndIndex()
    {
        TempTree tree;
        tree.file(QStringLiteral("a"));
        tree.file(QStringLiteral("c"));
        TRecordedList list;
        QVERIFY(activate(list, diskFolder(tree.path())));

        tree.file(QStringLiteral("b"));
        QVERIFY(
            list.AddFile(DiskFileFromPath(tree.path(QStringLiteral("b"))).release(), true, false));
        QCOMPARE(names(list), (QStringList{"..", "a", "b", "c"}));
        QCOMPARE(focusedName(list), QStringLiteral("b"));
        QCOMPARE(list.AnchorItem(), list.FocusedItem());
        // A path shown already is refused (and the item freed: ASan).
        QVERIFY(!list.AddFile(
            DiskFileFromPath(tree.path(QStringLiteral("b"))).release(), false, false));
        QCOMPARE(list.ItemCount(), 4);

        const std::unique_ptr<TZelvoFile> c = DiskFileFromPath(tree.path(QStringLiteral("c")));
        QCOMPARE(list.Find(c.get()), list.Item(3));
        QCOMPARE(list.GetFiles(3)->GetName(), QStringLiteral("c"));
        QVERIFY(!list.Find(QStringLiteral("/nowhere")));

        // Another path is refused and freed; the same path replaces the file.
        list.SetFiles(3, DiskFileFromPath(tree.path(QStringLiteral("a"))).release());
        QCOMPARE(list.GetFiles(3)->ZelvoPath(), tree.path(QStringLiteral("c")));
        TZelvoFile *before = list.GetFiles(3);
        list.SetFiles(3, DiskFileFromPath(tree.path(QStringLiteral("c"))).release());
        QVERIFY(list.GetFiles(3) != before);
        QCOMPARE(list.GetFiles(3)->ZelvoPath(), tree.path(QStringLiteral("c")));

        // The container side: the destination, located items, a renamed shown folder.
        TZelvoFile *other = c.get();
        QCOMPARE(list.GetDestination(), list.FolderItem());
        list.OnGetDestinationEvent = [&](TZelvoFile *&destination) {
            destination = other;
        };
        QCOMPARE(list.GetDestination(), other);
        tree.file(QStringLiteral("sub/deep"));
        QVERIFY(list.LocateItem(DiskFileFromPath(tree.path(QStringLiteral("sub"))).get(),
                                DiskFileFromPath(tree.path(QStringLiteral("sub/deep"))).get()));
        QVERIFY(listed(list));
        QCOMPARE(focusedName(list), QStringLiteral("deep"));
        QVERIFY(runShell(tree.path(), QStringLiteral("mv sub moved")));
        list.BaseFolderChanged(DiskFileFromPath(tree.path(QStringLiteral("sub"))).get(),
                               DiskFileFromPath(tree.path(QStringLiteral("moved"))).get());
        QVERIFY(listed(list));
        QCOMPARE(shownPath(list), tree.path(QStringLiteral("moved")));
    }

    // The path index over many entries (tables that grow, probes that wrap around, entries
    // removed from the middle of a probe): every path still finds its item, and only its own.
    void pathIndexKeepsEveryProbe()
    {
        std::vector<std::unique_ptr<TZelvoListItem>> items;
        TZelvoPathIndex index;
        for (int i = 0; i < 20000; ++i) {
            items.push_back(std::make_unique<TZelvoListItem>(
                TTestFile::Make(QStringLiteral("/tmp/index/%1").arg(i))));
            index.insert(TZelvoPathKey(items.back()->ZelvoPath()), items.back().get());
        }
        QCOMPARE(index.size(), 20000);
        std::vector<bool> kept(items.size(), true);
        for (size_t i = 0; i < items.size(); i += 3) {
            const TZelvoPathKey key(items[i]->ZelvoPath());
            // Another item of the path is not what the entry names.
            QVERIFY(!index.removeIf(key, items[(i + 1) % items.size()].get()));
            QVERIFY(index.removeIf(key, items[i].get()));
            kept[i] = false;
        }
        for (size_t i = 1; i < items.size(); i += 7) {
            if (kept[i]) {
                index.remove(TZelvoPathKey(items[i]->ZelvoPath()));
                kept[i] = false;
            }
        }
        qsizetype left = 0;
        for (size_t i = 0; i < items.size(); ++i) {
            const TZelvoListItem *found = index.value(TZelvoPathKey(items[i]->ZelvoPath()));
            QCOMPARE(found, kept[i] ? items[i].get() : nullptr);
            left += kept[i] ? 1 : 0;
        }
        QCOMPARE(index.size(), left);
        QVERIFY(!index.value(TZelvoPathKey(QStringLiteral("/tmp/index/x"))));
        // A removed path can come back.
        index.insert(TZelvoPathKey(items[0]->ZelvoPath()), items[0].get());
        QCOMPARE(index.value(TZelvoPathKey(items[0]->ZelvoPath())), items[0].get());
        const std::shared_ptr<void> taken = index.take();
        QCOMPARE(index.size(), 0);
        QVERIFY(!index.value(TZelvoPathKey(items[0]->ZelvoPath())));
    }

    // Change reports from another process through the change hub: new files appear in their
    // place, deleted ones go, renames both; a file made hidden is ghosted; nothing is applied
    // while a rename is being applied; the shown folder deleted sends the list to its parent.
    void changeReportsFromAnotherProcess()
    {
        TempTree tree;
        tree.file(QStringLiteral("a"));
        tree.file(QStringLiteral("old"));
        tree.file(QStringLiteral("z"));
        tree.file(QStringLiteral("sub/x"));
        tree.file(QStringLiteral("nest/deeper/y"));
        const QString root = tree.path();
        TRecordedList list;
        QVERIFY(activate(list, diskFolder(root)));

        TempTree desktop;
        TZelvoChangeNotify notify;
        notify.SetDesktopFolder(desktop.path());
        notify.WatchFolder(root);
        notify.WatchFolder(tree.path(QStringLiteral("nest/deeper")));
        const quint32 id = notify.Register(
            [](const TZelvoShellNotification &n) { GlobalContainers()->ShellNotify(n); });
        QVERIFY(id != 0);
        const auto unregister = qScopeGuard([&] { notify.Unregister(id); });
        QTest::qWait(300);

        QVERIFY(runShell(root, QStringLiteral("touch m")));
        QTRY_VERIFY_WITH_TIMEOUT(list.Find(tree.path(QStringLiteral("m"))), 60000);
        QTRY_COMPARE(names(list), (QStringList{"..", "nest", "sub", "a", "m", "old", "z"}));

        QVERIFY(runShell(root, QStringLiteral("rm a")));
        QTRY_VERIFY_WITH_TIMEOUT(!list.Find(tree.path(QStringLiteral("a"))), 60000);

        QVERIFY(runShell(root, QStringLiteral("mv old new")));
        QTRY_VERIFY_WITH_TIMEOUT(list.Find(tree.path(QStringLiteral("new"))), 60000);
        QVERIFY(!list.Find(tree.path(QStringLiteral("old"))));
        // The old entry leaves the index at once and the list with its step's tidy-up just after.
        QTRY_COMPARE_WITH_TIMEOUT(list.ItemIndexCount(), list.ItemCount(), 60000);

        // A file created two levels down (its folder is watched, not shown) refreshes the child
        // of the shown folder on its path; it is not added twice.
        const int count = list.ItemCount();
        QVERIFY(runShell(root, QStringLiteral("touch nest/deeper/w")));
        QTest::qWait(600);
        QCOMPARE(list.ItemCount(), count);
        QVERIFY(list.Find(tree.path(QStringLiteral("nest"))));

        // Made hidden: listed in the folder's ".hidden" and touched.
        QVERIFY(!list.Find(tree.path(QStringLiteral("z")))->Ghosted());
        QVERIFY(runShell(root, QStringLiteral("echo z > .hidden; chmod 600 z")));
        QTRY_VERIFY_WITH_TIMEOUT(list.Find(tree.path(QStringLiteral("z")))->Ghosted(), 60000);

        // While a rename is applied, reports are ignored.
        list.UpdateLockCount = 1;
        QVERIFY(runShell(root, QStringLiteral("touch during")));
        QTest::qWait(700);
        QVERIFY(!list.Find(tree.path(QStringLiteral("during"))));
        list.UpdateLockCount = 0;

        // The shown folder deleted: the list goes to its parent.
        QVERIFY(
            list.OpenFolderItem(DiskFileFromPath(tree.path(QStringLiteral("sub"))).get(), nullptr));
        QVERIFY(listed(list));
        notify.WatchFolder(tree.path(QStringLiteral("sub")));
        QVERIFY(runShell(root, QStringLiteral("rm -r sub")));
        QTRY_COMPARE_WITH_TIMEOUT(shownPath(list), root, 60000);
        QVERIFY(listed(list));
        QVERIFY(list.Find(tree.path(QStringLiteral("during"))));
    }

    // The list watches the folder it shows by itself, with the program's one registration (as
    // the main window makes it). Thousands of files made by another process at once (far more
    // reports than the hub queues) all appear without a refresh; so they do again after the
    // folder was removed and made anew under its path; more events than the kernel keeps while
    // nobody reads end in a new listing that shows every file.
    void burstsFromAnotherProcessAllShown()
    {
        TempTree desktop;
        GlobalChangeNotify().SetDesktopFolder(desktop.path());
        QList<quint32> events;
        const quint32 id = RegisterShellChangeNotify([&](const TZelvoShellNotification &n) {
            events.append(n.Event & ~quint32(sceInterrupt));
            GlobalContainers()->ShellNotify(n);
        });
        QVERIFY(id != 0);
        const auto unregister = qScopeGuard([&] { UnregisterShellChangeNotify(id); });

        TempTree tree;
        const QString shown = tree.folder(QStringLiteral("shown"));
        const QString upFolder = QStringLiteral("..");
        {
            TRecordedList list;
            QVERIFY(activate(list, diskFolder(shown)));
            QVERIFY(GlobalChangeNotify().WatchedFolders().contains(shown));
            const auto shownNames = [&] {
                QStringList result = names(list);
                result.removeAll(upFolder);
                return result;
            };
            const auto numbered = [](const char *prefix, int count) {
                QStringList result;
                for (int i = 0; i < count; ++i)
                    result.append(QLatin1String(prefix) + QString::number(i));
                result.sort();
                return result;
            };
            const QString make
                = QStringLiteral("i=0; while [ $i -lt 3000 ]; do : > %1$i; i=$((i+1)); done");

            QVERIFY(runShell(shown, make.arg(QLatin1Char('f'))));
            QTRY_COMPARE_WITH_TIMEOUT(list.ItemCount(), 3001, 60000);
            QTRY_COMPARE_WITH_TIMEOUT(shownNames(), numbered("f", 3000), 60000);

            QVERIFY(runShell(tree.path(), QStringLiteral("rm -r shown; mkdir shown")));
            QTRY_COMPARE_WITH_TIMEOUT(list.ItemCount(), 1, 60000);
            QCOMPARE(shownPath(list), shown);
            QVERIFY(runShell(shown, make.arg(QLatin1Char('g'))));
            QTRY_COMPARE_WITH_TIMEOUT(list.ItemCount(), 3001, 60000);
            QTRY_COMPARE_WITH_TIMEOUT(shownNames(), numbered("g", 3000), 60000);
            QCOMPARE(list.ItemIndexCount(), list.ItemCount());

            // Made here while nothing reads: two events a file (made, written and closed).
            QFile limitFile(QStringLiteral("/proc/sys/fs/inotify/max_queued_events"));
            QVERIFY(limitFile.open(QIODevice::ReadOnly));
            const int limit = limitFile.readAll().trimmed().toInt();
            if (limit > 0 && limit <= 200000) {
                events.clear();
                const int count = limit / 2 + 10;
                for (int i = 0; i < count; ++i) {
                    const QByteArray name = QFile::encodeName(shown) + "/h" + QByteArray::number(i);
                    const int fd = ::open(name.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
                    QVERIFY(fd >= 0);
                    ::close(fd);
                }
                QTRY_VERIFY_WITH_TIMEOUT(events.contains(sceUpdateDir), 60000);
                QTRY_COMPARE_WITH_TIMEOUT(list.ItemCount(), 3001 + count, 60000);
                QVERIFY(list.Find(QFile::decodeName(QFile::encodeName(shown) + "/h"
                                                    + QByteArray::number(count - 1))));
            }
        }
        // The list let its folder go.
        QVERIFY(!GlobalChangeNotify().WatchedFolders().contains(shown));
    }

    // An activation lists the shown folder again only when much in it may have changed since
    // its last whole listing, or a folder in it changed inside (no event reaches this watch);
    // the few entries the watch names (a write to a file still open among them, which nobody
    // reports) are looked at again alone.
    void activationListsAgainOnlyWhatMayHaveChanged()
    {
        const TChangeReports reports;
        QVERIFY(reports.Registered());
        TempTree tree;
        tree.file(QStringLiteral("shown/a"), "x");
        tree.file(QStringLiteral("shown/.hidden"), "");
        tree.file(QStringLiteral("shown/sub/inner"), "y");
        const QString shown = tree.path(QStringLiteral("shown"));
        const QByteArray shownBytes = QFile::encodeName(shown);
        TRecordedList list;
        QVERIFY(activate(list, diskFolder(shown)));
        if (!QTest::qWaitFor([&] { return GlobalChangeNotify().FolderMark(shownBytes) != 0; },
                             20000))
            QSKIP("the test folder's file system does not report every change");
        const auto activation = [&] {
            const int before = list.ListingCount();
            list.QuickUpdate(false);
            return listed(list) && QTest::qWaitFor([&] { return !list.Refreshing(); }, 20000)
                       ? list.ListingCount() - before
                       : -1;
        };
        // The first activation may list it again (a listing at once is not watched from its
        // start); after that nothing changed.
        QVERIFY(activation() >= 0);
        QCOMPARE(activation(), 0);

        const int fd = ::open(QFile::encodeName(tree.path(QStringLiteral("shown/a"))).constData(),
                              O_WRONLY | O_APPEND | O_CLOEXEC);
        QVERIFY(fd >= 0);
        const auto closeFd = qScopeGuard([fd] { ::close(fd); });
        // A few named changes: those entries are looked at again, not the whole folder.
        QCOMPARE(::write(fd, "yz", 2), 2);
        QTRY_VERIFY(GlobalChangeNotify().FolderMark(shownBytes) != 0);
        QCOMPARE(activation(), 0);
        QCOMPARE(list.Find(tree.path(QStringLiteral("shown/a")))->File()->GetSize(), 3);
        QCOMPARE(activation(), 0);

        tree.file(QStringLiteral("shown/sub/more"), "z");
        QCOMPARE(activation(), 1);
        QCOMPARE(activation(), 0);

        // A changed ".hidden" list may hide any entry: listed again. (Written and left open, as
        // every change here is, so that no report brings a listing of its own.)
        const int hidden = ::open(QByteArray(shownBytes + "/.hidden").constData(),
                                  O_WRONLY | O_APPEND | O_CLOEXEC);
        QVERIFY(hidden >= 0);
        const auto closeHidden = qScopeGuard([hidden] { ::close(hidden); });
        QCOMPARE(::write(hidden, "a\n", 2), 2);
        QTRY_VERIFY(GlobalChangeNotify().FolderMark(shownBytes) != 0);
        QCOMPARE(activation(), 1);
        QVERIFY(list.Find(tree.path(QStringLiteral("shown/a")))->Ghosted());

        // Many changes: the folder is listed again. The files are made first and their reports
        // (which may bring a listing of their own) let settle; then each is written and left
        // open, which nobody reports.
        const QString make
            = QStringLiteral("i=0; while [ $i -lt 300 ]; do : > m$i; i=$((i+1)); done");
        QVERIFY(runShell(shown, make));
        QTRY_COMPARE(list.ItemCount(), 304);
        QTRY_COMPARE(activation(), 0);
        std::vector<int> open;
        const auto closeAll = qScopeGuard([&open] {
            for (const int each : open)
                ::close(each);
        });
        for (int i = 0; i < 300; ++i) {
            const QByteArray name = shownBytes + "/m" + QByteArray::number(i);
            open.push_back(::open(name.constData(), O_WRONLY | O_APPEND | O_CLOEXEC));
            QVERIFY(open.back() >= 0);
            QCOMPARE(::write(open.back(), "w", 1), 1);
        }
        QTRY_VERIFY(GlobalChangeNotify().FolderMark(shownBytes) != 0);
        QCOMPARE(activation(), 1);
        QCOMPARE(list.Find(tree.path(QStringLiteral("shown/m299")))->File()->GetSize(), 1);
    }

    // A folder listed on its thread is watched from before the thread reads it (the thread
    // places the watch): what changes right after the listing began is shown, an activation
    // after a quiet listing lists nothing again, and a folder left while its listing began is
    // not watched.
    void listingOnItsThreadIsWatchedFromItsStart()
    {
        const TChangeReports reports;
        QVERIFY(reports.Registered());
        TempTree tree;
        tree.file(QStringLiteral("shown/a"), "x");
        tree.folder(QStringLiteral("left"));
        const QString shown = tree.path(QStringLiteral("shown"));
        const QString left = tree.path(QStringLiteral("left"));
        TRecordedList list;
        list.OpenFolder(diskFolder(left), nullptr);
        list.OpenFolder(diskFolder(shown), nullptr);
        list.SetActivated(true);
        tree.file(QStringLiteral("shown/early"), "");
        QVERIFY(QFile::rename(tree.path(QStringLiteral("shown/a")),
                              tree.path(QStringLiteral("shown/b"))));
        QVERIFY(listed(list));
        QCOMPARE(shownPath(list), shown);
        QTRY_COMPARE(names(list), (QStringList{"..", "b", "early"}));
        tree.file(QStringLiteral("shown/late"), "");
        QTRY_COMPARE(names(list), (QStringList{"..", "b", "early", "late"}));
        QTRY_VERIFY(!GlobalChangeNotify().WatchedFolders().contains(left));
        QVERIFY(GlobalChangeNotify().WatchedFolders().contains(shown));

        // Listed again on its thread with nothing changing: its mark vouches at once.
        const QByteArray shownBytes = QFile::encodeName(shown);
        list.OpenFolder(diskFolder(tree.path()), nullptr);
        QVERIFY(listed(list));
        QVERIFY(!GlobalChangeNotify().WatchedFolders().contains(shown));
        list.OpenFolder(diskFolder(shown), nullptr);
        QVERIFY(listed(list));
        if (!QTest::qWaitFor([&] { return GlobalChangeNotify().FolderMark(shownBytes) != 0; },
                             20000))
            QSKIP("the test folder's file system does not report every change");
        const int before = list.ListingCount();
        list.QuickUpdate(false);
        QVERIFY(listed(list));
        QCOMPARE(list.ListingCount(), before);
    }

    // Reports given to the list directly: the child of the shown folder on the path of an item
    // deeper down is added once; a shown folder deleted with its parents sends the list to the
    // nearest folder still there, one without a parent to "/"; a report about ".."'s folder
    // leaves ".." alone; folder sizes re-sort only under a size order.
    void reportsGivenDirectly()
    {
        TempTree tree;
        tree.folder(QStringLiteral("b"));
        tree.folder(QStringLiteral("c"));
        tree.file(QStringLiteral("shown/f"));
        TRecordedList list;
        QVERIFY(activate(list, diskFolder(tree.path())));
        QCOMPARE(names(list), (QStringList{"..", "b", "c", "shown"}));

        tree.file(QStringLiteral("a/two/three.txt"));
        const std::unique_ptr<TZelvoFile> deep
            = DiskFileFromPath(tree.path(QStringLiteral("a/two/three.txt")));
        list.UpdateItem(deep.get(), utAdded, hlNone, -1);
        list.UpdateItem(deep.get(), utAdded, hlNone, -1);
        // A safety net wide enough for a machine under load.
        QTRY_COMPARE_WITH_TIMEOUT(names(list), (QStringList{"..", "a", "b", "c", "shown"}), 60000);

        // ".." carries the path of the folder above; a change of that folder is not its.
        const std::unique_ptr<TZelvoFile> above = DiskFileFromPath(QFileInfo(tree.path()).path());
        list.UpdateItem(above.get(), utChanged, hlNone, -1);
        QCOMPARE(names(list).first(), QStringLiteral(".."));
        QVERIFY(list.Item(0)->Ghosted() == false);

        // Folder sizes: under the name order nothing moves; under the size order the larger
        // folder comes first.
        std::unique_ptr<TZelvoFile> sized = DiskFileFromPath(tree.path(QStringLiteral("c")));
        sized->SetFolderSize(5000);
        list.UpdateItem(sized.get(), utFolderSize, hlNone, -1);
        QTest::qWait(20);
        QCOMPARE(names(list), (QStringList{"..", "a", "b", "c", "shown"}));
        QCOMPARE(list.Find(tree.path(QStringLiteral("c")))->File()->GetFolderSize(), 5000);
        list.SetSortType(stSizeAsc);
        const QStringList bySize = names(list);
        sized = DiskFileFromPath(tree.path(QStringLiteral("b")));
        sized->SetFolderSize(90000);
        list.UpdateItem(sized.get(), utFolderSize, hlNone, -1);
        QTRY_VERIFY_WITH_TIMEOUT(names(list) != bySize, 60000);
        QCOMPARE(names(list).mid(0, 3), (QStringList{"..", "b", "c"}));
        list.SetSortType(stNameAsc);

        // Deleted with its parents: the nearest folder still there.
        QVERIFY(list.OpenFolderItem(DiskFileFromPath(tree.path(QStringLiteral("a/two"))).get(),
                                    nullptr));
        QVERIFY(listed(list));
        QVERIFY(runShell(tree.path(), QStringLiteral("rm -r a")));
        list.UpdateItem(
            DiskFileFromPath(tree.path(QStringLiteral("a/two"))).get(), utDeleted, hlNone, -1);
        QVERIFY(listed(list));
        QCOMPARE(shownPath(list), tree.path());

        // Without a parent: "/".
        QVERIFY(
            list.OpenFolder(memFolder(QStringLiteral("orphan"), {{QStringLiteral("t")}}), nullptr));
        TOrphanItem orphan;
        orphan.SetPath(QStringLiteral("MEM:/orphan"));
        list.UpdateItem(&orphan, utDeleted, hlNone, -1);
        QVERIFY(listed(list));
        QCOMPARE(shownPath(list), QStringLiteral("/"));
    }

    // A burst of reports in one step (a copy into or a delete in the shown folder) is applied
    // in one pass and one sort: every file removed or added once, the index and the list in
    // step, the order right; a path deleted and made again in the same step stays.
    void burstOfReports()
    {
        TempTree tree;
        for (int i = 0; i < 300; ++i)
            tree.file(QStringLiteral("old%1").arg(i, 3, 10, QLatin1Char('0')));
        TRecordedList list;
        QVERIFY(activate(list, diskFolder(tree.path())));
        QCOMPARE(list.ItemCount(), 301);

        for (int i = 0; i < 300; i += 2) {
            const QString path = tree.path(QStringLiteral("old%1").arg(i, 3, 10, QLatin1Char('0')));
            QVERIFY(QFile::remove(path));
            list.UpdateItem(DiskFileFromPath(path).get(), utDeleted, hlNone, -1);
        }
        const QString again = tree.path(QStringLiteral("old000"));
        tree.file(QStringLiteral("old000"));
        list.UpdateItem(DiskFileFromPath(again).get(), utAdded, hlNone, -1);
        for (int i = 99; i >= 0; --i) {
            const QString path = tree.file(QStringLiteral("new%1").arg(i, 3, 10, QLatin1Char('0')));
            list.UpdateItem(DiskFileFromPath(path).get(), utAdded, hlNone, -1);
        }
        QVERIFY(!list.Find(tree.path(QStringLiteral("old002"))));
        QTRY_COMPARE(list.ItemCount(), 1 + 150 + 1 + 100);
        QCOMPARE(list.ItemIndexCount(), list.ItemCount());
        QVERIFY(list.Find(again));
        QVERIFY(list.Find(tree.path(QStringLiteral("old001"))));
        const QStringList shown = names(list);
        QStringList sorted = shown.mid(1);
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(shown.mid(1), sorted);
        QCOMPARE(shown.mid(0, 4), (QStringList{"..", "new000", "new001", "new002"}));
        QVERIFY(!list.SortLocked());

        // A refresh right after removes nothing that is there and keeps the index whole.
        list.QuickUpdate(true);
        QCOMPARE(list.ItemCount(), 252);
        QCOMPARE(list.ItemIndexCount(), 252);
    }

    // Opening a file hands it to the desktop without waiting for it and records the folder the
    // user worked in; a folder browses; nothing opens while the list may not browse into it.
    void openingItems()
    {
        TempTree tree;
        tree.file(QStringLiteral("doc.txt"), "text");
        tree.file(QStringLiteral("dir/inner"));
        std::atomic<bool> release{false};
        std::atomic<int> runs{0};
        TShellExecuter::SetRunFunction(
            [&](const QByteArray &, const QStringList &, const QString &) {
                ++runs;
                while (!release)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                return true;
            });
        const auto restore = qScopeGuard([&] {
            release = true;
            QTRY_COMPARE(TShellExecuter::LiveCount(), 0);
            TShellExecuter::SetRunFunction(nullptr);
            SetQuickLocateRecorder(nullptr);
        });
        QStringList recorded;
        SetQuickLocateRecorder(
            [&](const TZelvoFile &folder) { recorded.append(folder.ZelvoPath()); });

        TRecordedList list;
        QVERIFY(activate(list, diskFolder(tree.path())));
        TEasyItem *doc = list.Find(tree.path(QStringLiteral("doc.txt")));
        // The open is held up on its thread until this test ends: the list went on, or the
        // double click would not come back.
        QTest::mouseDClick(
            list.viewport(), Qt::LeftButton, {}, list.ItemGeometry(doc).label.center());
        QTRY_COMPARE(runs.load(), 1);
        QCOMPARE(recorded, QStringList{tree.path()});
        QVERIFY(!GlobalContainers()->GetBusy(tree.path(QStringLiteral("doc.txt"))));
        QCOMPARE(shownPath(list), tree.path());

        QTest::mouseDClick(
            list.viewport(),
            Qt::LeftButton,
            {},
            list.ItemGeometry(list.Find(tree.path(QStringLiteral("dir")))).label.center());
        QVERIFY(listed(list));
        QCOMPARE(shownPath(list), tree.path(QStringLiteral("dir")));
        QCOMPARE(recorded.size(), 1);
        QVERIFY(!list.OpenExecute(nullptr));
        QVERIFY(!list.TryBrowseArchive(list.GetFiles(0)));
    }
};

QTEST_MAIN(TstZelvoListView)
#include "tst_zelvolistview.moc"
