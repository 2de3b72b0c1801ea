// The favourites, the folder tree, the quick view and the drop stack as a user meets them in the
// real window: opened by their keys and buttons, driven by keys and clicks, and a quick view over
// an FTP server that does not answer. With ZELVO_SHOTS_DIR set, pictures of the
// favourites tool, its popup, the tree on a deep folder and the quick view with text are saved
// there.
#include "tests/app/handuse.h"

#include "archives/ftp/tzelvoftpconfig.h"
#include "controls/taerobutton.h"
#include "controls/taeropanel.h"
#include "controls/ttoolsplitter.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofile.h"
#include "foundation/settingsfolder.h"
#include "mainwindow/tools/tzelvoquickviewtool.h"
#include "mainwindow/tools/tzelvotreemodel.h"
#include "mainwindow/tools/tzelvotreetool.h"
#include "mainwindow/tzelvomainform.h"
#include "operations/tzelvooperationhandler.h"
#include "panel/tzelvobrowsebuttons.h"
#include "panel/tzelvodrivetoolbar.h"
#include "panel/tzelvodropdownwindow.h"
#include "panel/tzelvolistitem.h"
#include "panel/tzelvolistview.h"
#include "panel/tzelvopanel.h"
#include "panel/tzelvopanels.h"
#include "tests/common/ftptestserver.h"
#include "tests/common/temptree.h"
#include "tools/ttoolframechrome.h"
#include "tools/tzelvodropstack.h"
#include "tools/tzelvofavoritesframe.h"
#include "tools/tzelvofavoritessettings.h"
#include "viewers/tzelvoviewer.h"

#include <QApplication>
#include <QDebug>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QUrl>

using namespace HandUse;

namespace {

QPoint centreOf(const QWidget *widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

// Records whether a modal box (the transfer's Cancel box, a message) showed while it lives.
class TBoxWatch : public QObject
{
public:
    TBoxWatch() { qApp->installEventFilter(this); }
    ~TBoxWatch() override { qApp->removeEventFilter(this); }
    QStringList shown;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            auto *dialog = qobject_cast<QDialog *>(watched);
            if (dialog && dialog->isModal())
                shown << dialog->objectName();
        }
        return false;
    }
};

class TToolsUseTests : public QObject
{
    Q_OBJECT

    TempTree fTree;
    std::unique_ptr<TZelvoMainForm> fForm;
    QByteArray fOldConfigHome;
    QString fShots;

    TZelvoPanel *panel(int side) const { return fForm->Panel(side); }
    void shot(QWidget *widget, const char *name) const
    {
        if (!fShots.isEmpty())
            QVERIFY(widget->grab().save(QDir(fShots).filePath(QLatin1String(name))));
    }
    bool show(int side, const QString &path)
    {
        const std::unique_ptr<TZelvoFile> folder = DiskFileFromPath(path);
        panel(side)->SetFolderItem(folder.get());
        TZelvoListView *list = fForm->List(side);
        return WaitFor([list, path] {
            return Listed(list) && list->FolderItem()->GetFileSystemPath() == path;
        });
    }
    QString shownPath(int side) const
    {
        const TZelvoFile *item = fForm->List(side)->FolderItem();
        return item && item->IsFileSystem() ? item->GetFileSystemPath() : QString();
    }
    // The list of the side gets the keyboard with this item focused, by a click on it.
    bool focusItem(int side, const QString &name)
    {
        TZelvoListView *list = fForm->List(side);
        const QPoint point = ItemPoint(list, name);
        return !point.isNull() && Click(point)
               && WaitFor([list, name] { return FocusedName(list) == name && list->hasFocus(); });
    }
    // Clicks the empty part at the bottom of a list: its panel becomes the active one.
    bool activate(int side)
    {
        TZelvoListView *list = fForm->List(side);
        return Click(list->viewport()->mapToGlobal(
                   QPoint(list->viewport()->width() / 2, list->viewport()->height() - 6)))
               && WaitFor([this, side] { return fForm->ActivePanel() == panel(side); });
    }
    template<class T>
    T *tool(int side) const
    {
        return panel(side)->Tools().LocateToolFrame<T>();
    }

private slots:
    // A case that failed with the favourites rolled down leaves them for no other.
    void init()
    {
        if (!fForm)
            return;
        for (int side : {0, 1})
            if (TZelvoDropDownWindow *popup = panel(side)->DriveToolbar()->FavoritesWnd();
                popup && popup->isVisible())
                popup->RollUp();
        // Nor a tool it left open: a case starts with both panels bare.
        for (int side : {0, 1}) {
            TZelvoToolHost &host = panel(side)->Tools();
            while (host.ActiveFrameCount() > 0)
                if (!host.GetActiveFrame(host.ActiveFrameCount() - 1)->CloseFrame(false))
                    break;
        }
    }
    void initTestCase()
    {
        fShots = qEnvironmentVariable("ZELVO_SHOTS_DIR");
        // Two bookmarks of the desktop, so that the favourites' first root is known.
        fOldConfigHome = qgetenv("XDG_CONFIG_HOME");
        const QString config = fTree.folder(QStringLiteral("config"));
        const QString first = fTree.folder(QStringLiteral("marks/first"));
        const QString second = fTree.folder(QStringLiteral("marks/second"));
        fTree.file(QStringLiteral("marks/second/inside.txt"), "x");
        fTree.file(QStringLiteral("config/gtk-3.0/bookmarks"),
                   ("file://" + first + "\nfile://" + second + " Second mark\n").toUtf8());
        qputenv("XDG_CONFIG_HOME", config.toUtf8());
        ReplaceGlobalFavoritesSettings(std::make_unique<TZelvoFavoritesSettings>());
        QVERIFY(WaitFor([] { return GlobalFavoritesSettings().Loaded(); }));

        fTree.folder(QStringLiteral("right"));
        fForm = OpenForm(fTree.path(QStringLiteral("marks")), fTree.path(QStringLiteral("right")));
        QVERIFY(fForm);
    }
    void cleanupTestCase()
    {
        CloseForm(fForm);
        qputenv("XDG_CONFIG_HOME", fOldConfigHome);
        ReplaceGlobalFavoritesSettings(std::make_unique<TZelvoFavoritesSettings>());
    }

    // Ctrl+I opens the favourites at the left of the active panel's list; again it closes them.
    void favouritesToolAtTheLeft()
    {
        QVERIFY(focusItem(0, QStringLiteral("first")));
        QVERIFY(Keys({QStringLiteral("ctrl+i")}));
        QVERIFY(WaitFor([this] { return tool<TZelvoFavoritesTool>(0) != nullptr; }));
        TZelvoFavoritesFrame *frame = tool<TZelvoFavoritesTool>(0)->Frame();
        QVERIFY(WaitFor([frame] { return frame->isVisible() && frame->RootNode(frBookmarks); }));
        QVERIFY(!tool<TZelvoFavoritesTool>(1));
        TZelvoListView *list = fForm->List(0);
        const int frameRight = frame->mapToGlobal(QPoint(frame->width(), 0)).x();
        QVERIFY2(frameRight <= list->mapToGlobal(QPoint(0, 0)).x(),
                 qPrintable(QString::number(frameRight)));
        QVERIFY(frame->RootNode(frBookmarks)->childCount() == 2);
        QCOMPARE(frame->RootNode(frBookmarks)->child(1)->text(0), QStringLiteral("Second mark"));
        QVERIFY(Settle());
        shot(fForm.get(), "favorites-tool.png");
        tool<TZelvoFavoritesTool>(0)->CloseFrame(false);
        QVERIFY(WaitFor([this] { return !tool<TZelvoFavoritesTool>(0); }));
    }

    // The drive toolbar's favourites button rolls the popup down with its tree focused; Down Down
    // Return opens the second bookmark and the list has the keyboard. Escape, and a click on the
    // list, roll it up.
    void favouritesPopupFromTheDriveToolbar()
    {
        QVERIFY(show(0, fTree.path(QStringLiteral("marks"))));
        TZelvoDriveToolbar *bar = panel(0)->DriveToolbar();
        QVERIFY(bar && bar->FavoritesButton());
        QVERIFY(WaitFor([bar] { return bar->FavoritesButton()->isVisible(); }));
        TZelvoListView *list = fForm->List(0);
        const auto rollDown = [bar]() -> TZelvoFavoritesPopup * {
            // The last popup's end (activation back to the main window) has settled first, and
            // its guard against the closing click reopening it has run out.
            if (!Settle() || !WaitFor([bar] {
                    return !bar->FavoritesWnd() || !bar->FavoritesWnd()->JustRolledUp();
                })
                || !Click(centreOf(bar->FavoritesButton())))
                return nullptr;
            TZelvoFavoritesPopup *popup = nullptr;
            WaitFor([&] {
                popup = qobject_cast<TZelvoFavoritesPopup *>(bar->FavoritesWnd());
                return popup && popup->isVisible() && popup->Frame()->Tree()->hasFocus()
                       && popup->Frame()->RootNode(frBookmarks);
            });
            return popup && popup->isVisible() && popup->Frame()->Tree()->hasFocus() ? popup
                                                                                     : nullptr;
        };

        TZelvoFavoritesPopup *popup = rollDown();
        QVERIFY(popup);
        QVERIFY(popup->width() >= 180);
        QVERIFY(Settle());
        shot(popup, "favorites-popup.png");
        QVERIFY(Keys({QStringLiteral("Down"), QStringLiteral("Down")}));
        auto *current = static_cast<TZelvoFavoritesNode *>(popup->Frame()->Tree()->currentItem());
        QVERIFY(current && current->ZelvoFile);
        QCOMPARE(current->ZelvoFile->GetFileSystemPath(),
                 fTree.path(QStringLiteral("marks/second")));
        QVERIFY(Keys({QStringLiteral("Return")}));
        QVERIFY(WaitFor([this] {
            return Listed(fForm->List(0))
                   && shownPath(0) == fTree.path(QStringLiteral("marks/second"));
        }));
        QVERIFY2(WaitFor([popup, list] { return !popup->isVisible() && HasFocusWithin(list); }),
                 FocusOwner() ? FocusOwner()->metaObject()->className() : "no focus");

        popup = rollDown();
        QVERIFY(popup);
        QVERIFY(Keys({QStringLiteral("Escape")}));
        QVERIFY(WaitFor([popup, list] { return !popup->isVisible() && HasFocusWithin(list); }));
        QCOMPARE(shownPath(0), fTree.path(QStringLiteral("marks/second")));

        popup = rollDown();
        QVERIFY(popup);
        // Beside the popup, which may hang over the list.
        QPoint beside;
        for (const QPoint &at :
             {QPoint(list->viewport()->width() - 8, 8),
              QPoint(8, 8),
              QPoint(list->viewport()->width() - 8, list->viewport()->height() - 6),
              QPoint(8, list->viewport()->height() - 6)})
            if (!popup->frameGeometry().contains(list->viewport()->mapToGlobal(at)))
                beside = list->viewport()->mapToGlobal(at);
        QVERIFY(!beside.isNull());
        QVERIFY(Click(beside));
        QVERIFY(WaitFor([popup, list] { return !popup->isVisible() && HasFocusWithin(list); }));
        QCOMPARE(shownPath(0), fTree.path(QStringLiteral("marks/second")));
    }

    // Ctrl+Shift+W reveals the panel's folder five levels deep and names it in the header; a click
    // on a node opens it and the tree stays; a folder made in an expanded node by another
    // program shows, and goes when it is removed. The node menu offers Open with.
    void treeRevealsOpensAndFollows()
    {
        const QString deep = fTree.folder(QStringLiteral("deep/one/two/three/four/five"));
        const QString side = fTree.folder(QStringLiteral("deep/one/two/three/side"));
        QVERIFY(show(0, deep));
        QVERIFY(activate(0));
        QVERIFY(Keys({QStringLiteral("ctrl+shift+w")}));
        QVERIFY(WaitFor([this] { return tool<TZelvoTreeTool>(0) != nullptr; }));
        TZelvoTreeFrame *frame = tool<TZelvoTreeTool>(0)->Frame();
        QTreeView *tree = frame->Tree();
        const auto currentPath = [frame] {
            const TZelvoFile *item = frame->Model()->Item(frame->Tree()->currentIndex());
            return item ? item->GetFileSystemPath() : QString();
        };
        QVERIFY(WaitFor([&] { return currentPath() == deep && frame->isVisible(); }));
        QCOMPARE(frame->Chrome()->Header()->Caption(), QStringLiteral("five"));
        QVERIFY(!HasFocusWithin(frame));
        QVERIFY(Settle());
        shot(fForm.get(), "tree-deep.png");
        // The revealed node is in sight with its whole name, however deep it lies in a narrow tree;
        // a name wider than the tree itself shows from its start.
        const auto wholeNameShown = [tree] {
            const QModelIndex current = tree->currentIndex();
            const QRect row = tree->visualRect(current);
            const int name = tree->sizeHintForIndex(current).width();
            const int view = tree->viewport()->width();
            return row.isValid() && tree->viewport()->rect().contains(row.topLeft())
                   && (name > view || row.left() + name <= view);
        };
        QVERIFY2(WaitFor(wholeNameShown),
                 [tree] {
                     const QModelIndex current = tree->currentIndex();
                     return QStringLiteral("row %1, name %2 px, view %3 px")
                         .arg(QDebug::toString(tree->visualRect(current)))
                         .arg(tree->sizeHintForIndex(current).width())
                         .arg(tree->viewport()->width())
                         .toUtf8();
                 }()
                     .constData());

        const std::unique_ptr<TZelvoFile> sideItem = DiskFileFromPath(side);
        const QModelIndex sideNode = frame->Model()->FindNode(sideItem->ZelvoPath());
        QVERIFY(sideNode.isValid());
        tree->scrollTo(sideNode);
        // The tree scrolls sideways as a user would to bring the node's name into sight: it may
        // start at the right edge of the narrow tree, or left of it after the deeper reveal.
        QScrollBar *sideways = tree->horizontalScrollBar();
        sideways->setValue(sideways->value() + tree->visualRect(sideNode).left() - 4);
        QVERIFY(Settle());
        // Where the node is in sight: the tree must not scroll away from it. Other programs may
        // make and remove folders above it (in the shared temporary folder), which moves it by
        // their rows, so its place is compared only while the rows above it are as many.
        const auto rowsAbove = [tree](QModelIndex index) {
            int rows = 0;
            while ((index = tree->indexAbove(index)).isValid())
                ++rows;
            return rows;
        };
        // Rows that another program adds or removes above the node between the look and the
        // click put another row under the pointer: then the click goes again, to the node's new
        // place. Only the click on the node itself ends the loop, however long it takes.
        int sideTop = 0;
        int sideRowsAbove = 0;
        for (int attempt = 0; shownPath(0) != side; ++attempt) {
            QVERIFY2(attempt < 5, "five clicks on the node did not open it");
            const QModelIndex node = frame->Model()->FindNode(sideItem->ZelvoPath());
            QVERIFY(node.isValid());
            if (attempt > 0) {
                // The tree followed the folder opened by mistake.
                tree->scrollTo(node);
                sideways->setValue(sideways->value() + tree->visualRect(node).left() - 4);
                QVERIFY(Settle());
            }
            sideTop = tree->visualRect(node).top();
            sideRowsAbove = rowsAbove(node);
            // On the name: the row runs on to the end of the widest name.
            const QRect sideRow = tree->visualRect(node);
            const QPoint sideLocal(sideRow.left() + tree->sizeHintForIndex(node).width() / 2,
                                   sideRow.center().y());
            QVERIFY2(tree->viewport()->rect().contains(sideLocal),
                     qPrintable(QStringLiteral("row %1 out of the view's %2")
                                    .arg(QDebug::toString(sideRow))
                                    .arg(QDebug::toString(tree->viewport()->rect()))));
            const QString before = shownPath(0);
            QVERIFY(Click(tree->viewport()->mapToGlobal(sideLocal)));
            // Whatever the click opened; a click on no other folder leaves it at that.
            WaitFor([&] { return Listed(fForm->List(0)) && shownPath(0) != before; }, 20000);
        }
        QVERIFY(WaitFor([&] { return Listed(fForm->List(0)) && shownPath(0) == side; }, 120000));
        QVERIFY(Settle());
        QCOMPARE(currentPath(), side);
        const QRect sideNow = tree->visualRect(tree->currentIndex());
        QVERIFY(sideNow.top() >= 0 && sideNow.bottom() < tree->viewport()->height());
        if (rowsAbove(tree->currentIndex()) == sideRowsAbove)
            QCOMPARE(tree->visualRect(tree->currentIndex()).top(), sideTop);
        QCOMPARE(frame->Chrome()->Header()->Caption(), QStringLiteral("side"));

        // Another program makes and removes a folder inside the expanded node.
        tree->expand(tree->currentIndex());
        const QString made = side + QStringLiteral("/made");
        const auto children = [frame, &sideItem] {
            QStringList names;
            const QModelIndex node = frame->Model()->FindNode(sideItem->ZelvoPath());
            for (int row = 0; row < frame->Model()->rowCount(node); ++row)
                names << frame->Model()
                             ->data(frame->Model()->index(row, 0, node), Qt::DisplayRole)
                             .toString();
            return names;
        };
        QVERIFY(QDir().mkdir(made));
        QVERIFY(WaitFor([&] { return children() == QStringList{QStringLiteral("made")}; }));
        QVERIFY(QDir().rmdir(made));
        QVERIFY(WaitFor([&] { return children().isEmpty(); }));

        const std::unique_ptr<QMenu> menu(frame->CreateNodeMenu(tree->currentIndex()));
        QVERIFY(menu);
        QStringList names;
        for (QAction *action : menu->actions())
            names << (action->objectName().isEmpty() && action->menu()
                          ? action->menu()->objectName()
                          : action->objectName());
        names.removeAll(QString());
        QCOMPARE(names, (QStringList{"Open", "OpenWith", "Paste", "FolderIcon"}));

        tool<TZelvoTreeTool>(0)->CloseFrame(false);
        QVERIFY(WaitFor([this] { return !tool<TZelvoTreeTool>(0); }));
    }

    // Alt+F3 on a text file shows it below the list; ten Down keys move the list's focus ten rows,
    // the list scrolls with it and keeps the keyboard; ".." and folders give "None".
    void quickViewFollowsTheKeys()
    {
        const QString folder = fTree.folder(QStringLiteral("quick"));
        fTree.folder(QStringLiteral("quick/sub"));
        for (int i = 0; i < 40; ++i)
            fTree.file(QStringLiteral("quick/f%1.txt").arg(i, 2, 10, QLatin1Char('0')),
                       QStringLiteral("text of file %1\n").arg(i).toUtf8());
        QVERIFY(show(0, folder));
        TZelvoListView *list = fForm->List(0);
        QVERIFY(focusItem(0, QStringLiteral("f00.txt")));
        QVERIFY(Keys({QStringLiteral("alt+F3")}));
        QVERIFY(WaitFor([this] { return tool<TZelvoQuickViewTool>(0) != nullptr; }));
        TZelvoQuickViewFrameFrame *frame = tool<TZelvoQuickViewTool>(0)->Frame();
        const auto caption = [frame] {
            return frame->Chrome()->Header()->Caption();
        };
        const auto shows = [frame, caption](const QString &name) {
            return caption() == QStringLiteral("Quick view: ") + name && frame->Viewer()
                   && frame->Frame() && frame->Frame()->isVisible()
                   && QFileInfo(frame->Viewer()->FileName()).fileName() == name;
        };
        QVERIFY(WaitFor([&] { return shows(QStringLiteral("f00.txt")); }));
        QVERIFY(frame->mapToGlobal(QPoint(0, 0)).y() >= list->mapToGlobal(QPoint(0, 0)).y());
        QVERIFY(HasFocusWithin(list));
        QVERIFY(Settle());
        shot(fForm.get(), "quickview-text.png");

        const int start = list->ItemIndex();
        QStringList downs;
        for (int i = 0; i < 10; ++i)
            downs << QStringLiteral("Down");
        QVERIFY(Keys(downs));
        QCOMPARE(FocusedName(list), QStringLiteral("f10.txt"));
        QCOMPARE(list->ItemIndex(), start + 10);
        QVERIFY(WaitFor([&] { return shows(QStringLiteral("f10.txt")); }));
        QVERIFY(HasFocusWithin(list));
        const TEasyItemGeometry focused = list->ItemGeometry(list->FocusedItem());
        QVERIFY(list->viewport()->rect().contains(focused.label));

        QVERIFY(Keys({QStringLiteral("Home")}));
        QVERIFY(WaitFor([&] { return caption() == QStringLiteral("Quick view: None"); }));
        QVERIFY(!frame->Viewer() && !frame->Frame());
        QVERIFY(HasFocusWithin(list));
        const QString first = FocusedName(list);
        QVERIFY2(first == QStringLiteral("..") || first == QStringLiteral("sub"),
                 qPrintable(first));
        if (first != QStringLiteral("sub")) {
            QVERIFY(Keys({QStringLiteral("Down")}));
            QCOMPARE(FocusedName(list), QStringLiteral("sub"));
            QVERIFY(Settle());
            QCOMPARE(caption(), QStringLiteral("Quick view: None"));
        }
        QVERIFY(Keys({QStringLiteral("Down")}));
        QVERIFY(WaitFor([&] { return shows(QStringLiteral("f00.txt")); }));
        QVERIFY(HasFocusWithin(list));
        tool<TZelvoQuickViewTool>(0)->CloseFrame(false);
        QVERIFY(WaitFor([this] { return !tool<TZelvoQuickViewTool>(0); }));
    }

    // Remove with nothing selected changes nothing: the entry of two files stays.
    void dropStackRemoveWithoutSelection()
    {
        const QString from = fTree.folder(QStringLiteral("stack"));
        const QString one = fTree.file(QStringLiteral("stack/one.txt"), "first file");
        const QString two = fTree.file(QStringLiteral("stack/two.txt"), "second file");
        QVERIFY(show(0, from));
        QVERIFY(focusItem(0, QStringLiteral("one.txt")));
        QVERIFY(Keys({QStringLiteral("ctrl+b")}));
        QVERIFY(WaitFor([this] { return tool<TZelvoDropStack>(0) != nullptr; }));
        TZelvoDropStackFrame *frame = tool<TZelvoDropStack>(0)->Frame();
        TZelvoDropStackList *stack = frame->VirtualDropStack1();
        QVERIFY(WaitFor([stack] { return stack->isVisible(); }));
        QCOMPARE(stack->count(), 0);
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(one), QUrl::fromLocalFile(two)});
        QVERIFY(stack->AddData(&data));
        QCOMPARE(stack->count(), 1);
        stack->clearSelection();
        QVERIFY(Click(centreOf(frame->BtnRemove())));
        QCOMPARE(stack->count(), 1);
        QCOMPARE(stack->EntryCount(0), 2);
        // With the entry selected it goes.
        stack->item(0)->setSelected(true);
        QVERIFY(Click(centreOf(frame->BtnRemove())));
        QVERIFY(WaitFor([stack] { return stack->count() == 0; }));
        tool<TZelvoDropStack>(0)->CloseFrame(false);
        QVERIFY(WaitFor([this] { return !tool<TZelvoDropStack>(0); }));
    }

    // Two files dragged from a list into the stack make one entry; dragged out onto the other
    // panel they are copied there, and the entry stays (a left drag never takes it away).
    void dropStackDragInAndOut()
    {
        const QString from = fTree.folder(QStringLiteral("carry"));
        fTree.file(QStringLiteral("carry/one.txt"), "first file");
        fTree.file(QStringLiteral("carry/two.txt"), "second file");
        const QString to = fTree.folder(QStringLiteral("carried"));
        QVERIFY(show(0, from));
        QVERIFY(show(1, to));
        TZelvoListView *list = fForm->List(0);
        QVERIFY(focusItem(0, QStringLiteral("one.txt")));
        QVERIFY(Keys({QStringLiteral("ctrl+a")}));
        QCOMPARE(SelectedNames(list), QStringList({"one.txt", "two.txt"}));
        QVERIFY(Keys({QStringLiteral("ctrl+b")}));
        QVERIFY(WaitFor([this] { return tool<TZelvoDropStack>(0) != nullptr; }));
        TZelvoDropStackList *stack = tool<TZelvoDropStack>(0)->Frame()->VirtualDropStack1();
        QVERIFY(WaitFor([stack] { return stack->isVisible(); }));
        QCOMPARE(stack->count(), 0);

        // From the other marked file: a press where the focusing click fell could count as a
        // double click on a quick machine and open the file.
        QVERIFY(Drag(ItemPoint(list, QStringLiteral("two.txt")), centreOf(stack->viewport())));
        QVERIFY(WaitFor([stack] { return stack->count() == 1; }));
        QCOMPARE(stack->EntryCount(0), 2);

        TZelvoListView *other = fForm->List(1);
        const QPoint entry
            = stack->viewport()->mapToGlobal(stack->visualItemRect(stack->item(0)).center());
        // A drop on a list asks as a copy does.
        TSteps confirm({{[] { return ActiveDialog("OperationDialog") != nullptr; },
                         [] {
                             Keys({QStringLiteral("Return")});
                         }}});
        QVERIFY(Drag(entry, centreOf(other->viewport())));
        QVERIFY(WaitFor([this] {
            return fTree.read(QStringLiteral("carried/one.txt")) == "first file"
                   && fTree.read(QStringLiteral("carried/two.txt")) == "second file";
        }));
        QVERIFY(WaitFor([] { return GlobalOperationHandler()->ProcessCount() == 0; }));
        QCOMPARE(confirm.Done, 1);
        QCOMPARE(stack->count(), 1);
        QVERIFY(fTree.exists(QStringLiteral("carry/one.txt")));
        tool<TZelvoDropStack>(0)->CloseFrame(false);
        QVERIFY(WaitFor([this] { return !tool<TZelvoDropStack>(0); }));
    }

    // A quick view on a file of an FTP site whose server does not answer the transfer: moving on
    // to the next file drops the stalled fetch, the next file shows, no box opens, and the dropped
    // fetch, once it ends, shows nothing.
    void quickViewOverAStalledServer()
    {
        if (!TFtpTestServer::Available())
            QSKIP("python3-pyftpdlib is not installed");
        TFtpTestServer server;
        QDir().mkpath(server.Root());
        for (const char *name : {"a.txt", "b.txt"}) {
            QFile file(server.Root() + u'/' + QLatin1String(name));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(QByteArray(name) + " far") > 0);
        }
        QVERIFY(server.Start(
            {QStringLiteral("--anonymous"), QStringLiteral("--stall"), QStringLiteral("RETR:1")}));
        auto config
            = TZelvoFTPConfig::CreateUnchecked(GetSettingsFolder() + QStringLiteral("/quick.ftp"));
        config->Host = QStringLiteral("127.0.0.1");
        config->Port = server.Port();
        config->Anonymous = true;
        QVERIFY(config->SaveConfig());
        const std::unique_ptr<TZelvoFile> site(
            TZelvoFTPConfig::CreateFromZelvoPath(QStringLiteral("FTP:/quick"), perExists));
        QVERIFY(site);
        panel(1)->SetFolderItem(site.get());
        TZelvoListView *list = fForm->List(1);
        QVERIFY(WaitFor(
            [&] { return Listed(list) && !ItemPoint(list, QStringLiteral("b.txt")).isNull(); }));
        TBoxWatch boxes;
        QVERIFY(focusItem(1, QStringLiteral("a.txt")));
        QVERIFY(Keys({QStringLiteral("alt+F3")}));
        QVERIFY(WaitFor([this] { return tool<TZelvoQuickViewTool>(1) != nullptr; }));
        TZelvoQuickViewTool *quick = tool<TZelvoQuickViewTool>(1);
        TZelvoQuickViewFrameFrame *frame = quick->Frame();
        QVERIFY(WaitFor([&] { return server.Log().contains("RETR"); }));
        QCOMPARE(frame->Chrome()->Header()->Caption(), QStringLiteral("Quick view: a.txt"));

        QVERIFY(Keys({QStringLiteral("Down")}));
        QCOMPARE(FocusedName(list), QStringLiteral("b.txt"));
        const auto showsB = [frame] {
            return frame->Viewer() && frame->Frame() && frame->Viewer()->Item()
                   && frame->Viewer()->Item()->GetName() == u"b.txt";
        };
        QVERIFY(WaitFor(showsB));
        QCOMPARE(frame->Chrome()->Header()->Caption(), QStringLiteral("Quick view: b.txt"));
        QVERIFY(HasFocusWithin(list));

        // The stalled fetch ends with the server; what it brings is dropped.
        server.Stop();
        QVERIFY(WaitFor([] { return TZelvoQuickViewTool::PendingFetches() == 0; }, 60000));
        QVERIFY(Settle());
        QCOMPARE(frame->Chrome()->Header()->Caption(), QStringLiteral("Quick view: b.txt"));
        QVERIFY(showsB());
        QVERIFY(frame->MessageText().isEmpty());
        QVERIFY(!quick->Fetching());
        QVERIFY2(boxes.shown.isEmpty(), qPrintable(boxes.shown.join(u',')));
        quick->CloseFrame(false);
        QVERIFY(WaitFor([this] { return !tool<TZelvoQuickViewTool>(1); }));
    }

    // A tool's size set with its splitter stays when the tool is closed and opened again, and
    // over a restart of the program (which opens the tool again, or the user does).
    void toolSizeKeptOverReopenAndRestart_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("which");
        QTest::addColumn<bool>("reopens"); // opened again at start-up when it was open at the end
        QTest::newRow("tree width") << QStringLiteral("ctrl+shift+w") << 0 << true;
        QTest::newRow("favourites width") << QStringLiteral("ctrl+i") << 1 << false;
        QTest::newRow("quick view height") << QStringLiteral("alt+F3") << 2 << true;
        QTest::newRow("drop stack height") << QStringLiteral("ctrl+b") << 3 << true;
    }
    void toolSizeKeptOverReopenAndRestart()
    {
        QFETCH(QString, key);
        QFETCH(int, which);
        QFETCH(bool, reopens);
        const auto open = [this, which]() -> QWidget * {
            TZelvoTool *found = nullptr;
            switch (which) {
            case 0:
                found = tool<TZelvoTreeTool>(0);
                break;
            case 1:
                found = tool<TZelvoFavoritesTool>(0);
                break;
            case 2:
                found = tool<TZelvoQuickViewTool>(0);
                break;
            default:
                found = tool<TZelvoDropStack>(0);
                break;
            }
            QWidget *frame = found ? found->GetFrame() : nullptr;
            return frame && frame->isVisible() ? frame : nullptr;
        };
        const bool across = which < 2;
        const auto size = [across](QWidget *frame) {
            return across ? frame->width() : frame->height();
        };
        // Both panels on local folders: a restart must not meet the stopped server of a case
        // before.
        QVERIFY(show(0, fTree.path(QStringLiteral("marks"))));
        QVERIFY(show(1, fTree.path(QStringLiteral("right"))));
        // A click on the list's empty part: a click on its focused item would start a rename.
        const auto intoList = [&] {
            return activate(0) && WaitFor([&] { return fForm->List(0)->hasFocus(); });
        };
        QVERIFY(intoList());
        QVERIFY(Keys({key}));
        QVERIFY(WaitFor([&] { return open() != nullptr; }));
        QVERIFY(Settle());

        // The splitter faces the list: right of a tool beside it, above one below it. The tool is
        // made smaller: the test window leaves a tool little room to grow.
        QWidget *frame = open();
        auto *splitter = frame->findChild<TToolSplitter *>(QStringLiteral("Splitter"));
        QVERIFY(splitter && splitter->isVisible());
        const int before = size(frame);
        const QPoint grip = splitter->mapToGlobal(splitter->rect().center());
        QVERIFY(Drag(grip, grip + (across ? QPoint(-60, 0) : QPoint(0, 60))));
        QVERIFY(WaitFor([&] { return open() && size(open()) <= before - 40; }));
        const int chosen = size(open());

        QVERIFY(intoList());
        QVERIFY(Keys({key}));
        QVERIFY(WaitFor([&] { return open() == nullptr; }));
        QVERIFY(Settle());
        QVERIFY(intoList());
        QVERIFY(Keys({key}));
        QVERIFY(WaitFor([&] { return open() != nullptr; }));
        QVERIFY(Settle());
        WaitFor([&] { return open() && size(open()) == chosen; });
        QCOMPARE(size(open()), chosen);

        CloseForm(fForm);
        fForm = OpenForm(fTree.path(QStringLiteral("marks")),
                         fTree.path(QStringLiteral("right")),
                         HandUse::TStart::Restored);
        QVERIFY(fForm);
        if (!reopens) {
            QVERIFY(Settle());
            QVERIFY(!open());
            QVERIFY(intoList());
            QVERIFY(Keys({key}));
        }
        QVERIFY(WaitFor([&] { return open() != nullptr; }));
        QVERIFY(Settle());
        WaitFor([&] { return open() && size(open()) == chosen; });
        QCOMPARE(size(open()), chosen);

        QVERIFY(intoList());
        QVERIFY(Keys({key}));
        QVERIFY(WaitFor([&] { return open() == nullptr; }));
    }
};

} // namespace

std::unique_ptr<QObject> NewToolsUseTests()
{
    return std::make_unique<TToolsUseTests>();
}

#include "handuse_tools.moc"
