/*
 * Drives a folder history through visits, single steps back and forward, and jumps to a chosen
 * entry, then checks both lists, the change events and the lock. The data-driven test turns short
 * step strings into calls and compares the end state, while the other tests look at object
 * identity, item classes, the lock during events and the search for a file-system folder. Each
 * test function makes its own history, and helpers turn folder names into items and the lists back
 * into names, so that expectations stay readable.
 */
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvohistory.h"
#include "tests/filesystem/testfilesystem.h"

#include <QTest>

namespace {

// A folder of the test source: names starting with "v" are virtual ("MEM:/v"), others are on the
// file system ("/name").
std::unique_ptr<TTestFile> folderNamed(const QString &name)
{
    // The test is case-sensitive: "va" becomes "MEM:/va", while "A" becomes "/A". Row names that
    // start with a lower-case "v" therefore choose a virtual folder.
    const bool virtualFolder = name.startsWith(u'v');
    return TTestFile::Folder(virtualFolder ? QStringLiteral("MEM:/") + name : u'/' + name,
                             !virtualFolder);
}

// The dash stands for a null result, so a step string can expect "nothing" in the same way as a
// folder name.
QString nameOrDash(const TZelvoFile *item)
{
    return item ? item->GetName() : QStringLiteral("-");
}

// Walks until the history returns null rather than using HistoryBackCount, because that count
// leaves out the current folder, which is the last entry here.
QStringList backNames(const TZelvoHistory &history)
{
    QStringList names;
    for (int i = 0; history.GetHistoryBackFile(i); ++i)
        names.append(history.GetHistoryBackFile(i)->GetName());
    return names;
}

// Here the count covers the whole list, so it can bound the loop. The entry that BrowseForward
// takes next comes last.
QStringList forwardNames(const TZelvoHistory &history)
{
    QStringList names;
    for (int i = 0; i < history.HistoryForwardCount(); ++i)
        names.append(history.GetHistoryForwardFile(i)->GetName());
    return names;
}

} // namespace

class tst_History : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Steps: "v:A" visits A (ChangeFolder with a fresh item), "b=X" goes back and expects X ("-"
    // for nothing), "f=X" goes forward, "hb:A=1" / "hf:A=0" jump through the drop-down lists
    // (with a fresh item equal to A) and expect the answer. After the steps: the back list
    // (oldest first, current last), the forward list (next forward last) and how many change
    // events were raised.
    void sequences_data()
    {
        // The column names and types must match the QFETCH calls in sequences(), which runs once
        // for each row with a new history.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("back");
        QTest::addColumn<QStringList>("forward");
        QTest::addColumn<int>("events");

        // Visiting D after going back to B drops C from the forward list. Four visits and one step
        // back give five events.
        QTest::newRow("back, then a new visit branches off")
            << QStringList{"v:A", "v:B", "v:C", "b=B", "v:D"} << QStringList{"A", "B", "D"}
            << QStringList{} << 5;
        QTest::newRow("back keeps the folder left for forward")
            << QStringList{"v:A", "v:B", "v:C", "b=B"} << QStringList{"A", "B"} << QStringList{"C"}
            << 4;
        // Steps that find nothing raise no event, so only the visit to A counts.
        QTest::newRow("nothing before the only folder")
            << QStringList{"b=-", "f=-", "v:A", "b=-", "f=-"} << QStringList{"A"} << QStringList{}
            << 1;
        // The jump to A leaves forward as D, C, B, with B next. Four visits, one jump and three
        // successful steps give eight events; the last step finds nothing.
        QTest::newRow("back to the oldest, then forward one by one")
            << QStringList{"v:A", "v:B", "v:C", "v:D", "hb:A=1", "f=B", "f=C", "f=D", "f=-"}
            << QStringList{"A", "B", "C", "D"} << QStringList{} << 8;
        // From forward D, C, B, the jump to C moves B and then C to the back list and leaves D. A
        // jump raises one event however many folders it passes: 4 + 1 + 1 = 6.
        QTest::newRow("forward jump takes every folder up to the chosen one")
            << QStringList{"v:A", "v:B", "v:C", "v:D", "hb:A=1", "hf:C=1"}
            << QStringList{"A", "B", "C"} << QStringList{"D"} << 6;
        // "hf:A" fails although A is the current folder, since only the forward list is searched.
        QTest::newRow("jumps to folders not in the list change nothing")
            << QStringList{"v:A", "v:B", "b=A", "hb:Z=0", "hf:A=0", "hf:Z=0"} << QStringList{"A"}
            << QStringList{"B"} << 3;
        QTest::newRow("visiting the current folder again adds nothing and keeps forward")
            << QStringList{"v:A", "v:B", "b=A", "v:A"} << QStringList{"A"} << QStringList{"B"} << 3;
        // The back list A, B, A, C is matched from its oldest end, so the fresh A selects index 0.
        // The other three move over newest first, which gives C, A, B.
        QTest::newRow("a folder visited twice is found at its first visit")
            << QStringList{"v:A", "v:B", "v:A", "v:C", "hb:A=1"} << QStringList{"A"}
            << QStringList{"C", "A", "B"} << 5;
        QTest::newRow("jump back to the current folder is a change of nothing but the event")
            << QStringList{"v:A", "v:B", "hb:B=1"} << QStringList{"A", "B"} << QStringList{} << 3;
    }
    void sequences()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, back);
        QFETCH(QStringList, forward);
        QFETCH(int, events);

        TZelvoHistory history;
        int raised = 0;
        // A failed QCOMPARE in here leaves only the lambda, before the counter goes up; the steps
        // still go on.
        history.SetOnHistoryContentChanged([&](TZelvoHistory *sender) {
            QCOMPARE(sender, &history);
            ++raised;
        });
        for (const QString &step : steps) {
            // "hb:A=1" is cut at "=" and then after ":", which gives target "A" and expected "1".
            // For "b=B" there is no colon, so the target is empty and the item made from it goes
            // unused.
            const QString target = step.section(u'=', 0, 0).section(u':', 1);
            const QString expected = step.section(u'=', 1);
            const auto item = folderNamed(target);
            if (step.startsWith(QLatin1String("v:"))) {
                history.ChangeFolder(item.get());
            } else if (step.startsWith(QLatin1String("b="))) {
                QCOMPARE(nameOrDash(history.BrowseBack()), expected);
            } else if (step.startsWith(QLatin1String("f="))) {
                QCOMPARE(nameOrDash(history.BrowseForward()), expected);
            } else if (step.startsWith(QLatin1String("hb:"))) {
                QCOMPARE(history.BrowseHistoryBack(item.get()), expected == QLatin1String("1"));
            } else if (step.startsWith(QLatin1String("hf:"))) {
                QCOMPARE(history.BrowseHistoryForward(item.get()), expected == QLatin1String("1"));
            } else {
                // A mistyped step in a row fails the test instead of being passed over.
                QFAIL(qPrintable(step));
            }
            // Checked after every step, including those that find nothing, so that no path out of
            // a move can leave the lock set.
            QVERIFY2(!history.HistoryLocked(), qPrintable(step));
        }

        QCOMPARE(backNames(history), back);
        QCOMPARE(forwardNames(history), forward);
        QCOMPARE(raised, events);
        QCOMPARE(nameOrDash(history.CurrentFolder()), back.isEmpty() ? "-" : back.last());
        // The current folder is in the back list but is not counted: A, B, D gives 2. The maximum
        // keeps an empty list at 0 rather than -1.
        QCOMPARE(history.HistoryBackCount(), std::max(0, int(back.size()) - 1));
        QCOMPARE(history.HasBackItems(), back.size() > 1);
        QCOMPARE(history.HistoryForwardCount(), int(forward.size()));
        QCOMPARE(history.HasForwardItems(), !forward.isEmpty());
    }

    void itemsMoveAsTheSameObjects()
    {
        TZelvoHistory history;
        const auto a = folderNamed(QStringLiteral("A"));
        history.ChangeFolder(a.get());
        // The history keeps a clone of what it is given.
        QVERIFY(history.CurrentFolder() != a.get());
        // The item is a temporary that dies at the end of this statement, which is fine only
        // because the history keeps its own clone.
        history.ChangeFolder(folderNamed(QStringLiteral("B")).get());
        history.ChangeFolder(folderNamed(QStringLiteral("A")).get());
        history.ChangeFolder(folderNamed(QStringLiteral("C")).get());

        // The back list is now A, B, A, C, so index 2 is the later A. These pointers are borrowed
        // from the history and stay usable below because moves pass the objects between the lists
        // without copying them.
        TZelvoFile *secondA = history.GetHistoryBackFile(2);
        TZelvoFile *c = history.CurrentFolder();
        // The very object chosen from the list decides, not the first folder with its path.
        QVERIFY(history.BrowseHistoryBack(secondA));
        QCOMPARE(history.CurrentFolder(), secondA);
        QCOMPARE(backNames(history), (QStringList{"A", "B", "A"}));
        QCOMPARE(history.GetHistoryForwardFile(0), c);
        // Index 1 is B both before and after the step back, so the order in which the two
        // arguments are evaluated does not matter.
        QCOMPARE(history.BrowseBack(), history.GetHistoryBackFile(1));
        QCOMPARE(history.BrowseForward(), secondA);
        QCOMPARE(history.BrowseForward(), c);
        // Four entries fill indexes 0 to 3 again. An index past the end or below zero gives null,
        // which the loop in backNames relies on to stop.
        QCOMPARE(history.GetHistoryBackFile(4), nullptr);
        QCOMPARE(history.GetHistoryBackFile(-1), nullptr);
        QCOMPARE(history.GetHistoryForwardFile(0), nullptr);
    }

    void sameFolderOfAnotherClassIsNoVisit()
    {
        TZelvoHistory history;
        int raised = 0;
        history.SetOnHistoryContentChanged([&](TZelvoHistory *) { ++raised; });
        history.ChangeFolder(folderNamed(QStringLiteral("tmp")).get());
        // A disk item of the same path is the same folder.
        history.ChangeFolder(DiskFileFromPathUnchecked(QStringLiteral("/tmp"), true).get());
        // A null folder is ignored: it raises no event and leaves the current folder in place.
        history.ChangeFolder(nullptr);
        QCOMPARE(raised, 1);
        // The item of the first visit stays; the equal disk item does not replace it.
        QCOMPARE(history.CurrentFolder()->ClassName(), QStringLiteral("TTestFile"));
    }

    void lockedWhileTheHistoryMovesThePanel()
    {
        TZelvoHistory history;
        QList<bool> lockedAtEvents;
        // The lock is read inside the event, since it is already released when the browse call
        // returns.
        history.SetOnHistoryContentChanged(
            [&](TZelvoHistory *sender) { lockedAtEvents.append(sender->HistoryLocked()); });
        for (const char *name : {"A", "B", "C"})
            history.ChangeFolder(folderNamed(QString::fromLatin1(name)).get());
        const auto a = folderNamed(QStringLiteral("A"));
        const auto c = folderNamed(QStringLiteral("C"));
        history.BrowseBack();
        history.BrowseForward();
        history.BrowseHistoryBack(a.get());
        history.BrowseHistoryForward(c.get());
        // Three visits raise their events unlocked, then the four moves through the history raise
        // theirs locked. A listener can thus tell a new visit from a move.
        QCOMPARE(lockedAtEvents, (QList<bool>{false, false, false, true, true, true, true}));
        QVERIFY(!history.HistoryLocked());
    }

    // Back lists (oldest first) of folders named as in folderNamed; "f.txt" is a file on the
    // file system.
    void lastFileSystemItem_data()
    {
        QTest::addColumn<QStringList>("visits");
        QTest::addColumn<bool>("createRoot");
        QTest::addColumn<QString>("expected"); // a path, or "-" for nothing

        // The search runs from the newest entry back: "vc" is virtual and is passed over, so "b"
        // is found before "a".
        QTest::newRow("newest file-system folder")
            << QStringList{"va", "a", "b", "vc"} << false << "/b";
        QTest::newRow("current folder counts") << QStringList{"va", "vb", "c"} << false << "/c";
        // Only "a" is on the file system, but it is the oldest entry, so the result is the root
        // or, without createRoot, nothing.
        QTest::newRow("oldest entry is not considered")
            << QStringList{"a", "vb", "vc"} << true << "/";
        QTest::newRow("oldest entry is not considered, no root")
            << QStringList{"a", "vb", "vc"} << false << "-";
        QTest::newRow("a file is no folder") << QStringList{"va", "f.txt"} << false << "-";
        QTest::newRow("empty history gives the root") << QStringList{} << true << "/";
    }
    void lastFileSystemItem()
    {
        QFETCH(QStringList, visits);
        QFETCH(bool, createRoot);
        QFETCH(QString, expected);

        TZelvoHistory history;
        for (const QString &name : visits) {
            // folderNamed would make a folder of this name, so the file is built separately.
            if (name == QLatin1String("f.txt"))
                history.ChangeFolder(TTestFile::Make(QStringLiteral("/f.txt")).get());
            else
                history.ChangeFolder(folderNamed(name).get());
        }
        const std::unique_ptr<TZelvoFile> item = history.GetLastFileSystemItem(createRoot);
        QCOMPARE(item ? item->ZelvoPath() : QStringLiteral("-"), expected);
        // Rows that expect nothing end here, as the checks below dereference the item.
        if (!item)
            return;
        // The caller owns a copy; the history is unchanged.
        for (int i = 0; history.GetHistoryBackFile(i); ++i)
            QVERIFY(history.GetHistoryBackFile(i) != item.get());
        QCOMPARE(history.HistoryBackCount(), std::max(0, int(visits.size()) - 1));
        // No row visits "/", so a root result must have been created by the call. It is a disk
        // item, unlike the TTestFile entries in the history.
        if (expected == QLatin1String("/"))
            QCOMPARE(item->ClassName(), QStringLiteral("TZelvoDiskFile"));
    }
};

// Runs with a QCoreApplication and no GUI. The moc output is included below because the Q_OBJECT
// class is defined in this source file.
QTEST_GUILESS_MAIN(tst_History)
#include "tst_history.moc"
