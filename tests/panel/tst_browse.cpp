// The path bar on real temporary folders: breadcrumbs collapsing and sliding by bar width, the
// editor's Enter rules and what reaches the owner, the keys that leave the bar, the folder-tree
// guard, typing kept when the same folder comes again, and the operation dialog's bar.
#include "panel/tzelvobrowse.h"

#include "controls/icons/tzelvoiconlibrary.h"
#include "controls/tdropdownframe.h"
#include "filesystem/diskfilesmodule.h"
#include "filesystem/operationstarter.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofolder.h"
#include "filesystem/zelvodropeffects.h"
#include "operations/ui/toperationpathbar.h"
#include "panel/tfavstardropdownframe.h"
#include "panel/tpopupexplorerdropdownex.h"
#include "panel/tzelvodropdownwnd.h"
#include "panel/tzelvofavs.h"

#include "tests/common/startrecorder.h"
#include "tests/common/temptree.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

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
        bar.OnTextAction =
            [this](
                QObject *, const QString &text, Qt::KeyboardModifiers, bool first, bool &handled) {
                (first ? before : after) << text;
                if (first && takeBefore)
                    handled = true;
            };
        bar.OnItemClick = [this](QObject *, TZelvoFile *item) {
            clicked << (item ? item->ZelvoPath() : QString());
        };
        bar.OnDblShift = [this](QObject *) {
            ++dblShift;
        };
    }
};

// The crumb that shows path.
TZelvoBrowseButton *crumbOf(const TZelvoBrowse &bar, const QString &path)
{
    for (int i = 0; i < bar.ButtonCount(); ++i) {
        if (bar.GetButtons(i)->ZelvoItem()->ZelvoPath() == path)
            return bar.GetButtons(i);
    }
    return nullptr;
}

int iconIndex(const char *name)
{
    return GlobalIconLibrary()->GetImageListIndex(QString::fromLatin1(name));
}

qint64 gDropDownNow = 100000;

} // namespace

class TestBrowse : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Open With reads the desktop entries of these folders; the system's for the types.
        qputenv("XDG_DATA_HOME", fXdg.folder(QStringLiteral("home")).toUtf8());
        qputenv("XDG_DATA_DIRS",
                (fXdg.folder(QStringLiteral("data")) + QStringLiteral(":/usr/share")).toUtf8());
        qputenv("XDG_CONFIG_HOME", fXdg.folder(QStringLiteral("config")).toUtf8());
        qputenv("XDG_CONFIG_DIRS", fXdg.folder(QStringLiteral("etc")).toUtf8());
        qunsetenv("XDG_CURRENT_DESKTOP");
        InitializeDiskFiles();
        GlobalIconLibrary()->LoadBuiltInPictures(false);
        // Each drop-down opens past the guard of the one closed before.
        TDropDownFrame::SetClock([] { return gDropDownNow; });
    }
    void cleanupTestCase()
    {
        TDropDownFrame::SetClock({});
        FinalizeDiskFiles();
    }
    void init() { gDropDownNow += 5000; }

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
        const QString deep
            = tree.folder(QStringLiteral("alpha-folder/beta-folder/gamma-folder/delta-folder"));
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

    // The grave accent key leaves the bar only with a handler; so does Escape, in the editor and
    // in quick access.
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
        QTest::keyClick(bar.Editor(), Qt::Key_Shift);
        QTest::keyClick(bar.Editor(), Qt::Key_Shift);
        QCOMPARE(owner.dblShift, 2);
        QCOMPARE(bar.Editor()->text(), QStringLiteral("/tm`"));
        // Escape drops the typing: the shown folder in breadcrumbs, the focus to the owner.
        QTest::keyClick(bar.Editor(), Qt::Key_Escape);
        QCOMPARE(owner.dblShift, 3);
        QCOMPARE(bar.Mode(), TZelvoBrowseMode::bmBreadCrumbs);
        QCOMPARE(bar.Editor()->text(), tree.path());
        QVERIFY(!bar.Edited());
        QCOMPARE(bar.Folder()->ZelvoPath(), tree.path());

        bar.StartQuickAccess();
        QCOMPARE(bar.Mode(), TZelvoBrowseMode::bmQuickAccess);
        QTest::keyClick(bar.QuickAccessEdit(), Qt::Key_Escape);
        QCOMPARE(owner.dblShift, 4);
        QVERIFY(!bar.DropDownFrameShown());
    }

    // The completions of the path editor show in a list that leaves every key to the editor:
    // typing goes on into the text, Down puts a name into it; nothing selects the typed text,
    // neither the list nor the focus coming back from a pop-up, and neither a pop-up over the
    // quick-access edit nor the window losing the keyboard ends quick access.
    void completionsLeaveTheKeysToTheEditor()
    {
        TempTree tree;
        const QString share = tree.folder(QStringLiteral("share"));
        tree.folder(QStringLiteral("shadow"));
        QWidget host;
        TZelvoBrowse bar(&host);
        bar.resize(600, 24);
        host.show();
        QVERIFY(QTest::qWaitForWindowActive(&host));
        bar.SetFolder(diskItem(tree.path()).release(), QString(), true, true);
        bar.FocusAndEdit(tree.path() + u'/');
        TAutoCompleteEdit *edit = bar.Editor();
        QTest::keyClicks(edit, QStringLiteral("sh"));
        QTRY_VERIFY(edit->SuggestionsShown());
        QCOMPARE(edit->SuggestionList()->count(), 2);
        QVERIFY(edit->hasFocus());
        QTest::keyClicks(edit, QStringLiteral("ar"));
        QCOMPARE(edit->text(), tree.path() + QStringLiteral("/shar"));
        QCOMPARE(edit->SuggestionList()->count(), 1);
        QTest::keyClick(edit, Qt::Key_Down);
        QCOMPARE(edit->text(), share);
        QTest::keyClick(edit, Qt::Key_Slash);
        QCOMPARE(edit->text(), share + u'/');
        QVERIFY(!edit->hasSelectedText());
        QVERIFY(!edit->SuggestionsShown()); // nothing below share yet

        QFocusEvent popupBack(QEvent::FocusIn, Qt::PopupFocusReason);
        QApplication::sendEvent(edit, &popupBack);
        QCoreApplication::processEvents();
        QVERIFY(!edit->hasSelectedText());
        QCOMPARE(edit->text(), share + u'/');
        QTest::keyClick(edit, Qt::Key_Escape); // no owner to go back to: nothing
        QCOMPARE(edit->text(), share + u'/');

        bar.StartQuickAccess();
        QFocusEvent popupOpened(QEvent::FocusOut, Qt::PopupFocusReason);
        QApplication::sendEvent(bar.QuickAccessEdit(), &popupOpened);
        QCOMPARE(bar.Mode(), TZelvoBrowseMode::bmQuickAccess);
        // The window without the keyboard for a while (a desktop's key grab) keeps it too.
        QFocusEvent windowLeft(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        QApplication::sendEvent(bar.QuickAccessEdit(), &windowLeft);
        QCOMPARE(bar.Mode(), TZelvoBrowseMode::bmQuickAccess);
        QFocusEvent left(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(bar.QuickAccessEdit(), &left);
        QCOMPARE(bar.Mode(), TZelvoBrowseMode::bmEditor);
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
        bar.SetFolder(
            diskItem(tree.folder(QStringLiteral("other"))).release(), QString(), true, true);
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

    // Widths where crumbs collapse: a long deepest name collapses while its shorter parents stay
    // in full and the row fits; a path too deep for the bar collapses every crumb below the root
    // and still slides left, the deepest crumb ending at the free room's edge and the shallow
    // ones passing under the quick-access and switch buttons.
    void collapsedCrumbsAndShift_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("flags"); // per crumb from the root: F full, c collapsed
        QTest::addColumn<bool>("shifted");
        const QString longName(90, u'w');
        QTest::newRow("deepest collapses alone")
            << QStringLiteral("a/b/") + longName << 700 << QStringLiteral("FFFc") << false;
        QString deep;
        for (int i = 0; i < 12; ++i)
            deep += QStringLiteral("level-%1/").arg(i, 2, 10, QLatin1Char('0'));
        deep.chop(1);
        QTest::newRow("all collapsed, still too wide")
            << deep << 300 << QStringLiteral("F") + QString(12, u'c') << true;
    }
    void collapsedCrumbsAndShift()
    {
        QFETCH(QString, relative);
        QFETCH(int, width);
        QFETCH(QString, flags);
        QFETCH(bool, shifted);
        TempTree tree;
        // Rooted at the temporary folder: every crumb above it counts as one collapsed prefix.
        const QString folder = tree.folder(relative);
        QWidget host;
        host.resize(width, 40);
        TZelvoBrowse bar(&host);
        bar.setGeometry(0, 0, width, 24);
        host.show();
        bar.SetFolder(diskItem(folder).release(), QString(), true, true);
        const int n = bar.ButtonCount();
        const int ours = int(relative.count(u'/')) + 1;
        QString seen;
        for (int i = 0; i < n; ++i)
            seen += bar.GetButtons(i)->Collapsed() ? u'c' : u'F';
        // The crumbs above the temporary folder may go either way; its own levels may not.
        QCOMPARE(seen.left(1), flags.left(1));
        QCOMPARE(seen.right(ours), flags.right(ours));

        const int left = bar.CrumEditSwitchButton()->geometry().right() + 1;
        const int w = bar.SmallImageWidth() + 4;
        const int room = width - 4 * w - 16;
        for (int i = 1; i < n; ++i) {
            const QRect previous = bar.GetButtons(i - 1)->geometry();
            QCOMPARE(bar.GetButtons(i)->x(), previous.right() + 1);
            if (bar.GetButtons(i)->Collapsed())
                QCOMPARE(bar.GetButtons(i)->width(), bar.SmallButtonWidth() + 16);
        }
        const QRect last = bar.GetButtons(n - 1)->geometry();
        if (shifted) {
            QCOMPARE(last.right() + 1, left + room);
            QVERIFY(bar.GetButtons(0)->x() < 0);
            // The buttons on the left stay in front of the crumbs that slid under them.
            const QPoint onQuick = bar.QuickAccessButton()->geometry().center();
            const QPoint onSwitch = bar.CrumEditSwitchButton()->geometry().center();
            QCOMPARE(bar.childAt(onQuick), bar.QuickAccessButton());
            QCOMPARE(bar.childAt(onSwitch), bar.CrumEditSwitchButton());
        } else {
            QCOMPARE(bar.GetButtons(0)->x(), left);
            QVERIFY(last.right() + 1 <= left + room);
        }
    }

    // Files dropped on a crumb go into that crumb's folder, copied or (Ctrl) moved; beside the
    // crumbs, and in the editor, into the folder the bar shows or the one typed.
    void dropsOnTheBar_data()
    {
        QTest::addColumn<QString>("where"); // crumb, beside, typed
        QTest::addColumn<int>("keys");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("into"); // relative to the tree
        QTest::newRow("on a crumb") << "crumb" << 0 << int(otCopy) << "top";
        QTest::newRow("on a crumb, Ctrl") << "crumb" << ZelvoKeyControl << int(otMove) << "top";
        QTest::newRow("beside the crumbs") << "beside" << 0 << int(otCopy) << "top/mid/leaf";
        QTest::newRow("editor, typed") << "typed" << 0 << int(otCopy) << "elsewhere";
    }
    void dropsOnTheBar()
    {
        QFETCH(QString, where);
        QFETCH(int, keys);
        QFETCH(int, type);
        QFETCH(QString, into);
        TempTree tree;
        const QString leaf = tree.folder(QStringLiteral("top/mid/leaf"));
        tree.folder(QStringLiteral("elsewhere"));
        const QString file = tree.file(QStringLiteral("source/report.txt"), "text");
        QWidget host;
        host.resize(900, 40);
        TZelvoBrowse bar(&host);
        bar.setGeometry(0, 0, 900, 24);
        host.show();
        bar.SetFolder(diskItem(leaf).release(), QString(), true, true);
        QPoint point;
        if (where == u"crumb") {
            TZelvoBrowseButton *crumb = crumbOf(bar, tree.path(QStringLiteral("top")));
            QVERIFY(crumb);
            point = bar.mapToGlobal(crumb->geometry().center());
        } else if (where == u"beside") {
            point = bar.mapToGlobal(bar.FavButton()->geometry().center());
        } else {
            bar.FocusAndEdit(tree.path(QStringLiteral("elsewhere")));
            point = bar.mapToGlobal(bar.GetButtons(1)->geometry().center());
        }
        auto data = std::make_unique<QMimeData>();
        data->setUrls({QUrl::fromLocalFile(file)});
        TStartRecorder recorder;
        int effect = 0;
        QCOMPARE(bar.Drop(data.get(), keys, point, effect), 0);
        QCOMPARE(recorder.requests.size(), 1);
        QCOMPARE(int(recorder.requests.first().type), type);
        QCOMPARE(recorder.requests.first().sources, QStringList{file});
        QCOMPARE(recorder.requests.first().destination, tree.path(into));
    }

    // Quick access: Ctrl+digit opens the result at that place when there is one; a search
    // without results still shows the list, one row high and empty.
    void quickAccessCtrlDigitAndNoResult()
    {
        TempTree tree;
        QStringList found;
        for (const char *name : {"qzvfind-one", "qzvfind-two"})
            found << tree.folder(QLatin1String(name));
        for (const QString &path : found)
            GlobalFavs().Append(path);
        QWidget host;
        host.resize(600, 400);
        TZelvoBrowse bar(&host);
        bar.setGeometry(0, 0, 600, 24);
        host.show();
        bar.SetFolder(diskItem(tree.path()).release(), QString(), true, true);
        TOwner owner;
        owner.attach(bar);

        bar.StartQuickAccess();
        QTest::keyClicks(bar.QuickAccessEdit(), QStringLiteral("qzvfind"));
        QVERIFY(bar.DropDownFrameShown());
        QCOMPARE(int(bar.List().size()), 2);
        QTest::keyClick(bar.QuickAccessEdit(), Qt::Key_3, Qt::ControlModifier);
        QVERIFY(owner.clicked.isEmpty());
        QVERIFY(bar.DropDownFrameShown());

        found << tree.folder(QStringLiteral("qzvfind-three"));
        GlobalFavs().Append(found.last());
        QTest::keyClick(bar.QuickAccessEdit(), Qt::Key_D);
        QTest::keyClick(bar.QuickAccessEdit(), Qt::Key_Backspace);
        QCOMPARE(int(bar.List().size()), 3);
        const QString third = bar.List()[2]->ZelvoPath();
        QVERIFY(found.contains(third));
        QTest::keyClick(bar.QuickAccessEdit(), Qt::Key_3, Qt::ShiftModifier | Qt::ControlModifier);
        QVERIFY(owner.clicked.isEmpty()); // not Ctrl alone
        QTest::keyClick(bar.QuickAccessEdit(), Qt::Key_3, Qt::ControlModifier);
        QCOMPARE(owner.clicked, QStringList{third});
        QVERIFY(!bar.DropDownFrameShown());
        QCOMPARE(owner.dblShift, 1);

        gDropDownNow += 5000;
        bar.StartQuickAccess();
        QTest::keyClicks(bar.QuickAccessEdit(), QStringLiteral("nothing-by-this-name"));
        QVERIFY(bar.DropDownFrameShown());
        QVERIFY(bar.List().empty());
        QCOMPARE(bar.DropDownFrame()->lbItems()->count(), 0);
        QCOMPARE(bar.DropDownFrame()->height(), 48);
        TDropDownFrame *dropDown = TDropDownFrame::DropDownOf(bar.DropDownFrame());
        QVERIFY(dropDown && dropDown->isVisible());
        QCOMPARE(dropDown->height(), 48);
    }

    // The star button opens the stars and tags of the shown folder: a star counts at once, the
    // tags when the frame closes with Enter, not with Escape; the button then shows whether
    // the folder has stars.
    void starButtonOpensStarsAndTags()
    {
        const int full = iconIndex("QuickAccessFull");
        const int empty = iconIndex("QuickAccessEmpty");
        QVERIFY(full != empty);
        TempTree tree;
        const QString folder = tree.folder(QStringLiteral("starred"));
        QWidget host;
        host.resize(600, 300);
        TZelvoBrowse bar(&host);
        bar.setGeometry(0, 0, 600, 24);
        host.show();
        bar.SetFolder(diskItem(folder).release(), QString(), true, true);
        QCOMPARE(bar.FavButton()->ImageIndex(), empty);

        bar.FavButton()->Click();
        QPointer<TFavStarDropDownFrame> frame = bar.StarFrame();
        QVERIFY(frame);
        QVERIFY(TDropDownFrame::DropDownOf(frame));
        TZelvoFavItem *entry = GlobalFavs().Item(folder);
        QVERIFY(entry);
        QCOMPARE(frame->Item(), entry);
        QTest::mouseClick(frame->btnStar(4), Qt::LeftButton);
        QCOMPARE(entry->Starred(), 4);
        frame->edTag()->setText(QStringLiteral("work"));
        QTest::keyClick(frame->edTag(), Qt::Key_Return);
        QTRY_VERIFY(!frame);
        QCOMPARE(entry->Tags(), QStringLiteral("work"));
        QCOMPARE(bar.FavButton()->ImageIndex(), full);

        gDropDownNow += 5000;
        bar.FavButton()->Click();
        frame = bar.StarFrame();
        QVERIFY(frame);
        QCOMPARE(frame->Stars(), 4);
        QCOMPARE(frame->edTag()->text(), QStringLiteral("work"));
        frame->edTag()->setText(QStringLiteral("not kept"));
        QTest::keyClick(frame->edTag(), Qt::Key_Escape);
        QTRY_VERIFY(!frame);
        QCOMPARE(entry->Tags(), QStringLiteral("work"));
        QCOMPARE(bar.FavButton()->ImageIndex(), full);
    }

    // A right click on a crumb: that folder's menu. Open shows it and tells the owner; Open With
    // offers the applications for folders and starts one with the folder's path; Copy path.
    void crumbMenu()
    {
        const QString recorder
            = fXdg.file(QStringLiteral("record.sh"),
                        "#!/bin/sh\n"
                        "printf '%s' \"$1\" > \"$(dirname \"$0\")/args.part\"\n"
                        "mv \"$(dirname \"$0\")/args.part\" \"$(dirname \"$0\")/args\"\n");
        QFile::setPermissions(recorder, QFile::permissions(recorder) | QFile::ExeOwner);
        fXdg.file(QStringLiteral("data/applications/zelvotest-folders.desktop"),
                  QStringLiteral("[Desktop Entry]\nType=Application\nName=Zelvo Folder Test\n"
                                 "Exec=%1 %f\nMimeType=inode/directory;\n")
                      .arg(recorder)
                      .toUtf8());
        TempTree tree;
        const QString leaf = tree.folder(QStringLiteral("top/leaf"));
        const QString top = tree.path(QStringLiteral("top"));
        QWidget host;
        TZelvoBrowse bar(&host);
        bar.resize(700, 24);
        host.show();
        bar.SetFolder(diskItem(leaf).release(), QString(), true, true);
        TOwner owner;
        owner.attach(bar);
        TZelvoBrowseButton *crumb = crumbOf(bar, top);
        QVERIFY(crumb);
        // A right click on the crumb shows its own menu, not the bar's as well.
        QTest::mousePress(crumb, Qt::RightButton, {}, QPoint(5, 5));
        QContextMenuEvent onCrumb(
            QContextMenuEvent::Mouse, QPoint(5, 5), crumb->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(crumb, &onCrumb);
        QMenu *shown = nullptr;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *popup = qobject_cast<QMenu *>(widget); popup && popup->isVisible())
                shown = popup;
        }
        QVERIFY(shown && shown != bar.ContextMenu());
        QVERIFY(shown->findChild<QMenu *>(QStringLiteral("OpenWith")));
        QVERIFY(!bar.ContextMenu()->isVisible());
        shown->close();

        std::unique_ptr<QMenu> menu(bar.CreateCrumbMenu(crumb));
        QVERIFY(menu);

        auto *openWith = menu->findChild<QMenu *>(QStringLiteral("OpenWith"));
        QVERIFY(openWith);
        QAction *application = nullptr;
        for (QAction *action : openWith->actions()) {
            if (action->data().toString() == u"zelvotest-folders.desktop")
                application = action;
        }
        QVERIFY(application);
        application->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(fXdg.exists(QStringLiteral("args")), 60000);
        QCOMPARE(QString::fromUtf8(fXdg.read(QStringLiteral("args"))), top);

        menu->findChild<QAction *>(QStringLiteral("CopyPath"))->trigger();
        QCOMPARE(QApplication::clipboard()->text(), top);

        // The rebuild of the crumbs that Open makes leaves the menu's folder as it was.
        menu->findChild<QAction *>(QStringLiteral("Open"))->trigger();
        QCOMPARE(owner.clicked, QStringList{top});
        QCOMPARE(bar.Folder()->ZelvoPath(), top);
        QCOMPARE(bar.GetButtons(bar.ButtonCount() - 1)->ZelvoItem()->ZelvoPath(), top);
    }

    // A read-only editor takes no key that would change its text, runs none of its key rules,
    // and the operation dialog's bar passes the state on.
    void readOnlyEditorRefusesEditing()
    {
        TempTree tree;
        QWidget host;
        TZelvoBrowse bar(&host);
        bar.resize(600, 24);
        host.show();
        bar.SetFolder(diskItem(tree.path()).release(), QString(), true, true);
        TOwner owner;
        owner.attach(bar);
        bar.SetEditorReadOnly(true);
        QCOMPARE(bar.Mode(), TZelvoBrowseMode::bmBreadCrumbs);
        bar.SwitchMode(TZelvoBrowseMode::bmEditor, nullptr, true);
        bar.Editor()->setFocus();
        const QString shown = bar.Editor()->text();
        QApplication::clipboard()->setText(QStringLiteral("/pasted"));
        const QList<QPair<Qt::Key, Qt::KeyboardModifiers>> keys{
            {Qt::Key_A, Qt::NoModifier},
            {Qt::Key_Slash, Qt::NoModifier},
            {Qt::Key_Backspace, Qt::NoModifier},
            {Qt::Key_Delete, Qt::NoModifier},
            {Qt::Key_V, Qt::ControlModifier},
            {Qt::Key_Insert, Qt::ShiftModifier},
            {Qt::Key_X, Qt::ControlModifier},
            {Qt::Key_Z, Qt::ControlModifier},
            {Qt::Key_K, Qt::ControlModifier},
            {Qt::Key_Backspace, Qt::ControlModifier},
            {Qt::Key_Return, Qt::NoModifier},
            {Qt::Key_QuoteLeft, Qt::NoModifier},
            {Qt::Key_Backtab, Qt::ShiftModifier},
        };
        for (const auto &[key, modifiers] : keys) {
            bar.Editor()->selectAll();
            QTest::keyClick(bar.Editor(), key, modifiers);
            QVERIFY2(bar.Editor()->text() == shown,
                     qPrintable(QKeySequence(key | modifiers).toString()));
        }
        QVERIFY(!bar.Edited());
        QVERIFY(owner.before.isEmpty() && owner.after.isEmpty() && owner.clicked.isEmpty());
        QCOMPARE(owner.dblShift, 0);
        QTest::keyClick(bar.Editor(), Qt::Key_End);
        QTest::keyClick(bar.Editor(), Qt::Key_Home, Qt::ShiftModifier);
        QCOMPARE(bar.Editor()->selectedText(), shown); // moving and selecting still work

        bar.SetEditorReadOnly(false);
        QCOMPARE(bar.Mode(), TZelvoBrowseMode::bmEditor);
        bar.Editor()->setFocus();
        bar.Editor()->end(false);
        QTest::keyClick(bar.Editor(), Qt::Key_Slash);
        QCOMPARE(bar.Editor()->text(), shown + u'/');

        RegisterPathBarForOperationDialog();
        std::unique_ptr<TOperationPathBar> dialogBar(CreateOperationPathBar(nullptr));
        UnregisterPathBarForOperationDialog();
        const auto folder = diskItem(tree.path());
        dialogBar->SetFolder(folder.get(), QString());
        dialogBar->SetEditorReadOnly(true);
        dialogBar->show();
        const QString text = dialogBar->Text();
        QTest::keyClicks(dialogBar->focusProxy(), QStringLiteral("/x"));
        QTest::keyClick(dialogBar->focusProxy(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(dialogBar->Text(), text);
        QVERIFY(!dialogBar->Edited());
    }

    // Enter in the operation dialog's bar confirms the dialog: at once for a name that is no path,
    // after the bar took a typed folder, and in a bar that cannot be typed into (the link
    // dialog's).
    void enterInTheDialogBarConfirms()
    {
        TempTree tree;
        tree.folder(QStringLiteral("sub"));
        RegisterPathBarForOperationDialog();
        const auto unregister = qScopeGuard([] { UnregisterPathBarForOperationDialog(); });
        for (const QString &typed :
             {QStringLiteral("newname"), tree.path(QStringLiteral("sub")), QString()}) {
            QDialog dialog;
            auto *layout = new QVBoxLayout(&dialog);
            TOperationPathBar *bar = CreateOperationPathBar(&dialog);
            layout->addWidget(bar);
            auto *ok = new QPushButton(QStringLiteral("OK"), &dialog);
            ok->setDefault(true);
            layout->addWidget(ok);
            int clicks = 0;
            connect(ok, &QPushButton::clicked, &dialog, [&clicks] { ++clicks; });
            const auto folder = diskItem(tree.path());
            bar->SetFolder(folder.get(), QString());
            const bool readOnly = typed.isEmpty();
            bar->SetEditorReadOnly(readOnly);
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            auto *edit = qobject_cast<QLineEdit *>(bar->focusProxy());
            QVERIFY(edit);
            edit->setFocus();
            edit->selectAll();
            const QString shown = bar->Text();
            QTest::keyClicks(edit, typed);
            QTest::keyClick(edit, Qt::Key_Return);
            QTRY_COMPARE(clicks, 1);
            QCOMPARE(bar->Text(), readOnly ? shown : typed);
        }
    }

    // Escape in the operation dialog's bar cancels the dialog, typed text or not.
    void escapeInTheDialogBarCancels()
    {
        TempTree tree;
        RegisterPathBarForOperationDialog();
        const auto unregister = qScopeGuard([] { UnregisterPathBarForOperationDialog(); });
        for (const QString &typed : {QString(), QStringLiteral("/half/typed")}) {
            QDialog dialog;
            auto *layout = new QVBoxLayout(&dialog);
            TOperationPathBar *bar = CreateOperationPathBar(&dialog);
            layout->addWidget(bar);
            const auto folder = diskItem(tree.path());
            bar->SetFolder(folder.get(), QString());
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            auto *edit = qobject_cast<QLineEdit *>(bar->focusProxy());
            QVERIFY(edit);
            edit->setFocus();
            QTest::keyClicks(edit, typed);
            QTest::keyClick(edit, Qt::Key_Escape);
            QTRY_VERIFY(!dialog.isVisible());
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
        }
    }

    // A bar with nothing to show (as dialogs make it before their folder is known) asks for a
    // picture the icon set has.
    void barWithoutFolderShowsAPicture()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral("No picture named")));
        TZelvoBrowse bar;
        bar.SetFolder(nullptr, QStringLiteral("*.txt"), false, true);
        QVERIFY(bar.EditButton()->ImageIndex() >= 0);
        QCOMPARE(bar.EditButton()->ImageIndex(), iconIndex("Folder"));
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
        bar.SetFolder(diskItem(tree.path(QStringLiteral("projects/source"))).release(),
                      QString(),
                      true,
                      true);
        QTest::qWait(100);
        QVERIFY(bar.grab().save(dir + QStringLiteral("/pathbar-breadcrumbs.png")));
        TZelvoBrowseButton *crumb = bar.GetButtons(bar.ButtonCount() - 1);
        QSignalSpy shown(&bar, &TZelvoCustomBrowse::SubFoldersShown);
        bar.ShowSubFolders(crumb);
        QVERIFY(shown.wait(60000));
        QTest::qWait(100);
        QVERIFY(bar.ExistingDropDownWnd()->grab().save(
            dir + QStringLiteral("/pathbar-subfolders.png")));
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
        QVERIFY(bar.PopupExplorerDropDown()->grab().save(
            dir + QStringLiteral("/pathbar-foldertree.png")));
    }

private:
    TempTree fXdg;
};

QTEST_MAIN(TestBrowse)
#include "tst_browse.moc"
