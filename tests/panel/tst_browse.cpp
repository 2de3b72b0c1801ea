// The path bar on real temporary folders: breadcrumbs collapsing and sliding by bar width, the
// editor's Enter rules and what reaches the owner, the keys that leave the bar, the folder-tree
// guard, typing kept when the same folder comes again, and the operation dialog's bar.
#include "panel/tzelvobrowse.h"

#include "filesystem/diskfilesmodule.h"
#include "filesystem/tzelvodiskfile.h"
#include "operations/ui/toperationpathbar.h"
#include "panel/tpopupexplorerdropdownex.h"
#include "panel/tzelvodropdownwnd.h"

#include "tests/common/temptree.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

namespace {

std::unique_ptr<TZelvoFile> diskItem(const QString &path)
{
    return std::unique_ptr<TZelvoFile>(TZelvoDiskFile::CreateFromZelvoPath(path, perExists));
}

struct TOwner
{
    QStringList before, after, clicked;
    int dblShift = 0;
    bool takeBefore = false;

    void attach(TZelvoBrowse &bar)
    {
        bar.OnTextAction = [this](QObject *, const QString &text, Qt::KeyboardModifiers, bool first, bool &handled) {
            (first ? before : after) << text;
            if (first && takeBefore)
                handled = true;
        };
        bar.OnItemClick = [this](QObject *, TZelvoFile *item) {
            clicked << (item ? item->ZelvoPath() : QString());
        };
        bar.OnDblShift = [this](QObject *) { ++dblShift; };
    }
};

} // namespace

class TestBrowse : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { InitializeDiskFiles(); }
    void cleanupTestCase() { FinalizeDiskFiles(); }

    // The collapse and shift by bar width: wide, every crumb in full from the root; narrower,
    // crumbs collapse from the shallow end towards the deepest that still fits, and once even
    // that is too wide the row slides left so the deepest crumb ends at the free room's edge.
    void breadcrumbsCollapseAndShift_data()
    {
        QTest::addColumn<int>("width");
        for (int w : {1600, 700, 400, 250, 160})
            QTest::newRow(qPrintable(QString::number(w))) << w;
    }
    void breadcrumbsCollapseAndShift()
    {
        QFETCH(int, width);
        TempTree tree;
        const QString deep = tree.folder(QStringLiteral("alpha-folder/beta-folder/gamma-folder/delta-folder"));
        QWidget host;
        TZelvoBrowse bar(&host);
        bar.resize(width, 24);
        host.show();
        bar.SetFolder(diskItem(deep).release(), QString(), true, true);
        QCOMPARE(bar.Mode(), TZelvoBrowseMode::bmBreadCrumbs);
        const int n = bar.ButtonCount();
        QCOMPARE(bar.GetButtons(n - 1)->Caption(), QStringLiteral("delta-folder"));
        QCOMPARE(bar.GetButtons(0)->ZelvoItem()->ZelvoPath(), QStringLiteral("/"));
        const int left = bar.CrumEditSwitchButton()->geometry().right() + 1;
        const int w = bar.SmallImageWidth() + 4;
        const int room = width - 4 * w - 16 - (bar.ShowSearchButton() ? w : 0);
        QString collapsed;
        int total = 0;
        for (int i = 0; i < n; ++i) {
            collapsed += bar.GetButtons(i)->Collapsed() ? u'c' : u'F';
            total += bar.GetButtons(i)->width();
        }
        const QRect last = bar.GetButtons(n - 1)->geometry();
        qInfo("width %4d: crumbs %s (c collapsed, F full), row %d of room %d, first x %d, last "
              "ends %d",
              width,
              qPrintable(collapsed),
              total,
              room,
              bar.GetButtons(0)->x(),
              last.right() + 1);
        // A collapsed crumb never stands deeper than a full one that would not fit either.
        if (total <= room) {
            QCOMPARE(bar.GetButtons(0)->x(), left);
        } else {
            QCOMPARE(last.right() + 1, left + room);
            QVERIFY(bar.GetButtons(0)->x() < left);
        }
        if (width >= 1600)
            QVERIFY(!collapsed.mid(1).contains(u'c'));
        if (width <= 250)
            QVERIFY(collapsed.count(u'c') >= n - 2);
    }

    // Enter: quotes, one trailing "/" and the mask come off; the owner hears the text first.
    void enterOpensTypedPath_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("spec");
        QTest::newRow("trailing slash") << QStringLiteral("%1/") << QString();
        QTest::newRow("quoted") << QStringLiteral("\"%1\"") << QString();
        QTest::newRow("mask") << QStringLiteral("%1/*.txt") << QStringLiteral("*.txt");
    }
    void enterOpensTypedPath()
    {
        QFETCH(QString, typed);
        QFETCH(QString, spec);
        TempTree tree;
        const QString x = tree.folder(QStringLiteral("x"));
        QWidget host;
        TZelvoBrowse bar(&host);
        host.show();
        TOwner owner;
        owner.attach(bar);
        bar.SetFolder(diskItem(tree.path()).release(), spec, true, true);
        bar.FocusAndEdit(typed.arg(x));
        QTest::keyClick(bar.Editor(), Qt::Key_Return);
        QCOMPARE(owner.before, QStringList{spec.isEmpty() && typed.endsWith(u'/') ? x + u'/' : x});
        QVERIFY(owner.after.isEmpty());
        QCOMPARE(owner.clicked, QStringList{x});
        QCOMPARE(bar.Folder()->ZelvoPath(), x);
        QVERIFY(!bar.Edited());
    }

    // A word that is no path goes to the owner before and after and stays in the editor; an
    // owner that takes it first ends it there.
    void wordThatIsNoPathGoesBackToOwner()
    {
        TempTree tree;
        QWidget host;
        TZelvoBrowse bar(&host);
        host.show();
        TOwner owner;
        owner.attach(bar);
        bar.SetFolder(diskItem(tree.path()).release(), QString(), true, true);
        // A word that names a folder beside the current directory is still not a path.
        QDir::setCurrent(tree.path());
        tree.folder(QStringLiteral("ls"));
        bar.FocusAndEdit(QStringLiteral("ls"));
        QTest::keyClick(bar.Editor(), Qt::Key_Return);
        QCOMPARE(owner.before, QStringList{QStringLiteral("ls")});
        QCOMPARE(owner.after, QStringList{QStringLiteral("ls")});
        QVERIFY(owner.clicked.isEmpty());
        QCOMPARE(bar.Editor()->text(), QStringLiteral("ls"));

        owner = TOwner{};
        owner.takeBefore = true;
        owner.attach(bar);
        QTest::keyClick(bar.Editor(), Qt::Key_Return);
        QCOMPARE(owner.before.size(), 1);
        QVERIFY(owner.after.isEmpty());
    }

    // The grave accent key leaves the bar only with a handler; Escape in the editor does nothing,
    // in quick access it closes and leaves.
    void keysThatLeaveTheBar()
    {
        TempTree tree;
        QWidget host;
        TZelvoBrowse bar(&host);
        host.show();
        bar.SetFolder(diskItem(tree.path()).release(), QString(), true, true);
        bar.FocusAndEdit(QStringLiteral("/tm"));
        QTest::keyClick(bar.Editor(), Qt::Key_QuoteLeft, Qt::NoModifier);
        QCOMPARE(bar.Editor()->text(), QStringLiteral("/tm`")); // no handler: typed
        TOwner owner;
        owner.attach(bar);
        QTest::keyClick(bar.Editor(), Qt::Key_QuoteLeft, Qt::NoModifier);
        QCOMPARE(owner.dblShift, 1);
        QCOMPARE(bar.Editor()->text(), QStringLiteral("/tm`"));
        QTest::keyClick(bar.Editor(), Qt::Key_Escape);
        QCOMPARE(owner.dblShift, 1);
        QCOMPARE(bar.Editor()->text(), QStringLiteral("/tm`"));
        QTest::keyClick(bar.Editor(), Qt::Key_Shift);
        QTest::keyClick(bar.Editor(), Qt::Key_Shift);
        QCOMPARE(owner.dblShift, 2);

        bar.StartQuickAccess();
        QCOMPARE(bar.Mode(), TZelvoBrowseMode::bmQuickAccess);
        QTest::keyClick(bar.QuickAccessEdit(), Qt::Key_Escape);
        QCOMPARE(owner.dblShift, 3);
        QVERIFY(!bar.DropDownFrameShown());
    }

    // The same folder set again keeps the typing; another one replaces it.
    void sameFolderKeepsTyping()
    {
        TempTree tree;
        QWidget host;
        TZelvoBrowse bar(&host);
        host.show();
        bar.SetMode(TZelvoBrowseMode::bmEditor);
        bar.SetFolder(diskItem(tree.path()).release(), QString(), true, true);
        bar.Editor()->setFocus();
        QTest::keyClicks(bar.Editor(), QStringLiteral("/typ"));
        QVERIFY(bar.Edited());
        const QString typed = bar.Editor()->text();
        bar.SetFolder(diskItem(tree.path()).release(), QString(), true, false);
        QCOMPARE(bar.Editor()->text(), typed);
        QVERIFY(bar.Edited());
        bar.SetFolder(diskItem(tree.folder(QStringLiteral("other"))).release(), QString(), true, true);
        QCOMPARE(bar.Editor()->text(), tree.path(QStringLiteral("other")));
        QVERIFY(!bar.Edited());
    }

    // The folder tree: a second click within 250 ms of its roll-up does not reopen it.
    void treeReopenGuard()
    {
        qint64 now = 1000;
        TZelvoBrowse::SetClock([&] { return now; });
        TempTree tree;
        QWidget host;
        TZelvoBrowse bar(&host);
        bar.resize(400, 24);
        host.show();
        bar.SetFolder(diskItem(tree.path()).release(), QString(), true, true);
        bar.DropDownButtonClick();
        QVERIFY(bar.PopupExplorerDropDown()->isVisible());
        bar.PopupExplorerDropDown()->RollUp();
        now += 100;
        bar.DropDownButtonClick();
        QVERIFY(!bar.PopupExplorerDropDown()->isVisible());
        now += 200;
        bar.DropDownButtonClick();
        QVERIFY(bar.PopupExplorerDropDown()->isVisible());
        // Choosing a folder in it shows that folder and tells the owner.
        TOwner owner;
        owner.attach(bar);
        const QString sub = tree.folder(QStringLiteral("chosen"));
        bar.PopupExplorerDropDown()->Choose(sub);
        QCOMPARE(owner.clicked, QStringList{sub});
        QVERIFY(!bar.PopupExplorerDropDown()->isVisible());
        TZelvoBrowse::SetClock(nullptr);
    }

    // The operation dialog's bar is the path bar in editor mode once registered.
    void operationDialogBar()
    {
        TempTree tree;
        RegisterPathBarForOperationDialog();
        std::unique_ptr<TOperationPathBar> bar(CreateOperationPathBar(nullptr));
        QVERIFY(!qobject_cast<TEditorPathBar *>(bar.get()));
        const auto folder = diskItem(tree.path());
        bar->SetFolder(folder.get(), QStringLiteral("*.txt"));
        QCOMPARE(bar->Text(), tree.path() + QStringLiteral("/*.txt"));
        QCOMPARE(bar->Specification(), QStringLiteral("*.txt"));
        QVERIFY(!bar->Edited());
        UnregisterPathBarForOperationDialog();
        std::unique_ptr<TOperationPathBar> plain(CreateOperationPathBar(nullptr));
        QVERIFY(qobject_cast<TEditorPathBar *>(plain.get()));
    }

    // Pictures of the bar in its three modes, an open sub-folder list and the folder tree, when
    // ZELVO_SHOTS names a folder.
    void pictures()
    {
        const QString dir = qEnvironmentVariable("ZELVO_SHOTS");
        if (dir.isEmpty())
            QSKIP("ZELVO_SHOTS not set");
        QDir().mkpath(dir);
        TempTree tree;
        for (int i = 0; i < 40; ++i)
            tree.folder(QStringLiteral("projects/source/module%1").arg(i));
        QWidget host;
        host.resize(640, 400);
        TZelvoBrowse bar(&host);
        bar.setGeometry(0, 0, 640, 24);
        bar.SetShowSearchButton(true);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        bar.SetFolder(diskItem(tree.path(QStringLiteral("projects/source"))).release(), QString(), true, true);
        QTest::qWait(100);
        QVERIFY(bar.grab().save(dir + QStringLiteral("/pathbar-breadcrumbs.png")));
        TZelvoBrowseButton *crumb = bar.GetButtons(bar.ButtonCount() - 1);
        QSignalSpy shown(&bar, &TZelvoCustomBrowse::SubFoldersShown);
        bar.ShowSubFolders(crumb);
        QVERIFY(shown.wait(5000));
        QTest::qWait(100);
        QVERIFY(bar.ExistingDropDownWnd()->grab().save(dir + QStringLiteral("/pathbar-subfolders.png")));
        bar.CloseDropDown();
        bar.SwitchMode(TZelvoBrowseMode::bmEditor, nullptr, true);
        QTest::qWait(50);
        QVERIFY(bar.grab().save(dir + QStringLiteral("/pathbar-editor.png")));
        bar.StartQuickAccess();
        QTest::qWait(50);
        QVERIFY(bar.grab().save(dir + QStringLiteral("/pathbar-quickaccess.png")));
        bar.SwitchMode(TZelvoBrowseMode::bmBreadCrumbs, nullptr, true);
        bar.DropDownButtonClick();
        QTest::qWait(600);
        QVERIFY(bar.PopupExplorerDropDown()->grab().save(dir + QStringLiteral("/pathbar-foldertree.png")));
    }
};

QTEST_MAIN(TestBrowse)
#include "tst_browse.moc"
