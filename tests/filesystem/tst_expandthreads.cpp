// The expansion and read-files worker jobs and restoring items from settings nodes.
#include "tests/filesystem/hubtestfolder.h"

#include "filesystem/filemodelhelpers.h"
#include "filesystem/tzelvoexpandfilethread.h"
#include "filesystem/tzelvofilecollection.h"
#include "filesystem/tzelvofilter.h"
#include "filesystem/tzelvoreadfile.h"
#include "filesystem/tzelvoreadfilesthread.h"
#include "filesystem/zelvofilefiler.h"
#include "foundation/tmainthreadcallqueue.h"
#include "foundation/tmirelworkerthreads.h"
#include "tests/common/temptree.h"

#include "tests/common/testgate.h"

#include <QScopeGuard>
#include <QTest>

#include <condition_variable>
#include <mutex>
#include <stdexcept>

using hubtest::TDiskTestItem;

namespace {

// An item whose restoring may be slow; how it reads itself is up to the test.
std::function<bool(TTreeFilerNode &)> gSlowRead;
// Counts the living TSlowItem objects. It is atomic because items are made and freed on reader
// threads while the main thread polls the count.
std::atomic<int> gSlowAlive{0};

// A file class whose reading the test controls through gSlowRead. init() registers it, so
// CreateFileFromFiler can build it by class name, and the constructor and destructor keep the
// count that reveals leaked items.
class TSlowItem : public TZelvoFile
{
    ZELVO_FILE_CLASS(TSlowItem)

public:
    TSlowItem() { ++gSlowAlive; }
    ~TSlowItem() override { --gSlowAlive; }
    QDateTime GetDate() const override { return {}; }
    TZelvoFileAttributes GetAttributes() const override { return {}; }
    QString GetName() const override { return fName; }
    // Runs on the reader's or the caller's thread, depending on how the item is restored. The name
    // is read before the hook, so it is set even when the hook refuses; with no hook the read
    // succeeds at once.
    bool ReadFromFiler(TTreeFilerNode &filer) override
    {
        TZelvoFile::ReadFromFiler(filer);
        fName = filer.ReadString(QStringLiteral("Name"), QString());
        return gSlowRead ? gSlowRead(filer) : true;
    }

private:
    QString fName;
};

// A settings node written by an item.
std::unique_ptr<TTreeFilerNode> NodeOf(const TZelvoFile &item)
{
    auto node = std::make_unique<TTreeFilerNode>();
    item.WriteToFiler(*node);
    return node;
}

// Writes the node by hand instead of from an item, so it can name a class that is not registered,
// such as TNoSuchClass.
std::unique_ptr<TTreeFilerNode> NodeOfClass(const QString &className)
{
    auto node = std::make_unique<TTreeFilerNode>();
    node->WriteString(QStringLiteral("ClassName"), className);
    node->WriteString(QStringLiteral("Name"), QStringLiteral("slow one"));
    return node;
}

QStringList RelativePaths(const TZelvoFileCollection &files)
{
    QStringList result;
    for (int i = 0; i < files.Count(); ++i)
        result.append(files.GetRelativePath(i));
    // Sorted so that the comparison does not depend on the order in which the folders were walked.
    result.sort();
    return result;
}

} // namespace

// Jobs run on worker threads while the tests wait with QTRY macros, which keep the main thread's
// events running. Every test relies on init() for the job owner and the slow class, and on
// cleanup() to prove that no thread or item is left.
class TestExpandThreads : public QObject
{
    Q_OBJECT

private:
    int fOwner = 0; // its address identifies the owner of the jobs

private Q_SLOTS:
    void init()
    {
        GlobalFolders().AddFile(ZelvoFileClass<TSlowItem>());
        WorkerThreads().RegisterThreadOwner(&fOwner);
    }
    // The order matters. Jobs must be gone before the hooks are cleared and the class is removed,
    // because a running job may still use them. The item counts come last, when nothing can create
    // or hold an item any more.
    void cleanup()
    {
        WorkerThreads().UnregisterThreadOwner(&fOwner);
        QTRY_COMPARE(WorkerThreads().ThreadCount(), 0);
        hubtest::gBeforeOpen = nullptr;
        gSlowRead = nullptr;
        SetDiskFileFromPathHook({});
        GlobalFolders().RemoveFile(ZelvoFileClass<TSlowItem>());
        QTRY_COMPARE(hubtest::gItemsAlive.load(), 0);
        QTRY_COMPARE(gSlowAlive.load(), 0);
    }

    void expansionCountsThroughTheFilter()
    {
        hubtest::TTestFolderClasses classes;
        TempTree tree;
        // Sizes are odd for .txt files and even for .tmp files. The wanted ones give 3 + 5 + 7 + 1
        // = 16; counting the .tmp files too would give 28.
        tree.file(QStringLiteral("top/a.txt"), QByteArray(3, 'x'));
        tree.file(QStringLiteral("top/skip.tmp"), QByteArray(4, 'x'));
        tree.file(QStringLiteral("top/sub/b.txt"), QByteArray(5, 'x'));
        tree.file(QStringLiteral("top/sub/c.tmp"), QByteArray(6, 'x'));
        tree.file(QStringLiteral("top/sub/deep/d.txt"), QByteArray(7, 'x'));
        tree.file(QStringLiteral("e.txt"), QByteArray(1, 'x'));
        tree.file(QStringLiteral("f.tmp"), QByteArray(2, 'x'));

        auto source = std::make_unique<TZelvoFileCollection>();
        source->AddFile(new TDiskTestItem(tree.path(QStringLiteral("top"))));
        source->AddFile(new TDiskTestItem(tree.path(QStringLiteral("e.txt"))));
        source->AddFile(new TDiskTestItem(tree.path(QStringLiteral("f.tmp"))));
        auto filter = std::make_unique<TZelvoFilter>();
        filter->SetExcludeFiles(QStringLiteral("*.tmp"));

        // Filled by the end callback. done is set last, so the other fields are complete once the
        // wait below sees it.
        struct
        {
            bool done = false;
            qint64 size = 0;
            int files = 0;
            int folders = 0;
            std::unique_ptr<TZelvoFileCollection> files1;
            std::unique_ptr<TZelvoFileCollection> files2;
        } result;
        auto *job = new TZelvoExpandFileThread(
            &fOwner, *source, true, true, filter.get(), [&result](TMirelWorkerThread *sender) {
                auto *expand = static_cast<TZelvoExpandFileThread *>(sender);
                result.size = expand->TotalSize();
                result.files = expand->TotalFiles();
                result.folders = expand->TotalFolders();
                result.files1 = expand->ExtractFiles();
                // Asked for a second time on purpose: the first call hands the collection over and
                // leaves nothing to give.
                result.files2 = expand->ExtractFiles();
                result.done = true;
            });
        // The job works on copies: the caller's collection and filter may go at once.
        source.reset();
        filter.reset();
        WorkerThreads().Execute(job);
        QTRY_VERIFY_WITH_TIMEOUT(result.done, 60000);

        QCOMPARE(result.size, 1 + 3 + 5 + 7);
        // a.txt, b.txt, d.txt and e.txt. f.tmp was given directly in the source, so the filter
        // applies to the starting items as well as to what the walk finds.
        QCOMPARE(result.files, 4);
        // top, sub and deep: the starting folder counts too.
        QCOMPARE(result.folders, 3);
        QVERIFY(result.files1);
        QVERIFY(!result.files2); // taken once
        // Folders are listed along with files, 3 + 4 = 7 entries, with paths relative to the place
        // of the starting items.
        QCOMPARE(RelativePaths(*result.files1),
                 (QStringList{QStringLiteral("e.txt"),
                              QStringLiteral("top"),
                              QStringLiteral("top/a.txt"),
                              QStringLiteral("top/sub"),
                              QStringLiteral("top/sub/b.txt"),
                              QStringLiteral("top/sub/deep"),
                              QStringLiteral("top/sub/deep/d.txt")}));
    }

    void extractBeforeTheEndRaises()
    {
        TZelvoFileCollection files;
        auto *job = new TZelvoExpandFileThread(&fOwner, files, false, true, nullptr);
        try {
            // The job has not been executed, which counts as not finished: asking for its files
            // raises instead of returning an empty or partial collection.
            job->ExtractFiles();
            QFAIL("no exception");
        } catch (const EZelvoFileException &error) {
            QCOMPARE(error.message(),
                     QStringLiteral("Cannot extract files when thread is still running"));
        }
        // Execute never got this job, so the test has to let go of it itself.
        job->Release(); // never started
    }

    void terminateStopsTheWalk()
    {
        hubtest::TTestFolderClasses classes;
        TempTree tree;
        // A full walk would count 6 folders and 5 files, so the small numbers checked at the end
        // can only come from stopping early.
        for (int i = 0; i < 5; ++i)
            tree.file(QStringLiteral("top/s%1/f.txt").arg(i), QByteArray(10, 'x'));
        TZelvoFileCollection source;
        source.AddFile(new TDiskTestItem(tree.path(QStringLiteral("top"))));

        TGate gate;
        // Called from the job's thread when a folder is about to be listed. It holds the job there
        // until the test opens the gate.
        hubtest::gBeforeOpen = [&gate](const QString &) {
            gate.Wait();
        };
        bool done = false;
        // -1 is a value no count can have, so a 0 found later must have been written by the
        // callback.
        int files = -1, folders = -1, count = -1;
        auto *job = new TZelvoExpandFileThread(
            &fOwner, source, false, true, nullptr, [&](TMirelWorkerThread *sender) {
                auto *expand = static_cast<TZelvoExpandFileThread *>(sender);
                files = expand->TotalFiles();
                folders = expand->TotalFolders();
                // The extracted collection is a temporary and is freed at the end of this
                // statement; only its count is kept.
                count = expand->ExtractFiles()->Count();
                done = true;
            });
        WorkerThreads().Execute(job);
        // The job is inside the listing of the first folder and cannot end before the gate opens.
        QTRY_VERIFY_WITH_TIMEOUT(gate.Reached(), 60000);
        // Must come before the gate opens. The other way round the job could walk on into the
        // subfolders before it sees the request.
        job->Terminate();
        gate.Open();
        QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
        QCOMPARE(folders, 1); // only the top folder was walked
        QCOMPARE(files, 0);
        // The one entry is top itself, which was in the source from the start. The end callback
        // runs for a terminated job too, and extraction is allowed there.
        QCOMPARE(count, 1); // none of its items was taken over
    }

    void readFilesDeliversInOrderAndSkipsWhatCannotBeRebuilt()
    {
        hubtest::TTestFolderClasses classes;
        TempTree tree;
        const QString first = tree.file(QStringLiteral("one.txt"));
        const QString second = tree.file(QStringLiteral("two.txt"));
        // Only the addresses matter: they mark the entries, so the handler can tell which ones
        // were delivered.
        int ownerA = 0, ownerB = 0;

        auto *job = new TZelvoReadFilesThread(&fOwner);
        // The nodes are temporaries that go at the end of each statement, long before the job
        // runs, so the job cannot rely on them after Add returns.
        job->Add(&ownerA, *NodeOf(TDiskTestItem(first)));
        job->Add(&ownerB, *NodeOfClass(QStringLiteral("TNoSuchClass")));
        job->Add(&ownerB, TTreeFilerNode()); // no class name at all
        job->Add(&ownerB, *NodeOf(TDiskTestItem(second)));

        QStringList delivered;
        QList<void *> owners;
        std::unique_ptr<TZelvoFile> taken;
        job->OnReadFile = [&](TZelvoReadFilesThread *, TZelvoReadFile *item) {
            owners.append(item->Owner());
            // Takes the first item and leaves the second in its entry, to cover both ways an item
            // can end: freed by the test or freed with the job.
            if (!taken) {
                taken = item->ExtractFile();
                delivered.append(taken->ZelvoPath());
                QVERIFY(!item->ExtractFile()); // handed over once
            } else {
                // Left in the entry: freed with the job.
                delivered.append(QStringLiteral("kept"));
            }
        };
        WorkerThreads().Execute(job);
        // No end callback is set here, so the end is recognised by the thread count falling to 0.
        QTRY_COMPARE_WITH_TIMEOUT(WorkerThreads().ThreadCount(), 0, 60000);
        QCOMPARE(delivered, (QStringList{first, QStringLiteral("kept")}));
        // Three entries were added for ownerB but it appears once: the unknown class and the empty
        // node cause no call, and the entry after them is still delivered.
        QCOMPARE(owners, (QList<void *>{&ownerA, &ownerB}));
        QCOMPARE(taken->ClassName(), QStringLiteral("TDiskTestItem"));
        taken.reset();
        // cleanup() checks that the item left in its entry was freed.
    }

    void readJobTerminatedBeforeItStartsDeliversNothing()
    {
        hubtest::TTestFolderClasses classes;
        TempTree tree;
        auto *job = new TZelvoReadFilesThread(&fOwner);
        job->Add(&fOwner, *NodeOf(TDiskTestItem(tree.file(QStringLiteral("x.txt")))));
        int deliveries = 0;
        job->OnReadFile = [&](TZelvoReadFilesThread *, TZelvoReadFile *) {
            ++deliveries;
        };
        // Terminated before Execute, so the job is stopped from the start. It is still executed,
        // and the wait below shows that it leaves the thread list like any other.
        job->Terminate();
        WorkerThreads().Execute(job);
        QTRY_COMPARE_WITH_TIMEOUT(WorkerThreads().ThreadCount(), 0, 60000);
        QCOMPARE(deliveries, 0);
    }

    void restoreByClassName()
    {
        hubtest::TTestFolderClasses classes;
        TempTree tree;
        const QString path = tree.file(QStringLiteral("r.txt"));

        // The returned item belongs to the caller, hence the unique_ptr. An unknown class or a
        // node without a class name gives null, not an exception.
        std::unique_ptr<TZelvoFile> item(
            CreateFileFromFiler(*NodeOf(TDiskTestItem(path)), false, true));
        QVERIFY(item);
        QCOMPARE(item->ZelvoPath(), path);
        QVERIFY(!CreateFileFromFiler(*NodeOfClass(QStringLiteral("TNoSuchClass")), false, true));
        TTreeFilerNode empty;
        QVERIFY(!CreateFileFromFiler(empty, false, true));
        // The class name is matched ignoring case.
        auto node = NodeOf(TDiskTestItem(path));
        node->WriteString(QStringLiteral("ClassName"), QStringLiteral("tdisktestitem"));
        item.reset(CreateFileFromFiler(*node, false, false));
        QVERIFY(item);

        // RestoreFileFromNode: a refusing read or the model's exception give nothing.
        QVERIFY(!RestoreFileFromNode(*NodeOf(TDiskTestItem(QString()))));
        // The return type is written out because a lambda that only throws would be deduced as
        // void and would not fit the hook's bool signature.
        gSlowRead = [](TTreeFilerNode &) -> bool {
            throw EZelvoFileException(QStringLiteral("bad"));
        };
        QVERIFY(!RestoreFileFromNode(*NodeOfClass(QStringLiteral("TSlowItem"))));
    }

    void diskNodesGoThroughTheDiskSource()
    {
        struct TCall
        {
            QString path;
            bool browsable;
            bool checked;
        };
        QList<TCall> calls;
        // Replaces the making of disk items, so the test sees which arguments reach it. The items
        // made here are passed back to the caller, which deletes them below.
        SetDiskFileFromPathHook([&calls](const QString &path, bool browsable, bool checked) {
            calls.append({path, browsable, checked});
            return new TDiskTestItem(path);
        });
        TempTree tree;
        const QString existing = tree.folder(QStringLiteral("there"));
        const QString missing = tree.path(QStringLiteral("gone/away"));
        // browsable has three states: 1 and 0 write the key as true or false, and -1 leaves it out
        // so that the default shows.
        const auto diskNode = [](const QString &path, int browsable) {
            auto node = std::make_unique<TTreeFilerNode>();
            node->WriteString(QStringLiteral("ClassName"), QStringLiteral("TZelvoDiskFile"));
            node->WriteWideString(QStringLiteral("Path"), path);
            if (browsable >= 0)
                node->WriteBool(QStringLiteral("Browsable"), browsable == 1);
            return node;
        };
        delete CreateFileFromFiler(*diskNode(existing, 0), true, true);
        delete CreateFileFromFiler(*diskNode(missing, 1), false, true);
        delete CreateFileFromFiler(*diskNode(missing, -1), true, true); // default browsable
        // One call for each node, so the missing path reached the hook too instead of being
        // dropped earlier.
        QCOMPARE(calls.size(), 3);
        QCOMPARE(calls[0].path, existing);
        QVERIFY(calls[0].checked);
        QVERIFY(!calls[0].browsable);
        QVERIFY(!calls[1].checked); // a vanished path is restored unchecked, touching no disk
        QVERIFY(calls[1].browsable);
        QVERIFY(calls[2].browsable);
    }

    void slowClassRestoresOnAThreadWaitedForABound()
    {
        // In time: the item comes back.
        std::unique_ptr<TZelvoFile> item(
            CreateFileFromFiler(*NodeOfClass(QStringLiteral("TSlowItem")), false, true));
        QVERIFY(item);
        QCOMPARE(item->GetName(), QStringLiteral("slow one"));
        item.reset();

        // Too slow: the caller waits for the reader serving the main thread's calls (the
        // reader's call into it runs inside the wait), then gives up while the reader still
        // hangs; the thread frees its late item itself. Shared with the reader, which may
        // outlive a failed check.
        struct TSlowState
        {
            TGate gate;
            bool waiting = false;            // main thread only
            bool servedWhileWaiting = false; // main thread only
        };
        const auto state = std::make_shared<TSlowState>();
        // Also when a check fails: the reader must be out of the hook before the hook goes.
        const auto letReaderEnd = qScopeGuard([state] {
            state->gate.Open();
            (void)QTest::qWaitFor([] { return gSlowAlive.load() == 0; }, 10000);
        });
        // Holds the state by value, so the reader keeps it alive even if the test function has
        // already returned.
        gSlowRead = [state](TTreeFilerNode &) {
            // Copies waiting at the moment the call is served. It is true only between the two
            // assignments around CreateFileFromFiler, so true proves that the call ran inside the
            // wait and not in some later event loop.
            RunInMainThread([state] { state->servedWhileWaiting = state->waiting; });
            state->gate.Wait();
            return true;
        };
        state->waiting = true;
        // Returns null while the gate is still closed, which shows that the wait has a limit of
        // its own and does not depend on the reader finishing.
        QVERIFY(!CreateFileFromFiler(*NodeOfClass(QStringLiteral("TSlowItem")), false, true));
        state->waiting = false;
        QVERIFY(state->servedWhileWaiting);
        QVERIFY(state->gate.Reached());
        state->gate.Open();
        // The caller got null and has nothing to delete, so the count can reach 0 only if the
        // reader's side frees the item.
        QTRY_COMPARE(gSlowAlive.load(), 0);

        // Without a thread the class reads on the caller's thread, however slow.
        int reads = 0;
        gSlowRead = [&reads](TTreeFilerNode &) {
            ++reads;
            return false; // the answer does not matter here
        };
        // The last argument turns the thread off. The item comes back although the read answers
        // false, unlike RestoreFileFromNode above, where a refused read gives nothing.
        item.reset(CreateFileFromFiler(*NodeOfClass(QStringLiteral("TSlowItem")), false, false));
        QVERIFY(item);
        QCOMPARE(reads, 1);
    }
};

// No widgets are used, so a core application is enough; it still provides the event loop that the
// QTRY waits run.
QTEST_GUILESS_MAIN(TestExpandThreads)
#include "tst_expandthreads.moc"
