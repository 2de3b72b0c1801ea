// The folder comparison on trees made by the test: which rows come, in which order, with which
// action under each mode; the expansion of one-sided folders, its copies and their integration;
// the notices for what cannot be compared safely; and the comparison's threads.

#include "filesystem/diskfilesmodule.h"
#include "filesystem/filemodelmodule.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofilter.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvoshellitem.h"
#include "filesystem/zelvoshellfiles.h"
#include "foundation/languages.h"
#include "foundation/tmirelworkerthreads.h"
#include "specialops/sync/tzelvosyncengine.h"
#include "tests/common/otheruser.h"
#include "tests/common/temptree.h"
#include "tests/common/testgate.h"

#include <QDirIterator>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A fixed whole second that the tests shift from, so the results do not depend on the clock or on
// how finely a file system stores times.
constexpr time_t kBase = 1600000000;

// Sets access and modification time alike. A link gets the time itself; its target is not touched.
void setTime(const QString &path, time_t seconds)
{
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW);
}

// Every file of the tree at the base time, so that only what a test changes differs.
void settle(const QString &root)
{
    // To be called once the tree is complete, since making an entry changes the time of its
    // folder, and before the setTime calls that a test wants to count.
    QDirIterator it(root,
                    QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!QFileInfo(path).isSymLink())
            setTime(path, kBase);
    }
}

// The arrows give the direction of a copy: ">" to the destination, "<" to the source. With an x it
// is a delete on the side the arrow points to. The table is indexed by the enum's value, so its
// order must follow the enum.
const char *actionName(TZelvoSyncOperation action)
{
    static const char *const kNames[] = {"none", ">", "<", "x>", "<x"};
    return kNames[action];
}

// "side kind action subfolder+name": side S, D or SD; kind F (folder) or f (file) or N (notice).
QString rowText(const TZelvoSyncItem &row)
{
    // A notice is shown by its folder only, so one at the top level reads "N " with nothing after
    // it.
    if (!row.Notice().isEmpty())
        return QStringLiteral("N %1").arg(row.SubFolder());
    // Names match exactly, so on a row with both sides either one gives the same name.
    const TZelvoFile *item = row.Source() ? row.Source() : row.Destination();
    const QString side = QString(row.Source() ? "S" : "") + (row.Destination() ? "D" : "");
    return QStringLiteral("%1 %2 %3 %4%5")
        .arg(side,
             row.IsFolder() ? "F" : "f",
             actionName(row.SelectedOperation()),
             row.SubFolder(),
             item->GetName());
}

// Shows the rows the engine holds, in its order, with whatever action they have at the moment. A
// call of offered in between changes these actions.
QStringList rowsOf(const TZelvoSyncEngine &engine)
{
    QStringList rows;
    for (const auto &row : engine.Items())
        rows << rowText(*row);
    return rows;
}

// Offer also sets the action of the rows, so this is more than a query: the mode of the last call
// stays in force for a following PurgeSelected.
QStringList offered(TZelvoSyncEngine &engine,
                    int mode,
                    bool matching = false,
                    bool subFolders = true,
                    const TZelvoFilter *filter = nullptr)
{
    QStringList rows;
    for (const TZelvoSyncItem *row : engine.Offer(mode, matching, subFolders, filter))
        rows << rowText(*row);
    return rows;
}

// Runs the comparison on the calling thread, so the rows are complete on return. Both folder
// objects are freed here while the engine lives on, so it must not need them after Execute.
std::unique_ptr<TZelvoSyncEngine> compare(const QString &source, const QString &destination)
{
    auto engine = std::make_unique<TZelvoSyncEngine>();
    TZelvoFolderPtr s(DiskFolderFromPath(source));
    TZelvoFolderPtr d(DiskFolderFromPath(destination));
    engine->SetSourceFolder(s.get());
    engine->SetDestinationFolder(d.get());
    engine->Execute();
    return engine;
}

} // namespace

class tst_SyncEngine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        SetLanguageFolder(QStringLiteral(ZELVO_LANGUAGE_DIR));
        QVERIFY(LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false));
        InitializeFileModel();
        InitializeDiskFiles();
        // Needed by containerRoot, which opens the computer's drive list. It comes after the file
        // model and the disk files, and cleanupTestCase goes the opposite way.
        InitializeShellFiles();
    }
    void cleanupTestCase()
    {
        FinalizeShellFiles();
        FinalizeDiskFiles();
        FinalizeFileModel();
    }
    void cleanup()
    {
        // Both settings are global and would otherwise carry over from one data row or test to the
        // next. The pair hook of threadFreesEngine also refers to a local of that test.
        SetStrictTimeCompare(false);
        TZelvoSyncEngine::SetPairHook({});
    }

    void dates_data()
    {
        QTest::addColumn<int>("shift");              // destination time minus source time, seconds
        QTest::addColumn<QByteArray>("destination"); // destination content (source: "12345")
        QTest::addColumn<bool>("strict");
        QTest::addColumn<QString>("row");
        // A difference of up to 2 seconds counts as the same time; from 3 seconds on there is a
        // row. Its arrow leads away from the newer file, so a destination 3 seconds newer gives
        // "<".
        QTest::newRow("2 s") << 2 << QByteArray("12345") << false << QString();
        QTest::newRow("3 s") << 3 << QByteArray("12345") << false << "SD f < f.txt";
        QTest::newRow("-3 s") << -3 << QByteArray("12345") << false << "SD f > f.txt";
        // A shift of one hour is overlooked as long as the sizes agree. The strict comparison, or
        // another size, brings the row back, as the next two rows show.
        QTest::newRow("hour same size") << 3600 << QByteArray("12345") << false << QString();
        QTest::newRow("hour strict") << 3600 << QByteArray("12345") << true << "SD f < f.txt";
        QTest::newRow("hour other size") << -3600 << QByteArray("1") << false << "SD f > f.txt";
        // The size alone makes no row: with equal times the files count as the same, although one
        // has 5 bytes and the other 1.
        QTest::newRow("same date other size") << 0 << QByteArray("1") << false << QString();
    }
    void dates()
    {
        QFETCH(int, shift);
        QFETCH(QByteArray, destination);
        QFETCH(bool, strict);
        QFETCH(QString, row);
        SetStrictTimeCompare(strict);
        TempTree tree;
        setTime(tree.file("s/f.txt", "12345"), kBase);
        setTime(tree.file("d/f.txt", destination), kBase + shift);
        auto engine = compare(tree.path("s"), tree.path("d"));
        // An empty text stands for no row at all, so it becomes an empty list and not a list with
        // one empty string.
        QCOMPARE(rowsOf(*engine), row.isEmpty() ? QStringList() : QStringList{row});
    }

    // The rows of a tree with every group, in breadth-first order and the group order of a pair;
    // names match exactly ("A.txt" and "a.txt" are two items).
    void rowsInOrder()
    {
        TempTree tree;
        tree.file("s/A.txt");
        tree.file("s/C.txt");
        tree.file("s/b0.txt");
        tree.file("s/both/deep.txt", "new");
        // The same on both sides, so both/inner is visited but adds no row.
        tree.file("s/both/inner/x.txt");
        tree.file("d/both/inner/x.txt");
        // A folder here and a file of the same name in d do not form a pair. Each gives a
        // one-sided row, one among the folders and one among the files.
        tree.folder("s/clash");
        tree.folder("s/emptyS");
        tree.file("s/s1.txt");
        tree.file("s/diff.txt");
        tree.file("s/same.txt");
        tree.file("d/a.txt");
        tree.file("d/both/deep.txt", "old");
        tree.file("d/clash");
        tree.file("d/onlyD/one.txt", "123");
        tree.file("d/onlyD/sub/two.txt", "45");
        tree.file("d/d1.txt");
        tree.file("d/diff.txt");
        tree.file("d/same.txt");
        // Has to come after the last file is made and before the two shifts below, which it would
        // undo.
        settle(tree.path());
        setTime(tree.path("s/both/deep.txt"), kBase + 100);
        setTime(tree.path("d/diff.txt"), kBase + 100);
        auto engine = compare(tree.path("s"), tree.path("d"));
        // Within a pair the order is: folders of the source only, folders of the destination only,
        // files on both sides, files of the source only, files of the destination only. Names sort
        // without regard to case, so b0.txt stands between A.txt and C.txt. The rows of both/
        // follow after the whole top level.
        QCOMPARE(rowsOf(*engine),
                 (QStringList{"S F > clash",
                              "S F > emptyS",
                              "D F < onlyD",
                              "SD f < diff.txt",
                              "S f > A.txt",
                              "S f > b0.txt",
                              "S f > C.txt",
                              "S f > s1.txt",
                              "D f < a.txt",
                              "D f < clash",
                              "D f < d1.txt",
                              "SD f > both/deep.txt"}));
        // After the comparison each row is selected and has its merge action. One-sided rows know
        // both folders too, since a copy needs its target.
        for (const auto &row : engine->Items()) {
            QVERIFY(row->Selected());
            QCOMPARE(row->MergeOperation(), row->SelectedOperation());
            QVERIFY(row->SourceFolder() && row->DestinationFolder());
        }

        // Expansion: the empty folder counts itself only; the other lists its contents.
        TZelvoSyncItem *empty = engine->GetItem(1);
        empty->Expand(nullptr);
        QCOMPARE(empty->Count(), 0);
        QCOMPARE(empty->FolderCount(), 1);
        // FolderCount includes the row itself, so onlyD and sub make 2. The size is 3 + 2 = 5
        // bytes from "123" and "45".
        TZelvoSyncItem *onlyD = engine->GetItem(2);
        onlyD->Expand(nullptr);
        QCOMPARE(onlyD->Count(), 2);
        QCOMPARE(onlyD->FolderCount(), 2);
        QCOMPARE(onlyD->Size(), 5);
        QStringList subs;
        // The second text is the folder that holds the sub-item, counted from the root of the
        // comparison.
        for (const auto &sub : onlyD->SubItems()->Items())
            subs << rowText(*sub) + u' ' + sub->ExpandFolder();
        QCOMPARE(subs,
                 (QStringList{"D f < onlyD/one.txt onlyD/",
                              "D F < onlyD/sub onlyD/",
                              "D f < onlyD/sub/two.txt onlyD/sub/"}));
        // The hint speaks of what is inside the folder, so it says 1 where FolderCount gives 2.
        QVERIFY(onlyD->GetHintText(false).contains(QStringLiteral("(2 files and 1 folders)")));
        QVERIFY(onlyD->GetHintText(false).startsWith(tree.path("d")));
        // The argument picks the side, true for the source. Row 4 exists in the source only, so
        // its hint for the destination is empty.
        const QString fileHint = engine->GetItem(3)->GetHintText(true);
        QCOMPARE(engine->GetItem(3)->Source()->GetName(), QStringLiteral("diff.txt"));
        QVERIFY(fileHint.startsWith(tree.path("s/diff.txt") + QStringLiteral("\r\nDate: ")));
        QVERIFY(fileHint.endsWith(QStringLiteral("(0 bytes)")));
        QCOMPARE(engine->GetItem(4)->GetHintText(false), QString());
        QCOMPARE(engine->GetItem(4)->Source()->GetName(), QStringLiteral("A.txt"));
    }

    // The mode table, the matching option, include subfolders off and a filter.
    void modes()
    {
        TempTree tree;
        tree.file("s/new.txt");
        tree.file("d/new.txt");
        tree.file("s/old.txt");
        tree.file("d/old.txt");
        tree.file("s/onlyS.txt");
        tree.file("d/onlyD.log");
        tree.file("d/dir/x.txt");
        tree.file("s/both/b.txt");
        tree.folder("d/both");
        settle(tree.path());
        // One pair newer in each direction, so that the modes which overwrite a newer file differ
        // from those that do not.
        setTime(tree.path("s/new.txt"), kBase + 100);
        setTime(tree.path("d/old.txt"), kBase + 100);
        auto engine = compare(tree.path("s"), tree.path("d"));
        // Indexed by the mode's number. The first list copies the newer file both ways, the next
        // two copy one way only and delete nothing, and the last two make one side equal to the
        // other, with deletes and with older files replacing newer ones. A further mode needs its
        // own list, or it is compared with an empty one.
        const QStringList rows[ZelvoSyncModeCount]
            = {{"D F < dir",
                "SD f > new.txt",
                "SD f < old.txt",
                "S f > onlyS.txt",
                "D f < onlyD.log",
                "S f > both/b.txt"},
               {"SD f > new.txt", "S f > onlyS.txt", "S f > both/b.txt"},
               {"D F < dir", "SD f < old.txt", "D f < onlyD.log"},
               {"D F x> dir",
                "SD f > new.txt",
                "SD f > old.txt",
                "S f > onlyS.txt",
                "D f x> onlyD.log",
                "S f > both/b.txt"},
               {"D F < dir",
                "SD f < new.txt",
                "SD f < old.txt",
                "S f <x onlyS.txt",
                "D f < onlyD.log",
                "S f <x both/b.txt"}};
        // One engine serves all modes in turn, so Offer has to work out the actions afresh and not
        // from those of the call before.
        for (int mode = 0; mode < ZelvoSyncModeCount; ++mode)
            QCOMPARE(offered(*engine, mode), rows[mode]);
        // The third argument leaves only the rows that exist on both sides.
        QCOMPARE(offered(*engine, smMerge, true),
                 (QStringList{"SD f > new.txt", "SD f < old.txt"}));
        // Without subfolders both the folder row "dir" and the file below both/ go; the files of
        // the top level stay.
        QCOMPARE(offered(*engine, smForceToSource, false, false),
                 (QStringList{
                     "SD f < new.txt", "SD f < old.txt", "S f <x onlyS.txt", "D f < onlyD.log"}));
        TZelvoFilter filter;
        filter.SetIncludeFiles(QStringLiteral("*.log"));
        QCOMPARE(offered(*engine, smMerge, false, false, &filter), QStringList{"D f < onlyD.log"});
        // Rows left out keep no action, so the purge drops them.
        offered(*engine, smMergeToDestination);
        // The index counts in the engine's full list, where 0 is dir and 1 is new.txt. So new.txt
        // goes for being deselected, and dir, old.txt and onlyD.log for having no action in this
        // mode.
        engine->GetItem(1)->SetSelected(false);
        engine->PurgeSelected();
        QCOMPARE(rowsOf(*engine), (QStringList{"S f > onlyS.txt", "S f > both/b.txt"}));
    }

    // A copy expanded apart is taken over by its row once; a second time is refused.
    void cloneAndIntegrate()
    {
        TempTree tree;
        tree.file("s/only/a.txt", "abc");
        tree.folder("d");
        auto engine = compare(tree.path("s"), tree.path("d"));
        QCOMPARE(engine->Count(), 1);
        TZelvoSyncItem *row = engine->GetItem(0);
        // The copy can be expanded apart from the engine's rows and finds its way back through
        // Original. It carries no folders; its sub-items get those of the row when they are
        // integrated.
        std::unique_ptr<TZelvoSyncItem> copy = row->Clone();
        QCOMPARE(copy->Original(), row);
        QVERIFY(!copy->SourceFolder());
        copy->Expand(nullptr);
        QVERIFY(copy->Expanded());
        // Moves the expanded contents from the copy to the row. The copy ends without an original
        // and not expanded, which is how expansionArrives recognises the ones already taken over.
        row->Integrate(*copy);
        QVERIFY(!copy->Original() && !copy->Expanded());
        QCOMPARE(row->Count(), 1);
        QCOMPARE(row->Size(), 3);
        QCOMPARE(row->SubItems()->GetItem(0)->SourceFolder(), row->SourceFolder());
        std::unique_ptr<TZelvoSyncItem> again = row->Clone();
        again->Expand(nullptr);
        try {
            // The row has its contents already, and adding them again would double its counts.
            // Integrate throws instead, and the QFAIL below is reached only if it does not.
            row->Integrate(*again);
            QFAIL("integrated twice");
        } catch (const std::runtime_error &error) {
            QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("Already integrated"));
        }
        // Flattening appends the contents after the rows of the comparison.
        engine->MergeExpanded();
        QCOMPARE(rowsOf(*engine), (QStringList{"S F > only", "S f > only/a.txt"}));
    }

    // Links are not followed: a link to a folder against a folder is a notice with nothing
    // below; a one-sided link is a file row.
    void links()
    {
        TempTree tree;
        tree.file("target/t.txt");
        tree.file("d/linked/keep.txt");
        tree.folder("s");
        // A link to a folder on the source side against a real folder with a file in it on the
        // other.
        QCOMPARE(::symlink(QFile::encodeName(tree.path("target")).constData(),
                           QFile::encodeName(tree.path("s/linked")).constData()),
                 0);
        QCOMPARE(::symlink(QFile::encodeName(tree.path("target")).constData(),
                           QFile::encodeName(tree.path("s/alone")).constData()),
                 0);
        auto engine = compare(tree.path("s"), tree.path("d"));
        QStringList rows = rowsOf(*engine);
        // There is no row for d/linked/keep.txt, so no mode can propose to copy or delete
        // something through the link.
        QCOMPARE(rows, (QStringList{"N ", "S f > alone"}));
        QVERIFY(engine->GetItem(0)->Notice().contains(QStringLiteral("linked")));
        // A notice may be shown in any mode but must not carry an action.
        for (int mode = 0; mode < ZelvoSyncModeCount; ++mode)
            for (const TZelvoSyncItem *row : engine->Offer(mode, false, true, nullptr))
                QVERIFY(row->Notice().isEmpty() || row->SelectedOperation() == soNone);
        // The one-sided link expands to nothing: its target is never listed.
        engine->GetItem(1)->Expand(nullptr);
        // The link counts as the one file it is.
        QCOMPARE(engine->GetItem(1)->Count(), 1);
    }

    // A folder the user cannot read, on either side and at any depth, gives a notice and no row
    // below the pair; a one-sided folder with such a folder inside is never offered for deletion.
    void unreadableFolders()
    {
        // Root reads folders whatever their mode, so the comparison has to run as someone else,
        // and only root can switch to another user.
        if (::geteuid() != 0)
            QSKIP("needs root to act as another user");
        TempTree tree;
        tree.file("s/sub/closed/x.txt");
        tree.file("d/sub/closed/x.txt");
        tree.file("d/sub/closed/y.txt");
        tree.file("d/sub/z.txt");
        tree.file("d/gone/closed/q.txt");
        tree.file("d/gone/w.txt");
        tree.folder("s/sub2");
        QVERIFY(otheruser::GiveTree(QFile::encodeName(tree.path())));
        ::chmod(QFile::encodeName(tree.path()).constData(), 0755);
        // Closed last, once the tree is filled. One lies inside a pair, on the source side, and
        // the other inside a folder that only the destination has.
        for (const char *closed : {"s/sub/closed", "d/gone/closed"})
            QCOMPARE(::chmod(QFile::encodeName(tree.path(closed)).constData(), 0), 0);
        bool ran = false;
        // The lambda returns its findings as one text, one row on each line, and the checks are
        // made out here on that text.
        const QByteArray answer = otheruser::Run(
            [&] {
                auto engine = compare(tree.path("s"), tree.path("d"));
                QStringList lines = rowsOf(*engine);
                lines << QStringLiteral("--") << offered(*engine, smForceToDestination);
                // The one-sided folder lists only in part: its delete is dropped, and offered no
                // more once that is known.
                QStringList dropped;
                // Listing gone meets the closed folder inside it. Deleting it could then remove
                // files that nobody was shown, so the row is dropped and reported in the list.
                engine->MergeExpanded(&dropped);
                lines << QStringLiteral("--") << QString::number(dropped.size());
                lines << QStringLiteral("--") << offered(*engine, smForceToDestination);
                return lines.join(u'\n').toUtf8();
            },
            ran);
        QVERIFY(ran);
        const QStringList lines = QString::fromUtf8(answer).split(u'\n');
        // Four sections, parted by "--": the rows, the offer with deletes, the number of dropped
        // rows, and the offer after that, in which gone is missing. The file y.txt does not appear
        // in any of them, although its own side can be read.
        QCOMPARE(lines,
                 (QStringList{"S F > sub2",
                              "D F < gone",
                              "D f < sub/z.txt",
                              "N sub/closed/",
                              "--",
                              "S F > sub2",
                              "D F x> gone",
                              "D f x> sub/z.txt",
                              "N sub/closed/",
                              "--",
                              "1",
                              "--",
                              "S F > sub2",
                              "D f x> sub/z.txt",
                              "N sub/closed/"}));
    }

    // A container root (the computer's drive list) proposes nothing at its top level.
    void containerRoot()
    {
        TempTree tree;
        tree.file("d/file.txt");
        tree.folder("d/folder");
        // The helper compare takes only paths on the disk, so this test builds the drive list and
        // the engine itself.
        std::unique_ptr<TZelvoFile> computer(ZelvoFileClass<TZelvoShellItem>().CreateFromZelvoPath(
            QStringLiteral("Shell:/Computer"), perExists));
        QVERIFY(computer && computer->IsMyComputer());
        // The folders are declared before the engine and so outlive it.
        TZelvoFolderPtr s(GlobalFolders().CreateFolder(computer.get(), false, false));
        QVERIFY(s);
        TZelvoFolderPtr d(DiskFolderFromPath(tree.path("d")));
        TZelvoSyncEngine engine;
        engine.SetSourceFolder(s.get());
        engine.SetDestinationFolder(d.get());
        engine.Execute();
        // Without the rule the file and the folder would be proposed for the drive list.
        QCOMPARE(rowsOf(engine), QStringList());
    }

    // The frame going away while the comparison waits: the thread stops at the next pair and
    // frees the engine (ASan reports a leak otherwise).
    void threadFreesEngine()
    {
        TempTree tree;
        tree.file("s/a/x.txt");
        tree.file("d/a/y.txt");
        TGate gate;
        // The worker stops in this hook at a pair until the gate opens, which holds the comparison
        // at a known point.
        TZelvoSyncEngine::SetPairHook([&gate] { gate.Wait(); });
        // Only the address matters: it is the key under which the thread pool knows the owner.
        int owner = 0;
        WorkerThreads().RegisterThreadOwner(&owner);
        // A plain pointer that is not deleted here, since the thread has to free the engine even
        // when nobody waits for its result any more.
        auto *engine = new TZelvoSyncEngine;
        TZelvoFolderPtr s(DiskFolderFromPath(tree.path("s")));
        TZelvoFolderPtr d(DiskFolderFromPath(tree.path("d")));
        engine->SetSourceFolder(s.get());
        engine->SetDestinationFolder(d.get());
        engine->SetThreadLocked(true);
        bool done = false;
        auto *thread = new TZelvoSyncEngineThread(
            &owner, engine, [&](TMirelWorkerThread *) { done = true; });
        WorkerThreads().Execute(thread);
        QTRY_VERIFY_WITH_TIMEOUT(gate.Reached(), 60000);
        // The order matters. The owner has to go while the worker still waits at the gate; if the
        // gate opened first, the comparison could end and call back before that.
        WorkerThreads().UnregisterThreadOwner(&owner);
        gate.Open();
        // The worker uses the gate, which is a local of this function, so the test may not return
        // before the thread is gone.
        QTRY_VERIFY_WITH_TIMEOUT(WorkerThreads().ThreadCount() == 0, 60000);
        // The callback belongs to an owner that no longer exists, so it must not have run.
        QVERIFY(!done);
    }

    // Copies expanded on the thread reach their rows one by one; the totals grow with each.
    void expansionArrives()
    {
        TempTree tree;
        tree.file("s/one/a.txt", "a");
        tree.file("s/two/b.txt", "bb");
        tree.file("s/two/c.txt", "ccc");
        tree.folder("d");
        auto engine = compare(tree.path("s"), tree.path("d"));
        QCOMPARE(engine->Count(), 2);
        // The thread works on copies, so it does not touch the rows the engine shows. They are
        // handed over for good with the move below.
        auto copies = std::make_unique<TZelvoSyncItems>();
        for (const auto &row : engine->Items())
            copies->Add(row->Clone());
        int owner = 0;
        WorkerThreads().RegisterThreadOwner(&owner);
        QList<qint64> totals;
        bool ended = false;
        auto *thread = new TZelvoSyncEngineExpandThread(&owner, std::move(copies));
        // Called once for each expanded copy. The pointer in data is not owned here; the copy
        // stays with the thread's list until TakeItems.
        thread->OnSubWorkDone = [&](TMirelWorkerThread *, const std::any &data) {
            auto *copy = std::any_cast<TZelvoSyncItem *>(data);
            // The row is found by comparing pointers with Original. Integrate clears that pointer,
            // so no later row can match the same copy.
            for (const auto &row : engine->Items())
                if (row.get() == copy->Original())
                    row->Integrate(*copy);
            // A row that is not yet expanded adds 0, so the total shows how far the work has come.
            qint64 bytes = 0;
            for (const auto &row : engine->Items())
                bytes += row->Size();
            totals << bytes;
        };
        thread->OnWorkDone = [&](TMirelWorkerThread *sender) {
            // Takes the list over from the thread; the copies are freed at the end of this
            // function.
            auto items = static_cast<TZelvoSyncEngineExpandThread *>(sender)->TakeItems();
            for (const auto &copy : items->Items())
                QVERIFY(!copy->Original());
            ended = true;
        };
        WorkerThreads().Execute(thread);
        // Waits with events being processed, until the final callback has set the flag.
        QTRY_VERIFY_WITH_TIMEOUT(ended, 60000);
        WorkerThreads().UnregisterThreadOwner(&owner);
        // First 1 byte from one/a.txt, then 1 + 2 + 3 = 6 with the two files of two/. The order
        // shows that the copies are expanded in the order they were added.
        QCOMPARE(totals, (QList<qint64>{1, 6}));
        QCOMPARE(engine->GetItem(1)->Count(), 2);
    }
};

QTEST_GUILESS_MAIN(tst_SyncEngine)
#include "tst_syncengine.moc"
