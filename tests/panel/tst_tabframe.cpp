// The panel tab frame on real temporary folders: the project tab and folder tab chosen for each
// shown folder (deepest containing tab, hidden sub-tabs, virtual tabs, folder-tab reuse against
// pins and per group), the frame's colours, clicks on a link's arrow area, the placement of the
// parts, the panel state and the shared project strip. With ZELVO_SHOTS_DIR set (run under a
// display), pictures of the whole frame with its project panel expanded and collapsed.
#include "panel/tzelvotabframe.h"

#include "controls/aeropaint.h"
#include "controls/taerobutton.h"
#include "filesystem/diskfilesmodule.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofolder.h"
#include "filesystem/zelvoshellfiles.h"
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "foundation/tmirelworkerthreads.h"
#include "foundation/ttreefilernode.h"
#include "foundation/tzelvocolors.h"
#include "panel/tinfopanel.h"
#include "panel/tzelvobrowse.h"
#include "panel/tzelvocategorybuttons.h"
#include "panel/tzelvodrivetoolbar.h"
#include "panel/tzelvolistview.h"
#include "panel/tzelvotab.h"
#include "tests/common/temptree.h"

#include <QDir>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace {

std::unique_ptr<TZelvoFile> folderItem(const QString &path)
{
    return DiskFileFromPath(path);
}

// Project tabs for the folders (relative to the tree), in order.
QList<TZelvoTab *>
addProjectTabs(TZelvoTabFrame &frame, const TempTree &tree, const QStringList &folders)
{
    QList<TZelvoTab *> tabs;
    for (const QString &folder : folders) {
        TZelvoTab *tab = frame.Tabs()->Add();
        tab->SetItem(folderItem(tree.path(folder)).get());
        tabs << tab;
    }
    return tabs;
}

// Shows the folder in the frame as the panel does after a folder change.
void show(TZelvoTabFrame &frame,
          const TempTree &tree,
          const QString &folder,
          const QString &group = QStringLiteral("disk"),
          bool force = false)
{
    frame.SetActiveFolder(folderItem(tree.path(folder)).get(), group, force);
}

QString activeFolder(const TZelvoTabs &strip)
{
    const TZelvoTab *tab = strip.ActiveTab();
    return tab && tab->Item() ? tab->Item()->ZelvoPath() : QString();
}

// Each folder tab as "path|group", with a trailing "*" on the active one and "!" on pinned ones.
QStringList folderTabs(const TZelvoTabs &strip, const TempTree &tree)
{
    QStringList result;
    for (int i = 0; i < strip.Count(); ++i) {
        const TZelvoTab *tab = strip.GetZelvoTab(i);
        QString text = tab->Item() ? tab->Item()->ZelvoPath().mid(tree.path().size() + 1)
                                   : QStringLiteral("?");
        text += u'|' + tab->Group();
        if (tab->Pinned())
            text += u'!';
        if (tab == strip.ActiveTab())
            text += u'*';
        result << text;
    }
    return result;
}

TColor color(const char *name)
{
    return ZelvoColors()->GetColor(QString::fromLatin1(name));
}

// A folder tree with the usual project and browse folders.
struct Tree : TempTree
{
    Tree()
    {
        for (const char *f : {"work/sub/deep",
                              "work/other",
                              "work2",
                              "elsewhere/x",
                              "a",
                              "b",
                              "c",
                              "ftp/one",
                              "ftp/two"})
            folder(QString::fromLatin1(f));
        file(QStringLiteral("work/notes.txt"), "n");
    }
};

// A link in a new category of the frame's link panel.
TZelvoLinkButtonItem *addLink(TZelvoTabFrame &frame, const QString &path)
{
    TWideButtonCategories *categories = frame.ButtonGroup()->Categories();
    TWideButtonCategory *category
        = categories->Count() > 0 ? categories->Items(0) : categories->Add();
    auto *link = static_cast<TZelvoLinkButtonItem *>(category->Items()->Add());
    link->SetZelvoFile(DiskFileFromPath(path).get());
    link->SetCaption(QFileInfo(path).fileName());
    return link;
}

} // namespace

class TestTabFrame : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false);
        InitializeDiskFiles();
        InitializeShellFiles();
        RegisterTabColors(*ZelvoColors());
    }
    void cleanupTestCase()
    {
        // The info panels' picture loads may still be reading when the last frame goes; the
        // image plug-ins must outlive them.
        QTRY_COMPARE_WITH_TIMEOUT(WorkerThreads().ThreadCount(), 0, 60000);
        FreeZelvoListWorkers();
        FinalizeShellFiles();
        FinalizeDiskFiles();
    }
    void cleanup() { SetAeroTheme(0); }

    // The active project tab for a shown folder: equal beats containing, the deepest containing
    // tab wins whatever the order, a later tab of the same depth replaces an earlier one, and a
    // name that only starts like a tab's folder is not inside it.
    void deepestContainingProjectTabWins_data()
    {
        QTest::addColumn<QStringList>("tabs");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("active");
        const QStringList workSub{"work", "work/sub"};
        QTest::newRow("deeper") << workSub << "work/sub/deep" << 1;
        QTest::newRow("deeper listed first")
            << QStringList{"work/sub", "work"} << "work/sub/deep" << 0;
        QTest::newRow("shallower") << workSub << "work/other" << 0;
        QTest::newRow("equal") << workSub << "work" << 0;
        QTest::newRow("equal before deeper containing")
            << QStringList{"work/sub/deep", "work"} << "work/sub/deep" << 0;
        QTest::newRow("same depth: the later") << QStringList{"work", "work"} << "work/other" << 1;
        QTest::newRow("prefix is not inside") << workSub << "work2" << -1;
        QTest::newRow("outside") << workSub << "elsewhere/x" << -1;
    }
    void deepestContainingProjectTabWins()
    {
        QFETCH(QStringList, tabs);
        QFETCH(QString, shown);
        QFETCH(int, active);
        Tree tree;
        TZelvoTabFrame frame;
        const QList<TZelvoTab *> made = addProjectTabs(frame, tree, tabs);
        show(frame, tree, shown);
        QCOMPARE(frame.ActiveProjectTab(), active < 0 ? nullptr : made[active]);
    }

    // Leaving every project tab deactivates it, hides the project panel and gives the frame and
    // a plain client the standard colour; an inactive frame is painted in the inactive colour
    // whatever its project tab.
    void withoutProjectTabTheStandardColour()
    {
        Tree tree;
        TZelvoTabFrame frame;
        auto *client = new QFrame;
        frame.SetClientControl(client);
        frame.resize(700, 500);
        frame.show();
        TZelvoTab *work = addProjectTabs(frame, tree, {"work"}).front();
        work->SetColor(0x3070D0);
        QStringList changes;
        frame.OnTabChange = [&](QObject *sender, TZelvoTab *tab) {
            QCOMPARE(sender, &frame);
            changes << (tab ? tab->Caption() : QStringLiteral("none"));
        };

        show(frame, tree, "work/sub");
        QCOMPARE(frame.ActiveProjectTab(), work);
        QCOMPARE(frame.Color(), work->GetColor());
        QVERIFY(frame.ButtonGroup()->isVisible());
        QVERIFY(frame.InfoPanel()->isVisible());
        QCOMPARE(client->palette().color(QPalette::Window).rgb(), ColorToQRgb(0x3070D0));

        show(frame, tree, "elsewhere/x");
        QCOMPARE(frame.ActiveProjectTab(), nullptr);
        QVERIFY(!frame.Links());
        QVERIFY(!frame.ButtonGroup()->isVisible());
        QVERIFY(!frame.InfoPanel()->isVisible());
        QVERIFY(!frame.CollapseButton()->isVisible());
        QCOMPARE(frame.Color(), color("TabStandardColor"));
        QCOMPARE(client->palette().color(QPalette::Window).rgb(),
                 ColorToQRgb(color("TabStandardColor")));
        QCOMPARE(changes, (QStringList{"work", "none"}));

        show(frame, tree, "work");
        frame.SetActive(false);
        QCOMPARE(frame.Color(), color("InactivePanelColor"));
        const QImage picture = frame.grab().toImage();
        QCOMPARE(picture.pixel(1, 2), ColorToQRgb(color("InactivePanelColor")));
        frame.SetActive(true);
        QCOMPARE(frame.Color(), work->GetColor());
        frame.SetChangePageColor(false);
        frame.UpdateColors();
        QCOMPARE(frame.Color(), color("TabStandardColor"));
    }

    // An active project tab that hides its sub-tabs stays active for folders inside it, even
    // where a deeper tab exists, and gives way outside it.
    void hiddenSubTabsKeepTheActiveTab()
    {
        Tree tree;
        TZelvoTabFrame frame;
        const QList<TZelvoTab *> tabs = addProjectTabs(frame, tree, {"work", "work/sub"});
        show(frame, tree, "work");
        tabs[0]->SetHideTabSettings(true);
        show(frame, tree, "work/sub/deep");
        QCOMPARE(frame.ActiveProjectTab(), tabs[0]);
        show(frame, tree, "elsewhere");
        QCOMPARE(frame.ActiveProjectTab(), nullptr);
        show(frame, tree, "work/sub/deep");
        QCOMPARE(frame.ActiveProjectTab(), tabs[1]);
    }

    // A virtual project tab stays active whatever folder is shown, while the folder tabs follow.
    void virtualTabStaysWhileFolderTabsFollow()
    {
        Tree tree;
        TZelvoTabFrame frame;
        const QList<TZelvoTab *> tabs = addProjectTabs(frame, tree, {"work", "elsewhere"});
        show(frame, tree, "work");
        tabs[0]->SetVirtualTab(true);
        int changes = 0;
        frame.OnTabChange = [&](QObject *, TZelvoTab *) {
            ++changes;
        };
        for (const char *f : {"elsewhere/x", "a", "work/sub"}) {
            show(frame, tree, QString::fromLatin1(f), QStringLiteral("disk"), true);
            QCOMPARE(frame.ActiveProjectTab(), tabs[0]);
            QCOMPARE(activeFolder(*frame.DirectoryTabs()), tree.path(QString::fromLatin1(f)));
        }
        QCOMPARE(changes, 0);
    }

    // Without per-group tabs the active folder tab follows the browsing until it is pinned; a
    // pinned tab keeps its folder and the next folder gets a new tab; showing a pinned tab's own
    // folder again reuses it.
    void folderTabReuseAgainstPins()
    {
        Tree tree;
        TZelvoTabFrame frame;
        TZelvoTabs &strip = *frame.DirectoryTabs();
        show(frame, tree, "a");
        show(frame, tree, "b", QStringLiteral("other"));
        QCOMPARE(folderTabs(strip, tree), (QStringList{"b|other*"}));

        strip.ActiveTab()->SetPinnedQuiet(true);
        show(frame, tree, "b");
        QCOMPARE(folderTabs(strip, tree), (QStringList{"b|disk!*"}));
        show(frame, tree, "c");
        QCOMPARE(folderTabs(strip, tree), (QStringList{"b|disk!", "c|disk*"}));
        show(frame, tree, "a");
        QCOMPARE(folderTabs(strip, tree), (QStringList{"b|disk!", "a|disk*"}));

        // The pinned tab made active by a click shows a sub-folder: a new tab.
        strip.SetActiveTab(strip.GetZelvoTab(0));
        show(frame, tree, "b");
        QCOMPARE(folderTabs(strip, tree), (QStringList{"b|disk!*", "a|disk"}));
        show(frame, tree, "work/sub");
        QCOMPARE(folderTabs(strip, tree), (QStringList{"b|disk!", "a|disk", "work/sub|disk*"}));
    }

    // Per group: the active tab of the folder's group is reused; else, from the right, a tab on
    // the folder itself, otherwise the leftmost unpinned tab of the group; else a new tab of the
    // group. A pinned tab of the group on another folder is never taken.
    void folderTabReusePerGroup_data()
    {
        QTest::addColumn<QStringList>("start"); // "folder|group", "!" pinned, "*" active
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("active of the group") << QStringList{"a|disk", "ftp/one|ftp*"} << "ftp/two"
                                             << "ftp" << QStringList{"a|disk", "ftp/two|ftp*"};
        QTest::newRow("leftmost unpinned of the group")
            << QStringList{"ftp/one|ftp", "a|disk", "ftp/two|ftp", "b|disk*"} << "ftp"
            << "ftp" << QStringList{"ftp|ftp*", "a|disk", "ftp/two|ftp", "b|disk"};
        QTest::newRow("a tab on the folder beats the group")
            << QStringList{"a|disk", "ftp/one|ftp", "ftp/two|disk!", "b|disk*"} << "ftp/two"
            << "ftp" << QStringList{"a|disk", "ftp/one|ftp", "ftp/two|disk!*", "b|disk"};
        QTest::newRow("pinned of the group is skipped")
            << QStringList{"ftp/one|ftp!", "a|disk*"} << "ftp/two"
            << "ftp" << QStringList{"ftp/one|ftp!", "a|disk", "ftp/two|ftp*"};
        QTest::newRow("active pinned on the folder")
            << QStringList{"ftp/one|ftp!*", "ftp/two|ftp"} << "ftp/one"
            << "ftp" << QStringList{"ftp/one|ftp!*", "ftp/two|ftp"};
        QTest::newRow("no tab of the group") << QStringList{"a|disk*"} << "ftp/one"
                                             << "ftp" << QStringList{"a|disk", "ftp/one|ftp*"};
    }
    void folderTabReusePerGroup()
    {
        QFETCH(QStringList, start);
        QFETCH(QString, shown);
        QFETCH(QString, group);
        QFETCH(QStringList, expected);
        Tree tree;
        TZelvoTabFrame frame;
        frame.SetFolderTabPerGroup(true);
        TZelvoTabs &strip = *frame.DirectoryTabs();
        for (QString spec : start) {
            const bool active = spec.endsWith(u'*');
            spec.remove(u'*');
            const bool pinned = spec.endsWith(u'!');
            spec.remove(u'!');
            TZelvoTab *tab = strip.Add();
            tab->SetItem(folderItem(tree.path(spec.section(u'|', 0, 0))).get());
            tab->SetGroup(spec.section(u'|', 1));
            tab->SetPinnedQuiet(pinned);
            if (active)
                strip.SetActiveTab(tab);
        }
        show(frame, tree, shown, group);
        QCOMPARE(folderTabs(strip, tree), expected);
    }

    // A click on a link opens it here; in the arrow area (the right 16 pixels) of an expanded
    // panel a folder opens in the other panel and a file is shown in its folder there; a
    // collapsed panel has no arrow area.
    void linkArrowAreaGoesToTheOtherPanel()
    {
        Tree tree;
        TZelvoTabFrame frame;
        frame.resize(700, 600);
        frame.show();
        TZelvoTab *work = addProjectTabs(frame, tree, {"work"}).front();
        show(frame, tree, "work");
        QCOMPARE(frame.ActiveProjectTab(), work);
        frame.SetLinksCollapsed(false);
        TZelvoLinkButtonItem *folderLink = addLink(frame, tree.path("work/sub"));
        TZelvoLinkButtonItem *fileLink = addLink(frame, tree.path("work/notes.txt"));
        QVERIFY(QTest::qWaitForWindowExposed(&frame));

        struct Click
        {
            QString path;
            TTabButtonClickOptions options;
        };
        QList<Click> clicks;
        frame.OnButtonClick = [&](QObject *sender, TZelvoFile *item, TTabButtonClickOptions o) {
            QCOMPARE(sender, &frame);
            clicks.append({item ? item->ZelvoPath() : QString(), o});
        };
        const auto click = [&](TZelvoLinkButtonItem *link, int fromRight) {
            const QRect r = frame.ButtonGroup()->GetButtonRect(link);
            QVERIFY(r.width() > 0);
            QTest::mouseClick(frame.ButtonGroup()->viewport(),
                              Qt::LeftButton,
                              {},
                              QPoint(r.x() + r.width() - fromRight, r.center().y()));
        };
        click(folderLink, 8);
        click(fileLink, 8);
        click(folderLink, 30);
        frame.SetLinksCollapsed(true);
        QVERIFY(!(frame.ButtonGroup()->ButtonOptions() & boShowCaptions));
        // The middle of the narrow button lies inside its right 16 pixels.
        const QRect narrow = frame.ButtonGroup()->GetButtonRect(folderLink);
        QVERIFY(narrow.width() / 2 < TZelvoTabFrame::LinkArrowWidth);
        click(folderLink, narrow.width() / 2);
        QCOMPARE(clicks.size(), 4);
        QCOMPARE(clicks[0].path, tree.path("work/sub"));
        QCOMPARE(clicks[0].options, TTabButtonClickOptions(bcoOtherPanel));
        QCOMPARE(clicks[1].path, tree.path("work/notes.txt"));
        QCOMPARE(clicks[1].options, TTabButtonClickOptions(bcoOtherPanelLocate));
        QCOMPARE(clicks[2].options, TTabButtonClickOptions());
        QCOMPARE(clicks[3].options, TTabButtonClickOptions());
        QVERIFY(work->LinksCollapsed());
    }

    // Collapsing follows the active project tab and is ignored without one.
    void linksCollapseFollowsTheProjectTab()
    {
        Tree tree;
        TZelvoTabFrame frame;
        const QList<TZelvoTab *> tabs = addProjectTabs(frame, tree, {"work", "elsewhere"});
        tabs[1]->SetLinksCollapsed(true);
        show(frame, tree, "work");
        QVERIFY(!frame.LinksCollapsed());
        QCOMPARE(frame.CollapseButton()->CheveronDirection(), deRight);
        show(frame, tree, "elsewhere");
        QVERIFY(frame.LinksCollapsed());
        QCOMPARE(frame.CollapseButton()->CheveronDirection(), deLeft);
        show(frame, tree, "a");
        frame.SetLinksCollapsed(false);
        QVERIFY(frame.LinksCollapsed());
        QVERIFY(tabs[1]->LinksCollapsed());
    }

    // The placement table, with the folder strip shown and a top client of two bars, for the
    // expanded and collapsed project panel and without a project tab.
    void placement_data()
    {
        QTest::addColumn<int>("state"); // 0 expanded, 1 collapsed, 2 no project tab
        QTest::newRow("expanded") << 0;
        QTest::newRow("collapsed") << 1;
        QTest::newRow("no project tab") << 2;
    }
    void placement()
    {
        QFETCH(int, state);
        Tree tree;
        TZelvoTabFrame frame;
        auto *top = new QWidget;
        auto *bar1 = new QWidget(top);
        bar1->setGeometry(0, 0, 10, 24);
        auto *bar2 = new QWidget(top);
        bar2->setGeometry(0, 24, 10, 20);
        frame.SetTopClientControl(top);
        auto *client = new QFrame;
        frame.SetClientControl(client);
        frame.SetFolderTabsVisible(true);
        frame.resize(800, 600);
        frame.show();
        TZelvoTab *work = addProjectTabs(frame, tree, {"work"}).front();
        work->SetLinksCollapsed(state == 1);
        show(frame, tree, state == 2 ? "a" : "work");
        frame.Relayout();

        const int cw = 800;
        const int ch = 600;
        const int fh = frame.DirectoryTabs()->height();
        const int ph = frame.Tabs()->height();
        QVERIFY(fh > 1);
        QVERIFY(ph > 1);
        const int b = 3 + 24 + 20;
        const int lw = state == 2 ? 0 : (state == 1 ? 32 : 150);
        const int ih = state == 1 ? 0 : frame.InfoPanel()->ExpandedPanelHeight();
        QCOMPARE(top->geometry(), QRect(3, fh + 3, cw - 6, b - 4));
        QCOMPARE(client->geometry(), QRect(3, fh + b + 3, cw - lw - 6, ch - fh - ph - b - 6));
        QCOMPARE(frame.DirectoryTabs()->geometry(), QRect(0, 0, cw, fh));
        QCOMPARE(frame.Tabs()->geometry(), QRect(0, ch - ph, cw, ph));
        QCOMPARE(frame.ButtonGroup()->isVisible(), state != 2);
        if (state == 2)
            return;
        QCOMPARE(frame.CollapseButton()->geometry(), QRect(cw - lw, fh + b + 1, 16, 16));
        QCOMPARE(frame.InfoPanel()->geometry(), QRect(cw - lw, fh + b + 20, lw - 3, ih));
        const int linksTop = ih + fh + b + 19;
        QCOMPARE(frame.ButtonGroup()->geometry(),
                 QRect(cw - lw, linksTop, lw - 3, ch - linksTop - ph - 6));
    }

    // The "Panels" keys and their defaults.
    void settings()
    {
        TZelvoTabFrame frame;
        TTreeFilerNode empty;
        frame.LoadSettings(empty);
        QVERIFY(frame.ChangePageColor());
        QVERIFY(frame.ProjectPanelVisible());
        QVERIFY(!frame.FolderTabsVisible());
        QVERIFY(frame.ProjectTabsVisible());
        QVERIFY(!frame.DirectoryTabs()->LimitTabs());
        QVERIFY(!frame.FolderTabPerGroup());

        TTreeFilerNode settings;
        TTreeFilerNode &panels = *settings.GetNodeByName(QStringLiteral("Panels"));
        for (const char *key : {"TabChangePageColor", "ShowProjectPanel", "ShowProjectTabs"})
            panels.WriteBool(QString::fromLatin1(key), false);
        for (const char *key : {"ShowFolderTabs", "LimitFolderTabs", "FolderTabPerGroup"})
            panels.WriteBool(QString::fromLatin1(key), true);
        frame.LoadSettings(settings);
        QVERIFY(!frame.ChangePageColor());
        QVERIFY(!frame.ProjectPanelVisible());
        QVERIFY(frame.FolderTabsVisible());
        QVERIFY(!frame.ProjectTabsVisible());
        QVERIFY(frame.DirectoryTabs()->LimitTabs());
        QVERIFY(frame.FolderTabPerGroup());
    }

    // A state without "Tabs" gives one project tab on the documents folder; the strips come back
    // from a saved state; a frame that does not own the project strip neither reads nor writes
    // it.
    void panelState()
    {
        Tree tree;
        {
            TZelvoTabFrame frame;
            TTreeFilerNode none;
            frame.ReadFromFiler(none);
            QCOMPARE(frame.Tabs()->Count(), 1);
            QString documents = GetSpecialFolder(CSIDL_PERSONAL);
            if (!QFileInfo(documents).isDir())
                documents = QDir::homePath();
            QCOMPARE(frame.Tabs()->GetZelvoTab(0)->Item()->ZelvoPath(),
                     DiskFileFromPath(documents)->ZelvoPath());
        }

        TTreeFilerNode state;
        {
            TZelvoTabFrame frame;
            addProjectTabs(frame, tree, {"work", "elsewhere"});
            show(frame, tree, "a");
            frame.DirectoryTabs()->ActiveTab()->SetPinnedQuiet(true);
            show(frame, tree, "b");
            frame.WriteToFiler(state);
        }
        TZelvoTabFrame restored;
        restored.ReadFromFiler(state);
        QCOMPARE(restored.Tabs()->Count(), 2);
        QCOMPARE(restored.Tabs()->GetZelvoTab(1)->Item()->ZelvoPath(), tree.path("elsewhere"));
        // Only pinned folder tabs are kept.
        QCOMPARE(folderTabs(*restored.DirectoryTabs(), tree), (QStringList{"a|disk!*"}));

        TZelvoTabFrame other;
        TZelvoTabs *ownStrip = other.Tabs();
        QPointer<TZelvoTabs> guard(ownStrip);
        other.SetTabs(restored.Tabs());
        QVERIFY(guard.isNull());
        QVERIFY(!other.TabsOwner());
        TTreeFilerNode otherState;
        other.WriteToFiler(otherState);
        QVERIFY(!otherState.GetNodeExists(QStringLiteral("Tabs")));
        QVERIFY(otherState.GetNodeExists(QStringLiteral("DirectoryTabs")));
        other.ReadFromFiler(state);
        QCOMPARE(restored.Tabs()->Count(), 2);
    }

    // The project strip shared by a side: a later frame takes it over with its events and gives
    // it back when it goes; when the owner goes the strip goes and the other frame carries on.
    void sharedProjectStrip()
    {
        Tree tree;
        auto owner = std::make_unique<TZelvoTabFrame>();
        TZelvoTab *work = addProjectTabs(*owner, tree, {"work"}).front();
        QPointer<TZelvoTabs> strip = owner->Tabs();
        {
            TZelvoTabFrame later;
            later.SetTabs(strip);
            QVERIFY(!later.TabsActive());
            later.SetTabsActive(true);
            QVERIFY(later.TabsActive());
            QVERIFY(!owner->TabsActive());
            int laterChanges = 0;
            later.OnTabChange = [&](QObject *, TZelvoTab *) {
                ++laterChanges;
            };
            show(later, tree, "work/sub");
            QCOMPARE(later.ActiveProjectTab(), work);
            QCOMPARE(laterChanges, 1);
        }
        QVERIFY(!strip.isNull());
        owner->SetTabsActive(true);
        QVERIFY(owner->TabsActive());
        show(*owner, tree, "a");
        QCOMPARE(owner->ActiveProjectTab(), nullptr);

        TZelvoTabFrame later;
        later.SetTabs(strip);
        later.SetTabsActive(true);
        owner.reset();
        QVERIFY(strip.isNull());
        QCOMPARE(later.Tabs(), nullptr);
        show(later, tree, "work");
        QCOMPARE(activeFolder(*later.DirectoryTabs()), tree.path("work"));
    }

    // Pictures for a look by eye, when ZELVO_SHOTS_DIR names a folder (run under a display).
    void shots()
    {
        const QString shots = qEnvironmentVariable("ZELVO_SHOTS_DIR");
        if (shots.isEmpty())
            QSKIP("ZELVO_SHOTS_DIR not set");
        Tree tree;
        for (int i = 0; i < 12; ++i)
            tree.file(QStringLiteral("work/file%1.txt").arg(i), QByteArray(i * 100, 'x'));

        TZelvoTabFrame frame;
        auto *top = new QWidget;
        auto *layout = new QVBoxLayout(top);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto *browse = new TZelvoBrowse(top);
        auto *drives = new TZelvoDriveToolbar(top);
        layout->addWidget(browse);
        layout->addWidget(drives);
        frame.SetTopClientControl(top);
        auto *list = new TZelvoListView;
        frame.SetClientControl(list);
        frame.SetFolderTabsVisible(true);
        frame.resize(900, 600);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        browse->setFixedHeight(24);
        drives->setFixedHeight(28);
        drives->Initialize();

        const QList<TZelvoTab *> tabs = addProjectTabs(frame, tree, {"work", "elsewhere"});
        tabs[0]->SetColor(0x60C0F0);
        tabs[1]->SetColor(0xC0E0A0);
        show(frame, tree, "a");
        frame.DirectoryTabs()->ActiveTab()->SetPinnedQuiet(true);
        show(frame, tree, "work");
        frame.SetLinksCollapsed(false);
        addLink(frame, tree.path("work/sub"));
        addLink(frame, tree.path("work/notes.txt"));
        addLink(frame, tree.path("elsewhere"));
        frame.UpdateColors();
        browse->SetFolder(folderItem(tree.path("work")).release(), QString(), true, true);
        list->OpenFolderItem(folderItem(tree.path("work")).get(), nullptr);
        list->SetActivated(true);
        QTest::qWait(800);
        frame.Relayout();
        QDir().mkpath(shots);
        QVERIFY(frame.grab().save(shots + QStringLiteral("/tabframe-expanded.png")));
        frame.SetLinksCollapsed(true);
        QTest::qWait(200);
        QVERIFY(frame.grab().save(shots + QStringLiteral("/tabframe-collapsed.png")));
    }
};

QTEST_MAIN(TestTabFrame)
#include "tst_tabframe.moc"
