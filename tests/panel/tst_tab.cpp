// One tab of a strip: recolouring, the caption's width limit, the captions shown, the default
// tab, deleting, storing and restoring (pinned on folder strips, a gone folder kept unchanged),
// copying and the mouse.

#include "panel/tzelvotab.h"

#include "controls/aeropaint.h"
#include "filesystem/diskfilesmodule.h"
#include "filesystem/filemodelhelpers.h"
#include "filesystem/tzelvofile.h"
#include "foundation/dpiscaling.h"
#include "foundation/safemodes.h"
#include "foundation/ttreefilernode.h"
#include "panel/ttabeditorform.h"
#include "panel/tzelvotabs.h"
#include "panel/tzelvotabstyle.h"
#include "tests/common/temptree.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

enum class TStrip { Project, Folder, PanelSet };

std::unique_ptr<TZelvoTabs> makeStrip(TStrip kind)
{
    auto strip = std::make_unique<TZelvoTabs>();
    switch (kind) {
    case TStrip::Project:
        strip->ConfigureProjectStrip();
        break;
    case TStrip::Folder:
        strip->ConfigureFolderStrip(false);
        break;
    case TStrip::PanelSet:
        strip->ConfigurePanelSetStrip(nullptr, -1);
        break;
    }
    strip->resize(600, 40);
    return strip;
}

std::unique_ptr<TZelvoFile> folderItem(const QString &path)
{
    return std::unique_ptr<TZelvoFile>(DiskFileFromPath(path, true, true));
}

QStringList xmlOf(const TTreeFilerNode &node)
{
    QStringList lines;
    node.SaveToXML(lines);
    return lines;
}

// The recolour formula for one channel, as the strips have always drawn it.
int expectedChannel(int source, int colour, int k)
{
    return std::clamp(((source + colour - 124) * (100 - k) + colour * k) / 100, 0, 255);
}

} // namespace

class tst_Tab : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { InitializeDiskFiles(); }
    void cleanupTestCase() { FinalizeDiskFiles(); }
    void cleanup()
    {
        InitDpiScaling(96);
        SafeModes.clear();
        SetTabDragStarter({});
        FreeGlobalTabStyleList();
    }

    // Every pixel of the left and right parts and the centre's first column: each channel
    // ((source + colour - 124) × (100 - k) + colour × k) / 100, k 50 on light colours and 25 on
    // dark ones; alpha as in the style's picture. The border colour is 25 darker on bordered
    // styles.
    void recolouring_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<int>("colour");
        QTest::addColumn<int>("k");
        QTest::addRow("light") << "Chrome" << int(RGBColor(0xD1, 0xE5, 0xFC)) << 50;
        QTest::addRow("dark") << "Chrome" << int(RGBColor(200, 100, 50)) << 25;
        QTest::addRow("black") << "Chrome" << int(clBlack) << 25;
        QTest::addRow("no border") << "Chrome (no border)" << int(RGBColor(30, 160, 90)) << 25;
    }
    void recolouring()
    {
        QFETCH(QString, style);
        QFETCH(int, colour);
        QFETCH(int, k);
        GlobalTabStyleList()->SetActiveStyle(style);
        const TZelvoTabStyle *active = GlobalTabStyleList()->Active();
        auto strip = makeStrip(TStrip::Project);
        TZelvoTab *tab = strip->Add();
        tab->SetColor(colour);
        QCOMPARE(tab->CurrentTabColor(), colour);

        const auto check = [&](const QImage &source, const QImage &copy, int columns) {
            const QImage src = source.convertToFormat(QImage::Format_ARGB32);
            QCOMPARE(copy.size(), src.size());
            int opaque = 0;
            for (int y = 0; y < src.height(); ++y) {
                for (int x = 0; x < columns; ++x) {
                    const QRgb s = src.pixel(x, y);
                    const QRgb c = copy.pixel(x, y);
                    QCOMPARE(qRed(c), expectedChannel(qRed(s), ColorRed(colour), k));
                    QCOMPARE(qGreen(c), expectedChannel(qGreen(s), ColorGreen(colour), k));
                    QCOMPARE(qBlue(c), expectedChannel(qBlue(s), ColorBlue(colour), k));
                    QCOMPARE(qAlpha(c), qAlpha(s));
                    opaque += qAlpha(s) == 255;
                }
            }
            QVERIFY(opaque > 0);
        };
        check(active->TabLeft(), tab->TabLeftPicture(), active->TabLeft().width());
        check(active->TabRight(), tab->TabRightPicture(), active->TabRight().width());
        check(active->TabCenterPng(), tab->TabCenterPicture(), 1);
        QCOMPARE(tab->BorderColor(),
                 active->Border() ? AdjustLightness(colour, -25) : TColor(colour));

        // The same colour again changes nothing; the pictures follow a new one.
        const QImage left = tab->TabLeftPicture();
        tab->SetCurrentTabColor(colour);
        QCOMPARE(tab->TabLeftPicture(), left);
        tab->SetColor(colour ^ 0x404040);
        QVERIFY(tab->TabLeftPicture() != left);
    }

    // A strip with a fixed colour gives every tab its colour; the tab's own is ignored.
    void fixedColourStrip()
    {
        auto strip = makeStrip(TStrip::Folder);
        strip->SetColor(RGBColor(10, 20, 30));
        TZelvoTab *tab = strip->Add();
        tab->SetColor(RGBColor(200, 0, 0));
        QCOMPARE(tab->GetColor(), RGBColor(10, 20, 30));
    }

    // A caption wider than 100 scaled pixels (200 on a large style) is cut there and shown
    // whole as the hint; a shorter one has no hint. Width: the parts, the text, icon room, pin
    // and close button.
    void captionLimit_data()
    {
        QTest::addColumn<int>("dpi");
        QTest::addColumn<bool>("large");
        QTest::addColumn<int>("limit");
        QTest::addRow("96") << 96 << false << 100;
        QTest::addRow("144") << 144 << false << 150;
        QTest::addRow("96 large") << 96 << true << 200;
        QTest::addRow("144 large") << 144 << true << 300;
    }
    void captionLimit()
    {
        QFETCH(int, dpi);
        QFETCH(bool, large);
        QFETCH(int, limit);
        InitDpiScaling(dpi);
        if (large) {
            GlobalTabStyleList()->SmallIconSize = [] {
                return 24;
            };
            GlobalTabStyleList()->SetActiveStyle(QStringLiteral("Square"));
            QVERIFY(GlobalTabStyleList()->Active()->IsLarge());
        }
        const QFontMetricsF metrics(QApplication::font());
        const auto docsWidth = int(std::ceil(metrics.horizontalAdvance(QStringLiteral("Docs"))));
        const QString longCaption(80, u'W');
        QVERIFY(metrics.horizontalAdvance(longCaption) > limit);

        auto project = makeStrip(TStrip::Project);
        TZelvoTab *tab = project->Add();
        tab->SetCaption(longCaption);
        tab->UpdateDisplayCaption();
        const int parts = tab->TabLeftPicture().width() + tab->TabRightPicture().width();
        QCOMPARE(tab->CalcWidth(), parts + limit);
        QCOMPARE(tab->width(), parts + limit);
        QCOMPARE(tab->toolTip(), longCaption);

        tab->SetCaption(QStringLiteral("Docs"));
        tab->UpdateDisplayCaption();
        QCOMPARE(tab->CalcWidth(), parts + docsWidth);
        QVERIFY(tab->toolTip().isEmpty());

        // A folder tab with an item gets icon room; on an Up strip of two tabs pin and close.
        TempTree tree;
        auto folders = makeStrip(TStrip::Folder);
        TZelvoTab *first = folders->Add();
        folders->Add();
        const auto item = folderItem(tree.folder(QStringLiteral("Docs")));
        first->SetItem(item.get());
        first->UpdateDisplayCaption();
        const int upParts = first->TabLeftPicture().width() + first->TabRightPicture().width();
        QCOMPARE(first->CalcWidth(),
                 upParts + docsWidth + ScaleForDpi(large ? 36 : 20) + 2 * ScaleForDpi(10));
    }

    // What a tab shows: the user caption first; on the folder strip "Group: Caption".
    void displayCaption()
    {
        auto folders = makeStrip(TStrip::Folder);
        auto project = makeStrip(TStrip::Project);
        for (TZelvoTabs *strip : {folders.get(), project.get()}) {
            TZelvoTab *tab = strip->Add();
            tab->SetCaption(QStringLiteral("pub"));
            tab->SetGroup(QStringLiteral("FTP"));
            QCOMPARE(tab->ComputeDisplayCaption(),
                     strip == folders.get() ? QStringLiteral("FTP: pub") : QStringLiteral("pub"));
            tab->SetUserCaption(QStringLiteral("Work & play"));
            tab->UpdateDisplayCaption();
            QCOMPARE(tab->DisplayCaption(), QStringLiteral("Work & play"));
        }
    }

    // The default tab of the panel-set strip has neither pin nor close button, and its menu
    // cannot delete it; the menu never offers the other panel there. Other tabs have both.
    void defaultTabRules()
    {
        auto strip = makeStrip(TStrip::PanelSet);
        QCOMPARE(strip->Count(), 1);
        TZelvoTab *home = strip->GetZelvoTab(0);
        QVERIFY(home->DefaultTab());
        TZelvoTab *other = strip->Add();
        QVERIFY(!home->HasPin() && !home->HasCloseButton());
        QVERIFY(other->HasPin() && other->HasCloseButton());

        const QList<QAction *> actions = home->PopupMenu()->actions();
        QCOMPARE(actions.size(), 3);
        home->PreparePopupMenu();
        QVERIFY(!actions[1]->isEnabled());
        QVERIFY(!actions[2]->isVisible());
        other->PreparePopupMenu();
        QVERIFY(other->PopupMenu()->actions()[1]->isEnabled());

        // On a file-based strip the third item shows.
        auto project = makeStrip(TStrip::Project);
        TZelvoTab *tab = project->Add();
        tab->PreparePopupMenu();
        QVERIFY(tab->PopupMenu()->actions()[2]->isVisible());
        QVERIFY(!tab->HasPin() && !tab->HasCloseButton());

        // The default tab stores no group and reads none back.
        home->SetGroup(QStringLiteral("Default"));
        TTreeFilerNode node;
        home->WriteToFiler(node);
        QVERIFY(!node.GetNodeExists(QStringLiteral("Group")));
        node.WriteWideString(QStringLiteral("Group"), QStringLiteral("Other"));
        home->ReadFromFiler(node);
        QCOMPARE(home->Group(), QStringLiteral("Default"));
    }

    // The last tab of an Up strip stays; with two, close buttons appear and deleting the active
    // tab activates its left neighbour (the right one for the first tab), after the owner's
    // say.
    void deleting()
    {
        auto folders = makeStrip(TStrip::Folder);
        TZelvoTab *only = folders->Add();
        QVERIFY(!only->HasCloseButton());
        only->Delete();
        QCOMPARE(folders->Count(), 1);

        TZelvoTab *second = folders->Add();
        TZelvoTab *third = folders->Add();
        QVERIFY(only->HasCloseButton());
        QStringList events;
        folders->OnTabDeactivate = [&](QObject *, TZelvoTab *tab) {
            events << QStringLiteral("deactivate %1").arg(tab ? tab->TabIndex() : -1);
        };
        folders->OnTabChange = [&](QObject *, TZelvoTab *tab) {
            events << QStringLiteral("change %1").arg(tab ? tab->TabIndex() : -1);
        };
        folders->OnTabDelete = [&](QObject *, TZelvoTab *tab) {
            events << QStringLiteral("delete %1").arg(tab->TabIndex());
        };
        folders->SetActiveTab(second);
        events.clear();
        second->Delete();
        QCOMPARE(events, QStringList({"deactivate 1", "change 0", "delete 1"}));
        QCOMPARE(folders->Count(), 2);
        QCOMPARE(folders->ActiveTab(), only);

        // The first tab passes to its right neighbour; an owner refusing the click leaves none.
        events.clear();
        folders->OnTabClick = [&](QObject *, TZelvoTab *, bool, bool &canClick) {
            canClick = false;
        };
        only->Delete();
        QCOMPARE(events, QStringList({"delete 0", "deactivate 0", "change -1"}));
        QCOMPARE(folders->Count(), 1);
        QCOMPARE(folders->GetZelvoTab(0), third);

        // The owner may forbid deleting.
        auto project = makeStrip(TStrip::Project);
        TZelvoTab *kept = project->Add();
        project->OnTabCanDelete = [](QObject *, TZelvoTab *, bool &canDelete) {
            canDelete = false;
        };
        kept->Delete();
        QCOMPARE(project->Count(), 1);
        project->OnTabCanDelete = nullptr;
        kept->Delete();
        QCOMPARE(project->Count(), 0);
    }

    // Round trip of every key; a tab read on an Up strip comes back pinned without an event, on
    // other strips as stored.
    void storing()
    {
        TempTree tree;
        const QString path = tree.folder(QStringLiteral("Projects/Zelvo"));
        auto project = makeStrip(TStrip::Project);
        TZelvoTab *tab = project->Add();
        const auto item = folderItem(path);
        tab->SetItem(item.get());
        QCOMPARE(tab->Caption(), QStringLiteral("Zelvo"));
        tab->SetUserCaption(QStringLiteral("Mine"));
        tab->SetColor(RGBColor(1, 2, 3));
        tab->SetLinksCollapsed(false);
        tab->SetHideTabSettings(true);
        tab->SetVirtualTab(true);
        tab->SetImageFileName(QStringLiteral("/pictures/a.png"));
        tab->SetGroup(QStringLiteral("Disk"));
        TTreeFilerNode node;
        tab->WriteToFiler(node);

        for (TStrip kind : {TStrip::Project, TStrip::Folder}) {
            auto strip = makeStrip(kind);
            int pinnedEvents = 0;
            strip->OnTabPinned = [&](QObject *, TZelvoTab *) {
                ++pinnedEvents;
            };
            TZelvoTab *read = strip->Add();
            read->ReadFromFiler(node);
            QCOMPARE(read->Caption(), QStringLiteral("Zelvo"));
            QCOMPARE(read->UserCaption(), QStringLiteral("Mine"));
            QCOMPARE(read->GetColor(),
                     kind == TStrip::Project ? RGBColor(1, 2, 3) : strip->Color());
            QVERIFY(!read->LinksCollapsed() && read->HideTabSettings() && read->VirtualTab());
            QCOMPARE(read->ImageFileName(), QStringLiteral("/pictures/a.png"));
            QCOMPARE(read->Group(), QStringLiteral("Disk"));
            QVERIFY(read->Item() && read->TabEnabled());
            QCOMPARE(read->Item()->GetFileSystemPath(), path);
            QVERIFY(!read->ItemBackup());
            QCOMPARE(read->Pinned(), kind == TStrip::Folder);
            QCOMPARE(pinnedEvents, 0);
            TTreeFilerNode again;
            read->WriteToFiler(again);
            if (kind == TStrip::Project)
                QCOMPARE(xmlOf(again), xmlOf(node));
        }

        // Missing keys: LinksCollapsed defaults to true.
        TZelvoTab *fresh = project->Add();
        TTreeFilerNode empty;
        fresh->ReadFromFiler(empty);
        QVERIFY(fresh->LinksCollapsed());
        QVERIFY(!fresh->Item() && !fresh->ItemBackup());

        // With smClearTabs nothing is read.
        SafeModes.insert(smClearTabs);
        TZelvoTab *cleared = project->Add();
        const QString defaultCaption = cleared->Caption();
        cleared->ReadFromFiler(node);
        QCOMPARE(cleared->Caption(), defaultCaption);
        QVERIFY(!cleared->Item());
    }

    // A tab whose folder is gone, or whose item cannot be rebuilt at all, stays disabled and
    // writes its stored node back unchanged; a click on it does nothing.
    void goneFolderKeptUnchanged_data()
    {
        QTest::addColumn<bool>("rebuildable");
        QTest::addRow("folder gone") << true;
        QTest::addRow("unknown class") << false;
    }
    void goneFolderKeptUnchanged()
    {
        QFETCH(bool, rebuildable);
        TTreeFilerNode stored;
        {
            TempTree tree;
            const QString path = tree.folder(QStringLiteral("Gone"));
            auto strip = makeStrip(TStrip::Project);
            TZelvoTab *tab = strip->Add();
            const auto item = folderItem(path);
            tab->SetItem(item.get());
            tab->WriteToFiler(stored);
        }
        TTreeFilerNode &itemNode = *stored.GetNodeByName(QStringLiteral("Item"));
        // Something of its own that the item would not write again.
        itemNode.WriteString(QStringLiteral("Extra"), QStringLiteral("kept"));
        if (!rebuildable)
            itemNode.WriteString(QStringLiteral("ClassName"), QStringLiteral("TNoSuchFile"));
        const QStringList before = xmlOf(stored);

        auto strip = makeStrip(TStrip::Project);
        strip->show();
        TZelvoTab *tab = strip->Add();
        tab->ReadFromFiler(stored);
        QVERIFY(!tab->TabEnabled());
        QCOMPARE(tab->Item() != nullptr, rebuildable);
        QVERIFY(tab->ItemBackup());
        TTreeFilerNode saved;
        tab->WriteToFiler(saved);
        QCOMPARE(xmlOf(saved), before);

        bool clicked = false;
        strip->OnTabClick = [&](QObject *, TZelvoTab *, bool, bool &) {
            clicked = true;
        };
        strip->Reorder(true);
        QTest::mouseClick(tab, Qt::LeftButton, {}, QPoint(tab->width() / 2, tab->height() / 2));
        QVERIFY(!clicked);
        QVERIFY(strip->ActiveTab() != tab);

        // A new folder replaces what was stored.
        TempTree tree;
        const auto item = folderItem(tree.folder(QStringLiteral("Back")));
        tab->SetItem(item.get());
        QVERIFY(tab->TabEnabled() && !tab->ItemBackup());
        TTreeFilerNode replaced;
        tab->WriteToFiler(replaced);
        QVERIFY(!replaced.GetNodeByName(QStringLiteral("Item"))->GetNodeExists("Extra"));
    }

    // Edit opens the tab editor for the strip (no folder row on the panel-set strip); OK applies
    // it and tells the owner, Cancel changes nothing.
    void edit()
    {
        auto strip = makeStrip(TStrip::PanelSet);
        TZelvoTab *tab = strip->Add();
        tab->SetCaption(QStringLiteral("Auto"));
        int modified = 0;
        strip->OnTabModified = [&](QObject *, TZelvoTab *changed) {
            QCOMPARE(changed, tab);
            ++modified;
        };
        const auto answer = [](bool ok) {
            QTimer::singleShot(0, [ok] {
                auto *editor = qobject_cast<TTabEditorForm *>(QApplication::activeModalWidget());
                QVERIFY(editor);
                QVERIFY(!editor->CanEditItem() && !editor->CanEditColor());
                editor->edTabName->setText(QStringLiteral("Renamed"));
                if (ok)
                    editor->btnOK->click();
                else
                    editor->btnCancel->click();
            });
        };
        answer(false);
        QVERIFY(!tab->Edit());
        QCOMPARE(modified, 0);
        QVERIFY(tab->UserCaption().isEmpty());
        answer(true);
        QVERIFY(tab->Edit());
        QCOMPARE(modified, 1);
        QCOMPARE(tab->UserCaption(), QStringLiteral("Renamed"));
    }

    // Dragging copies caption, group, item, file icon, colour, VirtualTab and the picture file,
    // never the user caption, the flags, the pin or the default flag.
    void assignTo()
    {
        TempTree tree;
        auto project = makeStrip(TStrip::Project);
        TZelvoTab *source = project->Add();
        const auto item = folderItem(tree.folder(QStringLiteral("Src")));
        source->SetItem(item.get());
        source->SetGroup(QStringLiteral("G"));
        source->SetColor(RGBColor(9, 8, 7));
        source->SetVirtualTab(true);
        source->SetImageFileName(QStringLiteral("p.png"));
        source->SetUserCaption(QStringLiteral("User"));
        source->SetHideTabSettings(true);
        source->SetLinksCollapsed(true);
        source->SetPinnedQuiet(true);
        source->SetFileImageIndex(5);
        TZelvoTab *dest = project->Add();
        source->AssignTo(dest);
        QCOMPARE(dest->Caption(), QStringLiteral("Src"));
        QCOMPARE(dest->Group(), QStringLiteral("G"));
        QVERIFY(dest->Item() && dest->Item() != source->Item());
        QCOMPARE(dest->Item()->GetFileSystemPath(), source->Item()->GetFileSystemPath());
        QCOMPARE(dest->FileImageIndex(), 5);
        QCOMPARE(dest->GetColor(), RGBColor(9, 8, 7));
        QVERIFY(dest->VirtualTab());
        QCOMPARE(dest->ImageFileName(), QStringLiteral("p.png"));
        QVERIFY(dest->UserCaption().isEmpty());
        QVERIFY(!dest->HideTabSettings() && !dest->LinksCollapsed() && !dest->Pinned());
    }

    // Mouse: a click activates (unless the owner says no), the pin area toggles the pin, the
    // close area deletes; a release on the active tab's left edge goes to the left neighbour;
    // a drag needs a move of more than 3 pixels with the left button.
    void mouse()
    {
        TempTree tree;
        auto strip = makeStrip(TStrip::Folder);
        strip->show();
        QVector<TZelvoTab *> tabs;
        for (const char *name : {"One", "Two", "Three"}) {
            TZelvoTab *tab = strip->Add();
            const auto item = folderItem(tree.folder(name));
            tab->SetItem(item.get());
            tabs << tab;
        }
        strip->Reorder(true);
        const QPoint middle(tabs[0]->width() / 2, tabs[0]->height() / 2);

        bool allow = false;
        strip->OnTabClick = [&](QObject *, TZelvoTab *, bool other, bool &canClick) {
            QVERIFY(!other);
            canClick = allow;
        };
        QTest::mouseClick(tabs[2], Qt::LeftButton, {}, middle);
        QVERIFY(strip->ActiveTab() != tabs[2]);
        allow = true;
        QTest::mouseClick(tabs[2], Qt::LeftButton, {}, middle);
        QCOMPARE(strip->ActiveTab(), tabs[2]);

        // The active tab's left edge belongs to its neighbour.
        QTest::mouseClick(tabs[2], Qt::LeftButton, {}, QPoint(1, tabs[2]->height() / 2));
        QCOMPARE(strip->ActiveTab(), tabs[1]);

        TZelvoTab *pinTab = tabs[0];
        QVERIFY(!pinTab->PinButtonRect().isEmpty());
        QTest::mouseClick(pinTab, Qt::LeftButton, {}, pinTab->PinButtonRect().center());
        QVERIFY(pinTab->Pinned());
        QTest::mouseClick(pinTab, Qt::LeftButton, {}, pinTab->PinButtonRect().center());
        QVERIFY(!pinTab->Pinned());

        // The close area includes its right and bottom edges.
        const QRect close = tabs[0]->CloseButtonRect();
        QTest::mouseClick(
            tabs[0], Qt::LeftButton, {}, QPoint(close.x() + close.width(), close.center().y()));
        QCOMPARE(strip->Count(), 2);

        int drags = 0;
        SetTabDragStarter([&](TZelvoTab *) { ++drags; });
        TZelvoTab *dragged = strip->GetZelvoTab(0);
        QTest::mousePress(dragged, Qt::LeftButton, {}, middle);
        QMouseEvent small(QEvent::MouseMove,
                          QPointF(middle + QPoint(2, 1)),
                          dragged->mapToGlobal(QPointF(middle + QPoint(2, 1))),
                          Qt::NoButton,
                          Qt::LeftButton,
                          {});
        QApplication::sendEvent(dragged, &small);
        QVERIFY(!dragged->Dragging());
        QMouseEvent far(QEvent::MouseMove,
                        QPointF(middle + QPoint(2, 2)),
                        dragged->mapToGlobal(QPointF(middle + QPoint(2, 2))),
                        Qt::NoButton,
                        Qt::LeftButton,
                        {});
        QApplication::sendEvent(dragged, &far);
        QVERIFY(dragged->Dragging());
        QCOMPARE(drags, 1);
    }

    // A tab dropped on a tab of its drag group lands before it: moved, or copied with Ctrl;
    // tabs of another group and the tab itself are refused.
    void dropOnTab()
    {
        TempTree tree;
        auto project = makeStrip(TStrip::Project);
        auto folders = makeStrip(TStrip::Folder);
        auto panelSet = makeStrip(TStrip::PanelSet);
        TZelvoTab *target = project->Add();
        target->SetCaption(QStringLiteral("Target"));
        TZelvoTab *source = folders->Add();
        folders->Add();
        const auto item = folderItem(tree.folder(QStringLiteral("Moved")));
        source->SetItem(item.get());

        QVERIFY(target->AcceptsDrag(source));
        QVERIFY(!target->AcceptsDrag(target));
        QVERIFY(!target->AcceptsDrag(panelSet->GetZelvoTab(0)));

        target->DropTab(source, true);
        QCOMPARE(project->Count(), 2);
        QCOMPARE(project->GetZelvoTab(0)->Caption(), QStringLiteral("Moved"));
        QCOMPARE(folders->Count(), 2);

        target->DropTab(source, false);
        QCOMPARE(project->Count(), 3);
        QCOMPARE(project->GetZelvoTab(2), target);
        QCOMPARE(folders->Count(), 1);
    }
};

QTEST_MAIN(tst_Tab)
#include "tst_tab.moc"
