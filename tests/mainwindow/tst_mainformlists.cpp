// The main window's two file panels: the start folders the command line names, the listing after
// the reveal, the history of each panel, which panel is active, and their state in "Zelvo.xml".
#include "mainwindow/tzelvomainform.h"

#include "filesystem/diskfilesmodule.h"
#include "filesystem/filemodelmodule.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvohistory.h"
#include "foundation/settingsfolder.h"
#include "foundation/tzelvocolors.h"
#include "foundation/tzelvosettings.h"
#include "panel/tzelvolistitem.h"
#include "panel/tzelvolistview.h"
#include "panel/tzelvopanel.h"

#include "tests/common/temptree.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

// Gives an empty string while the list has no folder, so a comparison fails with a readable
// message instead of a crash.
QString folderOf(const TZelvoListView *list)
{
    return list->FolderItem() ? list->FolderItem()->GetFileSystemPath() : QString();
}

// The cast relies on the items of the list being TZelvoListItem objects. Without a focused item
// the result is empty.
QString focusedName(const TZelvoListView *list)
{
    const auto *item = static_cast<const TZelvoListItem *>(list->FocusedItem());
    return item ? item->File()->GetName() : QString();
}

// Looks at the state once and does not wait, so callers put it in QTRY_VERIFY. The folder item is
// part of the condition because folderOf gives an empty string without it.
bool listed(const TZelvoListView *list)
{
    return list->Activated() && !list->DelayUpdatePending() && list->Busy().isEmpty()
           && list->FolderItem();
}

} // namespace

// The tests share one tree, which they only read: "b.txt", "odd name.dat" and "sub/c.txt". The
// settings live in a second tree that is emptied before each test, so what one window saved cannot
// reach the next test.
class tst_MainFormLists : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(fSettings.isValid() && fTree.isValid());
        // Set before the program paths are reset and before a window exists, so that settings are
        // read from and written to the temporary folder.
        qputenv("ZELVO_SETTINGS_DIR", fSettings.path().toUtf8());
        ResetProgramPaths();
        InitializeFileModel();
        InitializeDiskFiles();
        fTree.file(QStringLiteral("b.txt"));
        fTree.file(QStringLiteral("sub/c.txt"));
        fTree.file(QStringLiteral("odd name.dat"));
    }
    void cleanupTestCase()
    {
        // The list workers go first, then the modules in the reverse order of their start.
        FreeZelvoListWorkers();
        FinalizeDiskFiles();
        FinalizeFileModel();
    }
    void init()
    {
        // The settings held in memory are dropped along with the files on disk; either one left
        // behind could carry state from one test into the next.
        FreeZelvoSettings();
        for (const QString &name : QDir(fSettings.path()).entryList(QDir::Files))
            QFile::remove(fSettings.path(name));
    }

    // Expected paths are relative to the tree: "." is the tree itself, "" none.
    void startFolders_data()
    {
        // The columns are the command line arguments, the working folder they are resolved
        // against, and the three expected fields of the result.
        QTest::addColumn<QStringList>("params");
        QTest::addColumn<QString>("working");
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("right");
        const QString root = fTree.path();
        const QString none;
        QTest::newRow("none") << QStringList() << root << none << none << none;
        QTest::newRow("folder") << QStringList{root + QStringLiteral("/sub")} << "/"
                                << "sub" << none << none;
        // A path to a file is split: its folder becomes the left start folder and the full path of
        // the file becomes the focus.
        QTest::newRow("file focused in its folder")
            << QStringList{root + QStringLiteral("/odd name.dat")} << "/"
            << "."
            << "odd name.dat" << none;
        // With the tree as working folder, "./sub/../sub//c.txt" becomes "sub/c.txt" in the tree,
        // so the left folder is "sub" and the focus is that file.
        QTest::newRow("relative, dots taken out")
            << QStringList{QStringLiteral("./sub/../sub//c.txt")} << root << "sub"
            << "sub/c.txt" << none;
        // The option starts with a slash just as an absolute path does, yet it must not be taken
        // for the first path.
        QTest::newRow("language option passed over")
            << QStringList{QStringLiteral("/LANG:de"), QStringLiteral("sub")} << root << "sub"
            << none << none;
        // A missing path leaves all three fields empty, the same result as no argument at all.
        QTest::newRow("missing path: the home folder")
            << QStringList{root + QStringLiteral("/gone")} << "/" << none << none << none;
        // With "/ELEVATE" the second path fills the right panel; the next row shows that without
        // it a second path is dropped.
        QTest::newRow("elevated restart names both")
            << QStringList{QStringLiteral("/ELEVATE"), root + QStringLiteral("/sub"), root} << "/"
            << "sub" << none << ".";
        QTest::newRow("only the first path counts")
            << QStringList{QStringLiteral("sub"), QStringLiteral("b.txt")} << root << "sub" << none
            << none;
    }
    void startFolders()
    {
        QFETCH(QStringList, params);
        QFETCH(QString, working);
        QFETCH(QString, left);
        QFETCH(QString, focus);
        QFETCH(QString, right);
        QList<QByteArray> raw;
        for (const QString &param : std::as_const(params))
            raw.append(QFile::encodeName(param));
        // Called on the class, so no window is needed. The arguments are passed as bytes in the
        // file name encoding of the system.
        const TZelvoStartFolders start
            = TZelvoMainForm::StartFolders(raw, QFile::encodeName(working));
        // Turns a relative name of the table into the bytes StartFolders should give. "." is
        // handled apart, so that the tree's own path is compared without a trailing dot.
        const auto expected = [this](const QString &relative) {
            if (relative.isEmpty())
                return QByteArray();
            return QFile::encodeName(relative == u"." ? fTree.path() : fTree.path(relative));
        };
        QCOMPARE(start.Left, expected(left));
        QCOMPARE(start.LeftFocus, expected(focus));
        QCOMPARE(start.Right, expected(right));
    }

    // The lists record their folders until the window is revealed, then list them; each panel
    // keeps its own history, so back and forward return to the folders visited.
    void listsStartAfterRevealWithTheirHistories()
    {
        // The right folder is left empty on purpose: that panel must then open the home folder.
        TZelvoStartFolders start;
        start.Left = QFile::encodeName(fTree.path());
        start.LeftFocus = QFile::encodeName(fTree.path(QStringLiteral("odd name.dat")));
        TZelvoMainForm form(start);
        TZelvoListView *left = form.List(0);
        TZelvoListView *right = form.List(1);
        QVERIFY(left && right && left != right);
        // Before the window is shown both lists have to be idle and empty, even though a start
        // folder was given.
        QVERIFY(!left->Activated() && !right->Activated());
        QCOMPARE(left->ItemCount(), 0);

        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTRY_VERIFY(listed(left) && listed(right));
        QCOMPARE(folderOf(left), fTree.path());
        QCOMPARE(focusedName(left), QStringLiteral("odd name.dat"));
        QCOMPARE(folderOf(right), QDir::homePath());
        QCOMPARE(form.History(0)->CurrentFolder()->GetFileSystemPath(), fTree.path());
        QCOMPARE(form.History(1)->CurrentFolder()->GetFileSystemPath(), QDir::homePath());

        const std::unique_ptr<TZelvoDiskFile> sub = DiskFileFromPath(fTree.path("sub"));
        // The unique_ptr keeps ownership of the folder object, which lives until the end of the
        // test.
        QVERIFY(left->OpenFolderItem(sub.get(), nullptr));
        QTRY_VERIFY(listed(left));
        QCOMPARE(folderOf(left), fTree.path(QStringLiteral("sub")));
        // Opening "sub" puts the tree into the back list of the left panel only, so the counts are
        // 1 and 0.
        QCOMPARE(form.History(0)->HistoryBackCount(), 1);
        QCOMPARE(form.History(1)->HistoryBackCount(), 0);

        // Going back moves one step from the back list to the forward list, so the counts turn
        // from 1 and 0 to 0 and 1; going forward turns them round again.
        QVERIFY(left->BrowseBack());
        QTRY_VERIFY(listed(left));
        QCOMPARE(folderOf(left), fTree.path());
        QCOMPARE(form.History(0)->HistoryBackCount(), 0);
        QCOMPARE(form.History(0)->HistoryForwardCount(), 1);
        QVERIFY(left->BrowseForward());
        QTRY_VERIFY(listed(left));
        QCOMPARE(folderOf(left), fTree.path(QStringLiteral("sub")));
        QCOMPARE(form.History(0)->HistoryBackCount(), 1);
        QCOMPARE(form.History(0)->HistoryForwardCount(), 0);
        form.close();
    }

    // A click makes a panel the active one and the other inactive; the focused item shows it in
    // the named focus colours.
    void clickActivates()
    {
        // With no start folders and no saved state, the left panel is the active one.
        TZelvoMainForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTRY_VERIFY(listed(form.List(0)) && listed(form.List(1)));
        QVERIFY(form.List(0)->Active() && !form.List(1)->Active());
        QCOMPARE(form.ActiveList(), form.List(0));
        // The click is delivered before mouseClick returns, so the new state can be checked
        // without waiting.
        QTest::mouseClick(form.List(1)->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(form.List(1)->Active() && !form.List(0)->Active());
        QCOMPARE(form.ActiveList(), form.List(1));
        const TColor active = ZelvoColors()->GetColor(QStringLiteral("ActiveFocusColor"));
        const TColor inactive = ZelvoColors()->GetColor(QStringLiteral("InactiveFocusColor"));
        // If both colours were equal, the two comparisons below would pass whichever panel was
        // active.
        QVERIFY(active != inactive);
        QCOMPARE(form.List(1)->FocusColor(), active);
        QCOMPARE(form.List(0)->FocusColor(), inactive);
        QTest::mouseClick(form.List(0)->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(form.List(0)->Active() && !form.List(1)->Active());
        form.close();
    }

    // Each panel's state goes to "Panels" and comes back to the same side: its folder, its list's
    // look and which panel was active. A folder named on the command line still wins over the
    // restored one, in the panel that was active.
    void panelStateRoundTrip()
    {
        {
            TZelvoStartFolders start;
            start.Left = QFile::encodeName(fTree.path(QStringLiteral("sub")));
            start.Right = QFile::encodeName(fTree.path());
            TZelvoMainForm form(start);
            // The two lists get different sort types, and only one loses its groups, so state
            // restored to the wrong side would be noticed.
            form.List(0)->SetSortType(stSizeAsc);
            form.List(1)->SetSortType(stTimeDesc);
            form.List(1)->SetShowGroups(false);
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            QTRY_VERIFY(listed(form.List(0)) && listed(form.List(1)));
            // The right panel is made active because the left one is active by default, which
            // would prove nothing after the restart.
            form.Panel(1)->SetActive(true);
            QCOMPARE(form.ActivePanel(), form.Panel(1));
            form.close(); // saves "Zelvo.xml"
        }
        // Read after the first window has been closed and destroyed, so the file is complete and
        // no earlier window is alive when the next one is built.
        const QByteArray saved = fSettings.read(QStringLiteral("Zelvo.xml"));
        QVERIFY(saved.contains("<Panels>") && saved.contains("\"Panel[1]\""));
        QVERIFY(saved.contains("<ListView>") && saved.contains("<Folder>"));
        {
            TZelvoMainForm form;
            // The window is not shown in this block: the folders, sort types and active panel are
            // already restored by the constructor.
            QCOMPARE(folderOf(form.List(0)), fTree.path(QStringLiteral("sub")));
            QCOMPARE(folderOf(form.List(1)), fTree.path());
            QCOMPARE(form.ActivePanel(), form.Panel(1));
            QVERIFY(form.List(1)->Active() && !form.List(0)->Active());
            // Being the left panel depends on the side, not on which panel is active.
            QVERIFY(form.Panel(0)->LeftPanel() && !form.Panel(1)->LeftPanel());
            QCOMPARE(form.List(0)->SortType(), stSizeAsc);
            QCOMPARE(form.List(1)->SortType(), stTimeDesc);
            QVERIFY(form.List(0)->GetShowGroups());
            QVERIFY(!form.List(1)->GetShowGroups());
        }
        // A named folder goes to the panel that was active (the right one); the other keeps its
        // restored folder.
        TZelvoStartFolders start;
        // Although the field is called Left, the folder goes to the right panel here. That panel
        // would have restored the same folder anyway, so its path alone proves little: the left
        // panel still showing "sub" and the focus on "b.txt" at the end are the telling checks.
        start.Left = QFile::encodeName(fTree.path());
        start.LeftFocus = QFile::encodeName(fTree.path(QStringLiteral("b.txt")));
        TZelvoMainForm form(start);
        QCOMPARE(folderOf(form.List(0)), fTree.path(QStringLiteral("sub")));
        QCOMPARE(folderOf(form.List(1)), fTree.path());
        QCOMPARE(form.List(0)->SortType(), stSizeAsc);
        // The focus can be checked only after the listing, and the listing starts only once the
        // window is shown.
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTRY_VERIFY(listed(form.List(1)));
        QCOMPARE(focusedName(form.List(1)), QStringLiteral("b.txt"));
        form.close();
    }

private:
    TempTree fSettings;
    TempTree fTree;
};

QTEST_MAIN(tst_MainFormLists)
#include "tst_mainformlists.moc"
