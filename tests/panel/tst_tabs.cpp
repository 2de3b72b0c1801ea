// Tab strips shown offscreen on real temporary folders: the base line of an empty strip, the one
// row of a limited strip, wrapping and the rotation of rows, fixed-colour recolouring, the colours
// of new tabs, the plus button, storing and restoring the three kinds of strip, dragging tabs
// inside and across drag groups, dropped folders, and the window moves of the strip on the
// window's frame. With ZELVO_SHOTS_DIR set, pictures of every style as a strip.
#include "panel/tzelvotabs.h"

#include "controls/aeropaint.h"
#include "controls/icons/bitmaptools.h"
#include "filesystem/diskfilesmodule.h"
#include "filesystem/tzelvodiskfile.h"
#include "foundation/dpiscaling.h"
#include "foundation/safemodes.h"
#include "foundation/ttreefilernode.h"
#include "foundation/tzelvocolors.h"
#include "panel/tzelvotab.h"
#include "panel/tzelvotabstyle.h"
#include "tests/common/temptree.h"

#include <QMimeData>
#include <QPointer>
#include <QTest>
#include <QUrl>

#include <memory>

namespace {

enum class Kind { PanelSet, Project, Folder };

// A shown host with one strip of the kind, width wide.
struct Strip
{
    explicit Strip(Kind kind, int width = 600, bool limitFolderTabs = false)
    {
        tabs = new TZelvoTabs(&host);
        switch (kind) {
        case Kind::PanelSet:
            tabs->ConfigurePanelSetStrip(nullptr, -1);
            break;
        case Kind::Project:
            tabs->ConfigureProjectStrip();
            break;
        case Kind::Folder:
            tabs->ConfigureFolderStrip(limitFolderTabs);
            break;
        }
        host.resize(width + 20, 200);
        tabs->resize(width, tabs->height());
        host.show();
    }
    TZelvoTab *add(const QString &caption, bool pinned = false)
    {
        TZelvoTab *tab = tabs->Add();
        tab->SetCaption(caption);
        tab->SetPinnedQuiet(pinned);
        return tab;
    }
    TZelvoTab *addFolder(const QString &path)
    {
        TZelvoTab *tab = tabs->Add();
        tab->SetItem(DiskFileFromPath(path).get());
        return tab;
    }
    QStringList captions() const
    {
        QStringList result;
        for (int i = 0; i < tabs->Count(); ++i)
            result << tabs->GetZelvoTab(i)->Caption();
        return result;
    }
    QWidget host;
    TZelvoTabs *tabs;
};

const TZelvoTabStyle &style()
{
    return *GlobalTabStyleList()->Active();
}

QRgb rgb(TColor color)
{
    return qRgb(ColorRed(color), ColorGreen(color), ColorBlue(color));
}

void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class TestTabs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        InitializeDiskFiles();
        RegisterTabColors(*ZelvoColors());
    }
    void cleanupTestCase() { FinalizeDiskFiles(); }
    void cleanup() { SafeModes.clear(); }

    // Without tabs a bordered strip shows only its background and the base line along the edge
    // that meets the content (50 darker than the strip's colour); an Up strip has no plus button.
    void emptyStripDrawsItsBaseLine_data()
    {
        QTest::addColumn<bool>("up");
        QTest::newRow("up") << true;
        QTest::newRow("down") << false;
    }
    void emptyStripDrawsItsBaseLine()
    {
        QFETCH(bool, up);
        Strip s(up ? Kind::Folder : Kind::Project, 300);
        const TColor color = 0x40A0C0;
        s.tabs->SetColor(color);
        s.tabs->Reorder(true);
        const QImage &bitmap = s.tabs->Bitmap();
        QCOMPARE(bitmap.width(), 300);
        QCOMPARE(s.tabs->height(), bitmap.height());
        const int line = up ? bitmap.height() - 1 : 0;
        const int other = up ? 0 : bitmap.height() - 1;
        QCOMPARE(bitmap.pixel(150, line), rgb(AdjustLightness(color, -50)));
        QCOMPARE(bitmap.pixel(150, other), rgb(s.tabs->ResolvedBackColor()));
        QVERIFY(s.tabs->Plus()->isHidden());
        QVERIFY(s.tabs->ActiveTab() == nullptr);
    }

    // LimitTabs keeps one row: pinned tabs always stay, and of the others the rightmost that
    // still fit; the rest go from the left, the active one with its deactivation.
    void limitDropsUnpinnedTabsFromTheLeft()
    {
        Strip s(Kind::Folder, 420, true);
        QMap<QString, int> advances;
        for (int i = 0; i < 8; ++i)
            s.add(QStringLiteral("tab %1").arg(i), i == 1 || i == 5);
        for (int i = 0; i < 8; ++i) {
            TZelvoTab *tab = s.tabs->GetZelvoTab(i);
            tab->UpdateDisplayCaption();
            advances[tab->Caption()]
                = tab->CalcWidth() + style().Overlap() - style().TabLeft().width();
        }
        QStringList deactivated;
        s.tabs->OnTabDeactivate = [&](QObject *, TZelvoTab *tab) {
            deactivated << (tab ? tab->Caption() : QString());
        };
        // Activating the leftmost tab lays the strip out, which drops it again.
        s.tabs->SetActiveTab(s.tabs->GetZelvoTab(0));
        flushDeletes();
        QCOMPARE(deactivated, (QStringList{QString(), QStringLiteral("tab 0")}));
        const QStringList kept = s.captions();
        QVERIFY(kept.contains(QStringLiteral("tab 1")));
        QVERIFY(kept.contains(QStringLiteral("tab 5")));
        // The unpinned tabs kept are the newest ones; what is kept fits in one row, and the
        // rightmost unpinned tab dropped would not have.
        const QStringList unpinned = {"tab 0", "tab 2", "tab 3", "tab 4", "tab 6", "tab 7"};
        QStringList keptUnpinned = kept;
        keptUnpinned.removeAll(QStringLiteral("tab 1"));
        keptUnpinned.removeAll(QStringLiteral("tab 5"));
        QVERIFY(!keptUnpinned.isEmpty() && keptUnpinned.size() < unpinned.size());
        QCOMPARE(keptUnpinned, unpinned.mid(unpinned.size() - keptUnpinned.size()));
        int sum = 0;
        for (int i = 0; i < s.tabs->Count(); ++i) {
            sum += advances[s.tabs->GetZelvoTab(i)->Caption()];
            QCOMPARE(s.tabs->GetZelvoTab(i)->TabRow(), 0);
        }
        QVERIFY(sum <= 420);
        QVERIFY(sum + advances[unpinned[unpinned.size() - keptUnpinned.size() - 1]] > 420);
        QCOMPARE(s.tabs->height(), style().TabLeft().height() + 1 + 1 + s.tabs->TopOffset() - 2);

        // Pinned tabs stay even when they alone are wider than the strip.
        Strip narrow(Kind::Folder, 60, true);
        narrow.add(QStringLiteral("first pinned"), true);
        narrow.add(QStringLiteral("unpinned"));
        narrow.add(QStringLiteral("second pinned"), true);
        narrow.tabs->Reorder(true);
        flushDeletes();
        QCOMPARE(narrow.captions(),
                 (QStringList{QStringLiteral("first pinned"), QStringLiteral("second pinned")}));
    }

    // Tabs wrap into rows, but the first tab of a row stays even when wider than the strip; the
    // active tab's row is moved next to the content and the others rotate behind it.
    void rowsWrapAndRotate_data()
    {
        QTest::addColumn<bool>("up");
        QTest::newRow("project strip") << false;
        QTest::newRow("folder strip") << true;
    }
    void rowsWrapAndRotate()
    {
        QFETCH(bool, up);
        Strip s(up ? Kind::Folder : Kind::Project, 260);
        for (int i = 0; i < 9; ++i)
            s.add(QStringLiteral("folder %1").arg(i));
        s.tabs->SetActiveTab(s.tabs->GetZelvoTab(0));
        // Rows by position: row k holds the tabs whose y is the k-th from the content edge.
        QMap<int, QList<int>> byTop;
        for (int i = 0; i < s.tabs->Count(); ++i)
            byTop[s.tabs->GetZelvoTab(i)->y()] << i;
        const int rows = int(byTop.size());
        QVERIFY2(rows >= 3, qPrintable(QString::number(rows)));
        const int tabH = s.tabs->GetTabHeight();
        const int pitch = tabH + style().TabHeightOffset();
        QCOMPARE(s.tabs->height(),
                 tabH * rows + (rows - 1) * style().TabHeightOffset() + 1 + s.tabs->TopOffset()
                     - 2);
        // Layout rows in strip order; the active one is next to the content.
        QList<QList<int>> layout = byTop.values();
        if (up)
            std::reverse(layout.begin(), layout.end());
        QVERIFY(layout.first().contains(0));
        const QList<int> lastRow = layout.last();

        s.tabs->SetActiveTab(s.tabs->GetZelvoTab(lastRow.first()));
        QMap<int, QList<int>> after;
        for (int i = 0; i < s.tabs->Count(); ++i)
            after[s.tabs->GetZelvoTab(i)->y()] << i;
        QList<QList<int>> rotated = after.values();
        if (up)
            std::reverse(rotated.begin(), rotated.end());
        QCOMPARE(rotated.size(), rows);
        // Rotation: the old last row first, then the old first rows in their order.
        QCOMPARE(rotated.first(), lastRow);
        for (int k = 1; k < rows; ++k)
            QCOMPARE(rotated[k], layout[k - 1]);
        const TZelvoTab *active = s.tabs->ActiveTab();
        const int expectedTop = up ? s.tabs->height() - tabH + 1 : (style().Border() ? 1 : 0);
        QCOMPARE(active->y(), expectedTop);
        QCOMPARE(active->TabRow(), 0);
        const int farTop = up ? s.tabs->height() - tabH - pitch * (rows - 1) + 1
                              : pitch * (rows - 1) + (style().Border() ? 1 : 0);
        QCOMPARE(s.tabs->GetZelvoTab(layout[rows - 2].first())->y(), farTop);

        // One tab wider than the strip stays in the first row.
        Strip narrow(up ? Kind::Folder : Kind::Project, 40);
        TZelvoTab *wide = narrow.add(QStringLiteral("a caption far wider than the strip is"));
        narrow.tabs->Reorder(true);
        QVERIFY(wide->width() > 40);
        QCOMPARE(wide->x(), 0);
        QCOMPARE(wide->TabRow(), 0);
        QCOMPARE(narrow.tabs->height(), tabH + 1 + narrow.tabs->TopOffset() - 2);
    }

    // On fixed-colour strips the active tab shows the strip's colour and the others a blend:
    // with the background by half inside the window, with black by 192 of 255 on its frame.
    void fixedColourStripsRecolourTheirTabs_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("withBlack");
        QTest::newRow("folder strip") << int(Kind::Folder) << false;
        QTest::newRow("panel-set strip") << int(Kind::PanelSet) << true;
    }
    void fixedColourStripsRecolourTheirTabs()
    {
        QFETCH(int, kind);
        QFETCH(bool, withBlack);
        Strip s(Kind(kind), 600);
        const TColor color = 0x3080E0;
        s.tabs->SetBackColor(0xF0F0F0);
        TZelvoTab *first = s.add(QStringLiteral("first"));
        TZelvoTab *second = s.add(QStringLiteral("second"));
        s.tabs->SetColor(color);
        s.tabs->SetActiveTab(second);
        const TColor other
            = withBlack ? BlendColors(color, clBlack, 192) : BlendColors(color, 0xF0F0F0, 128);
        QCOMPARE(second->CurrentTabColor(), color);
        QCOMPARE(first->CurrentTabColor(), other);
        // The tab editor cannot give such a tab a colour of its own.
        first->SetColor(0x0000FF);
        QCOMPARE(first->GetColor(), color);
    }

    // New tabs of a project strip take the thirty tab colours in turn; Up strips give theirs the
    // status bar colour.
    void newTabsTakeTheTabColours()
    {
        Strip project(Kind::Project);
        TZelvoColors &colors = *ZelvoColors();
        for (int i = 0; i < 32; ++i) {
            const TZelvoTab *tab = project.tabs->Add();
            QCOMPARE(tab->GetColor(),
                     colors.GetColor(QStringLiteral("TabDefaultColor%1").arg(i % 30)));
        }
        Strip folder(Kind::Folder);
        folder.tabs->SetFixedTabColor(false);
        QCOMPARE(folder.tabs->Add()->GetColor(), colors.GetColor(QStringLiteral("StatusBar")));
    }

    // The plus button sits on the plus picture after the last tab; its click adds a tab for the
    // active tab's folder and activates it, unless the owner took the new tab away.
    void plusButtonAddsATabForTheActiveFolder()
    {
        TempTree tree;
        const QString folder = tree.folder(QStringLiteral("projects"));
        Strip s(Kind::Folder, 600);
        TZelvoTab *first = s.addFolder(folder);
        s.tabs->SetActiveTab(first);
        TZelvoPlus *plus = s.tabs->Plus();
        QVERIFY(plus->isVisible());
        QCOMPARE(
            plus->geometry(),
            QRect(QPoint(first->Right() + style().PlusOffset(), first->y() + style().PlusTop()),
                  style().TabUpPlus().size()));
        QVERIFY(!plus->toolTip().isEmpty());

        int added = 0;
        s.tabs->OnAddTabClick = [&](QObject *, TZelvoTab *) {
            ++added;
        };
        QTest::mouseClick(plus, Qt::LeftButton);
        QCOMPARE(added, 1);
        QCOMPARE(s.tabs->Count(), 2);
        TZelvoTab *made = s.tabs->GetZelvoTab(1);
        QCOMPARE(s.tabs->ActiveTab(), made);
        QVERIFY(made->Item() && made->Item() != first->Item());
        QCOMPARE(made->Item()->ZelvoPath(), folder);
        QCOMPARE(s.tabs->ReorderLockCount(), 0);
        QCOMPARE(plus->x(), made->Right() + style().PlusOffset());

        s.tabs->OnAddTabClick = [&](QObject *, TZelvoTab *tab) {
            s.tabs->Remove(tab);
        };
        QTest::mouseClick(plus, Qt::LeftButton);
        flushDeletes();
        QCOMPARE(s.tabs->Count(), 2);
        QCOMPARE(s.tabs->ActiveTab(), made);
    }

    // Activation tells the owner which tab leaves before which one comes; removing the active
    // tab deactivates it first.
    void activationEventsInOrder()
    {
        Strip s(Kind::Project);
        TZelvoTab *a = s.add(QStringLiteral("a"));
        TZelvoTab *b = s.add(QStringLiteral("b"));
        QStringList log;
        s.tabs->OnTabDeactivate = [&](QObject *, TZelvoTab *tab) {
            log << QStringLiteral("off ") + (tab ? tab->Caption() : QStringLiteral("-"));
        };
        s.tabs->OnTabChange = [&](QObject *, TZelvoTab *tab) {
            log << QStringLiteral("on ") + (tab ? tab->Caption() : QStringLiteral("-"));
        };
        s.tabs->SetActiveTab(a);
        s.tabs->SetActiveTab(a);
        s.tabs->SetActiveTab(b);
        s.tabs->Remove(b);
        QCOMPARE(log, (QStringList{"off -", "on a", "off a", "on b", "off b", "on -"}));
        log.clear();
        s.tabs->ActivateTab(nullptr, true);
        QCOMPARE(log, (QStringList{"off -", "on -"}));
    }

    // The folder strip stores its pinned tabs only and restores them pinned; the project strip
    // stores all; the panel-set strip keeps its default tab and stores it apart.
    void storeAndRestore()
    {
        TempTree tree;
        const QStringList folders = {tree.folder(QStringLiteral("alpha")),
                                     tree.folder(QStringLiteral("beta")),
                                     tree.folder(QStringLiteral("gamma"))};
        TTreeFilerNode node;

        Strip folderStrip(Kind::Folder);
        for (const QString &folder : folders)
            folderStrip.addFolder(folder);
        folderStrip.tabs->GetZelvoTab(1)->SetPinnedQuiet(true);
        folderStrip.tabs->WriteToFiler(node);
        QVERIFY(node.GetNodesExists(QStringLiteral("Tab"), 0));
        QCOMPARE(node.GetNodesMax(QStringLiteral("Tab")), 0);
        Strip restoredFolders(Kind::Folder);
        restoredFolders.add(QStringLiteral("dropped on reading"));
        restoredFolders.tabs->ReadFromFiler(node);
        flushDeletes();
        QCOMPARE(restoredFolders.captions(), QStringList{QStringLiteral("beta")});
        QVERIFY(restoredFolders.tabs->GetZelvoTab(0)->Pinned());
        QCOMPARE(restoredFolders.tabs->GetZelvoTab(0)->Item()->ZelvoPath(), folders[1]);

        TTreeFilerNode projectNode;
        Strip project(Kind::Project);
        for (const QString &folder : folders)
            project.addFolder(folder);
        project.tabs->GetZelvoTab(2)->SetColor(0x123456);
        project.tabs->WriteToFiler(projectNode);
        QCOMPARE(projectNode.GetNodesMax(QStringLiteral("Tab")), 2);
        Strip restoredProject(Kind::Project);
        restoredProject.tabs->ReadFromFiler(projectNode);
        QCOMPARE(restoredProject.captions(),
                 (QStringList{
                     QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma")}));
        QCOMPARE(restoredProject.tabs->GetZelvoTab(2)->GetColor(), TColor(0x123456));
        QVERIFY(restoredProject.tabs->ActiveTab() == nullptr);

        // A second save into the same node leaves no tab of the first behind.
        project.tabs->Remove(project.tabs->GetZelvoTab(0));
        project.tabs->WriteToFiler(projectNode);
        Strip again(Kind::Project);
        again.tabs->ReadFromFiler(projectNode);
        QCOMPARE(again.captions(), (QStringList{QStringLiteral("beta"), QStringLiteral("gamma")}));

        TTreeFilerNode setNode;
        Strip panelSet(Kind::PanelSet);
        QCOMPARE(panelSet.tabs->Count(), 1);
        TZelvoTab *home = panelSet.tabs->GetZelvoTab(0);
        QVERIFY(home->DefaultTab());
        home->SetUserCaption(QStringLiteral("Home"));
        panelSet.add(QStringLiteral("Work"), true);
        panelSet.add(QStringLiteral("Scratch"));
        int deactivations = 0;
        panelSet.tabs->OnTabDeactivate = [&](QObject *sender, TZelvoTab *) {
            QVERIFY(sender == nullptr);
            ++deactivations;
        };
        panelSet.tabs->WriteToFiler(setNode);
        QCOMPARE(deactivations, 1);
        QVERIFY(setNode.GetNodeExists(QStringLiteral("DefaultTab")));
        QCOMPARE(setNode.GetNodesMax(QStringLiteral("Tab")), 0);
        Strip restoredSet(Kind::PanelSet);
        restoredSet.add(QStringLiteral("left over"));
        restoredSet.tabs->ReadFromFiler(setNode);
        flushDeletes();
        QCOMPARE(restoredSet.tabs->Count(), 2);
        QVERIFY(restoredSet.tabs->GetZelvoTab(0)->DefaultTab());
        QCOMPARE(restoredSet.tabs->GetZelvoTab(0)->UserCaption(), QStringLiteral("Home"));
        QCOMPARE(restoredSet.tabs->GetZelvoTab(1)->Caption(), QStringLiteral("Work"));
        QVERIFY(restoredSet.tabs->GetZelvoTab(1)->Pinned());
    }

    // A stored item that cannot be rebuilt keeps its tab (disabled) and its node; with the safe
    // mode that clears tabs, a file-based strip restores nothing.
    void unrebuildableItemsAndTheSafeMode()
    {
        TTreeFilerNode node;
        TTreeFilerNode *tab = node.GetNodes(QStringLiteral("Tab"), 0);
        tab->WriteWideString(QStringLiteral("Caption"), QStringLiteral("remote"));
        TTreeFilerNode *item = tab->GetNodeByName(QStringLiteral("Item"));
        item->WriteString(QStringLiteral("ClassName"), QStringLiteral("TNoSuchFileClass"));
        item->WriteWideString(QStringLiteral("Path"), QStringLiteral("nowhere:/x"));
        Strip s(Kind::Project);
        s.tabs->ReadFromFiler(node);
        QCOMPARE(s.captions(), QStringList{QStringLiteral("remote")});
        QVERIFY(s.tabs->GetZelvoTab(0)->Item() == nullptr);
        TTreeFilerNode saved;
        s.tabs->WriteToFiler(saved);
        QStringList after;
        saved.GetNodes(QStringLiteral("Tab"), 0)
            ->GetNodeByName(QStringLiteral("Item"))
            ->AssignTo(after);
        QStringList original;
        item->AssignTo(original);
        QCOMPARE(after, original);

        SafeModes.insert(smClearTabs);
        Strip cleared(Kind::Project);
        cleared.tabs->ReadFromFiler(node);
        flushDeletes();
        QCOMPARE(cleared.tabs->Count(), 0);
    }

    // A tab dropped on a strip's free area moves to its end, with Ctrl it is copied; across
    // strips of one drag group too; another group or a strip on the window frame refuses it.
    void draggedTabsMoveOrCopyInsideTheirGroup()
    {
        Strip s(Kind::Project);
        TZelvoTab *a = s.add(QStringLiteral("a"));
        s.add(QStringLiteral("b"));
        s.add(QStringLiteral("c"));
        a->SetColor(0x010203);
        TZelvoTab *moved = s.tabs->DropTab(a, nullptr, false);
        flushDeletes();
        QVERIFY(moved);
        QCOMPARE(s.captions(), (QStringList{"b", "c", "a"}));
        QCOMPARE(moved->GetColor(), TColor(0x010203));

        TZelvoTab *copied = s.tabs->DropTab(s.tabs->GetZelvoTab(0), nullptr, true);
        QVERIFY(copied);
        QCOMPARE(s.captions(), (QStringList{"b", "c", "a", "b"}));

        // Before another tab, as a drop on that tab does.
        s.tabs->DropTab(s.tabs->GetZelvoTab(2), s.tabs->GetZelvoTab(0), false);
        flushDeletes();
        QCOMPARE(s.captions(), (QStringList{"a", "b", "c", "b"}));

        Strip folders(Kind::Folder);
        folders.add(QStringLiteral("x"));
        QVERIFY(folders.tabs->AcceptsTab(s.tabs->GetZelvoTab(0)));
        QVERIFY(folders.tabs->DropTab(s.tabs->GetZelvoTab(0), nullptr, false));
        flushDeletes();
        QCOMPARE(folders.captions(), (QStringList{"x", "a"}));
        QCOMPARE(s.captions(), (QStringList{"b", "c", "b"}));

        Strip panelSet(Kind::PanelSet);
        QVERIFY(!panelSet.tabs->AcceptsTab(s.tabs->GetZelvoTab(0)));
        QVERIFY(!panelSet.tabs->DropTab(s.tabs->GetZelvoTab(0), nullptr, false));
        Strip otherGroup(Kind::Project);
        otherGroup.tabs->SetTabDragGroup(3);
        QVERIFY(!otherGroup.tabs->DropTab(s.tabs->GetZelvoTab(0), nullptr, true));
        QCOMPARE(otherGroup.tabs->Count(), 0);
        QCOMPARE(s.captions(), (QStringList{"b", "c", "b"}));
        // A tab of the panel-set strip is never dragged anywhere.
        QVERIFY(!s.tabs->AcceptsTab(panelSet.tabs->GetZelvoTab(0)));
    }

    // Dropped folders become tabs on file-based strips; files and other strips take nothing.
    void droppedFoldersBecomeTabs_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("made");
        QTest::newRow("project strip") << int(Kind::Project) << 3;
        QTest::newRow("folder strip") << int(Kind::Folder) << 3;
        QTest::newRow("panel-set strip") << int(Kind::PanelSet) << 0;
    }
    void droppedFoldersBecomeTabs()
    {
        QFETCH(int, kind);
        QFETCH(int, made);
        TempTree tree;
        const QList<QUrl> urls = {QUrl::fromLocalFile(tree.folder(QStringLiteral("one"))),
                                  QUrl::fromLocalFile(tree.file(QStringLiteral("notes.txt"), "x")),
                                  QUrl::fromLocalFile(tree.folder(QStringLiteral("two"))),
                                  QUrl::fromLocalFile(tree.folder(QStringLiteral("three")))};
        Strip s{Kind(kind)};
        const int before = s.tabs->Count();
        QMimeData data;
        data.setUrls(urls);
        int effect = 0;
        s.tabs->Drop(&data, 0, s.tabs->mapToGlobal(QPoint(5, 5)), effect);
        QCOMPARE(s.tabs->Count() - before, made);
        if (made) {
            QCOMPARE(s.captions(), (QStringList{"one", "two", "three"}));
            QVERIFY(s.tabs->GetZelvoTab(2)->TabEnabled());
        }
    }

    // The strip on the window's frame stands in for the title bar: a double click on its free
    // space maximises the window and another restores it. Strips inside the window do not.
    void doubleClickOnTheFrameStripMaximises()
    {
        Strip s(Kind::PanelSet, 500);
        QVERIFY(QTest::qWaitForWindowExposed(&s.host));
        const QPoint empty(490, s.tabs->height() / 2);
        QVERIFY(s.tabs->childAt(empty) == nullptr);
        QTest::mouseDClick(s.tabs, Qt::LeftButton, {}, empty);
        QTRY_VERIFY(s.host.windowState() & Qt::WindowMaximized);
        QTest::mouseDClick(s.tabs, Qt::LeftButton, {}, empty);
        QTRY_VERIFY(!(s.host.windowState() & Qt::WindowMaximized));

        Strip inside(Kind::Project, 500);
        QTest::mouseDClick(inside.tabs, Qt::LeftButton, {}, QPoint(490, 5));
        QVERIFY(!(inside.host.windowState() & Qt::WindowMaximized));
    }

    // Pictures for a look by eye, when ZELVO_SHOTS_DIR names a folder (run under a display
    // server: QT_QPA_PLATFORM=xcb): every style as a strip with an active, a pinned, a coloured
    // and a disabled tab, at 96 and at 144 dots per inch.
    void pictures_data()
    {
        QTest::addColumn<int>("dpi");
        QTest::newRow("96") << 96;
        QTest::newRow("144") << 144;
    }
    void pictures()
    {
        const QString folder = qEnvironmentVariable("ZELVO_SHOTS_DIR");
        if (folder.isEmpty())
            QSKIP("ZELVO_SHOTS_DIR not set");
        QFETCH(int, dpi);
        InitDpiScaling(dpi);
        FreeGlobalTabStyleList();
        const auto restore = qScopeGuard([] {
            InitDpiScaling(96);
            FreeGlobalTabStyleList();
        });
        TempTree tree;
        const QString gone = tree.folder(QStringLiteral("gone"));
        const QStringList names = GlobalTabStyleList()->Names();
        QCOMPARE(names.size(), 11);
        for (int i = 0; i < names.size(); ++i) {
            GlobalTabStyleList()->SetActiveStyle(names[i]);
            for (const bool up : {true, false}) {
                Strip s(up ? Kind::Folder : Kind::Project, 560);
                if (up)
                    s.tabs->SetColor(0xF0D8B8);
                s.addFolder(tree.folder(QStringLiteral("Documents")));
                TZelvoTab *pinned = s.addFolder(tree.folder(QStringLiteral("Pinned & kept")));
                pinned->SetPinnedQuiet(true);
                TZelvoTab *coloured = s.addFolder(tree.folder(QStringLiteral("Coloured")));
                coloured->SetColor(0x5A9CF0);
                s.addFolder(gone)->SetTabEnabled(false);
                s.tabs->SetActiveTab(s.tabs->GetZelvoTab(0));
                s.tabs->Reorder(true);
                QVERIFY(QTest::qWaitForWindowExposed(&s.host));
                QTest::qWait(50);
                const QString name = QStringLiteral("%1/strip-%2-%3-%4.png")
                                         .arg(folder)
                                         .arg(i, 2, 10, QLatin1Char('0'))
                                         .arg(up ? QStringLiteral("up") : QStringLiteral("down"))
                                         .arg(dpi);
                QVERIFY(s.tabs->grab().save(name));
            }
        }
    }
};

QTEST_MAIN(TestTabs)
#include "tst_tabs.moc"
