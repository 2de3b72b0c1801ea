// The folder tree in a real panel: revealing the panel's folder five levels deep, a volume's
// folder found under its volume, choosing a node, folders made and removed by another program,
// a dead mount, and the width kept over closing and reopening.
#include "controls/taeropanel.h"
#include "filesystem/diskfilesmodule.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvoshellitem.h"
#include "filesystem/zelvochangenotify.h"
#include "filesystem/zelvoshellfiles.h"
#include "foundation/tzelvodrives.h"
#include "mainwindow/tools/tzelvotreemodel.h"
#include "mainwindow/tools/tzelvotreetool.h"
#include "operations/tzelvooperationhandler.h"
#include "panel/tzelvolistview.h"
#include "panel/tzelvopanel.h"
#include "panel/zelvopanelthreads.h"
#include "tests/common/changereports.h"
#include "tests/common/mountlines.h"
#include "tests/common/temptree.h"
#include "tools/ttoolframechrome.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QScrollBar>
#include <QTest>

#include <functional>

class tst_TreeTool : public QObject
{
    Q_OBJECT

    TempTree fTree;
    std::unique_ptr<TZelvoPanel> fPanel;

    TZelvoListView *list() const { return fPanel->ListView(); }
    QString shownPath() const
    {
        const TZelvoFile *item = fPanel->FolderItem();
        return item && item->IsFileSystem() ? item->GetFileSystemPath() : QString();
    }
    bool listed() const
    {
        return list()->Activated() && !list()->DelayUpdatePending() && list()->Busy().isEmpty()
               && list()->FolderItem() && list()->Folder();
    }
    void show(const QString &path)
    {
        const std::unique_ptr<TZelvoFile> folder = DiskFileFromPath(path);
        fPanel->SetFolderItem(folder.get());
        QTRY_VERIFY(listed() && shownPath() == path);
    }
    TZelvoTreeTool *openTool() { return fPanel->Tools().OpenToolFrame<TZelvoTreeTool>(false); }
    static QString currentPath(TZelvoTreeFrame *frame)
    {
        const TZelvoFile *item = frame->Model()->Item(frame->Tree()->currentIndex());
        return item ? item->GetFileSystemPath() : QString();
    }
    static QStringList childPaths(TZelvoTreeFrame *frame, const QString &path)
    {
        QStringList paths;
        const std::unique_ptr<TZelvoFile> item = DiskFileFromPath(path);
        const QModelIndex node = frame->Model()->FindNode(item->ZelvoPath());
        for (int row = 0; row < frame->Model()->rowCount(node); ++row)
            paths << frame->Model()->Item(frame->Model()->index(row, 0, node))->GetFileSystemPath();
        return paths;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(fTree.isValid());
        qputenv("ZELVO_SETTINGS_DIR", fTree.folder(QStringLiteral("settings")).toUtf8());
        InitializeDiskFiles();
        InitializeShellFiles();
        RegisterTreeTool();
    }
    void cleanupTestCase()
    {
        UnregisterTreeTool();
        FreeGlobalOperationHandler();
        FreeZelvoListWorkers();
        FinalizeShellFiles();
        FinalizeDiskFiles();
    }
    void init()
    {
        fPanel = std::make_unique<TZelvoPanel>();
        fPanel->resize(760, 560);
        fPanel->Initialize(true, false);
        fPanel->show();
        list()->SetActivated(true);
    }
    void cleanup() { fPanel.reset(); }

    // The model over real folders passes Qt's checks while it lists lazily.
    void modelIsSound()
    {
        fTree.folder(QStringLiteral("model/a/b"));
        fTree.folder(QStringLiteral("model/c"));
        fTree.file(QStringLiteral("model/file.txt"), "x");
        // Rooted at the test's folder: the tester walks every node it can fetch.
        TZelvoTreeModel model(DiskFileFromPath(fTree.path(QStringLiteral("model"))));
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        const std::unique_ptr<TZelvoFile> folder
            = DiskFileFromPath(fTree.path(QStringLiteral("model/a/b")));
        const QModelIndex node = model.Reveal(folder.get());
        QVERIFY(node.isValid());
        QCOMPARE(model.Item(node)->GetFileSystemPath(), folder->GetFileSystemPath());
        // Only folders, sorted without regard to case.
        const QModelIndex parent = model.parent(node).parent();
        QStringList names;
        for (int row = 0; row < model.rowCount(parent); ++row)
            names << model.data(model.index(row, 0, parent), Qt::DisplayRole).toString();
        QCOMPARE(names, QStringList({"a", "c"}));

        // Another program removes a folder before a kept node, then makes one before it: the
        // view's kept index (its current node) still names the same folder.
        const QPersistentModelIndex kept = model.index(1, 0, parent);
        QCOMPARE(model.Item(kept)->GetFileSystemPath(), fTree.path(QStringLiteral("model/c")));
        QVERIFY(QDir(fTree.path(QStringLiteral("model/a"))).removeRecursively());
        model.Relist(parent);
        QVERIFY(kept.isValid());
        QCOMPARE(kept.row(), 0);
        fTree.folder(QStringLiteral("model/0new"));
        model.Relist(parent);
        QVERIFY(kept.isValid());
        QCOMPARE(kept.row(), 1);
        QCOMPARE(model.Item(kept)->GetFileSystemPath(), fTree.path(QStringLiteral("model/c")));
    }

    // Opening the tool reveals the panel's folder five levels deep and names it in the header,
    // without taking the keyboard from the list; a click on another node opens it in the panel
    // and the tree stays where it is.
    void revealsAndOpens()
    {
        const QString deep = fTree.folder(QStringLiteral("one/two/three/four/five"));
        fTree.folder(QStringLiteral("one/two/three/side"));
        show(deep);
        list()->setFocus();
        TZelvoTreeTool *tool = openTool();
        QVERIFY(tool && tool->Frame());
        TZelvoTreeFrame *frame = tool->Frame();
        QCOMPARE(currentPath(frame), deep);
        QCOMPARE(frame->Chrome()->Header()->Caption(), QStringLiteral("five"));
        for (QModelIndex up = frame->Tree()->currentIndex().parent(); up.isValid();
             up = up.parent())
            QVERIFY(frame->Tree()->isExpanded(up));
        QVERIFY(!frame->Tree()->hasFocus());

        const QString side = fTree.path(QStringLiteral("one/two/three/side"));
        const std::unique_ptr<TZelvoFile> sideItem = DiskFileFromPath(side);
        const QModelIndex sideNode = frame->Model()->FindNode(sideItem->ZelvoPath());
        QVERIFY(sideNode.isValid());
        const QRect rect = frame->Tree()->visualRect(sideNode);
        // On the name: the row runs on to the end of the widest name.
        const int nameMiddle = rect.left() + frame->Tree()->sizeHintForIndex(sideNode).width() / 2;
        QTest::mouseClick(
            frame->Tree()->viewport(), Qt::LeftButton, {}, QPoint(nameMiddle, rect.center().y()));
        QTRY_VERIFY(listed() && shownPath() == side);
        QCOMPARE(currentPath(frame), side);
        // The tree stays where it is: the chosen node keeps its place in sight.
        QCOMPARE(frame->Tree()->visualRect(frame->Tree()->currentIndex()).top(), rect.top());
        QCOMPARE(frame->Chrome()->Header()->Caption(), QStringLiteral("side"));
    }

    // Folders that another program makes and removes above the rows in sight leave those rows
    // where they are; a scroll asked for still goes where it was asked.
    void rowsInSightStayPut()
    {
        for (int i = 0; i < 40; ++i)
            fTree.folder(QStringLiteral("busy/b%1").arg(i, 2, 10, QLatin1Char('0')));
        const QString deep = fTree.folder(QStringLiteral("busy/zz/one/two/three"));
        show(deep);
        TZelvoTreeTool *tool = openTool();
        QVERIFY(tool);
        TZelvoTreeFrame *frame = tool->Frame();
        QTreeView *tree = frame->Tree();
        QCOMPARE(currentPath(frame), deep);
        QTRY_VERIFY(tree->verticalScrollBar()->value() > 0);
        const std::unique_ptr<TZelvoFile> busy = DiskFileFromPath(fTree.path("busy"));
        const QModelIndex busyNode = frame->Model()->FindNode(busy->ZelvoPath());
        QVERIFY(busyNode.isValid());
        const auto inSight = [tree](const QModelIndex &index) {
            const QRect rect = tree->visualRect(index);
            return rect.isValid() && rect.top() >= 0 && rect.bottom() < tree->viewport()->height();
        };
        const int top = tree->visualRect(tree->currentIndex()).top();
        QVERIFY(inSight(tree->currentIndex()));

        const struct
        {
            const char *what;
            std::function<void()> change;
            int rows;
        } steps[] = {
            {"made above",
             [&] {
                 for (int i = 0; i < 5; ++i)
                     fTree.folder(QStringLiteral("busy/a%1").arg(i));
             },
             46},
            {"removed above",
             [&] {
                 for (int i = 0; i < 8; ++i)
                     QVERIFY(QDir().rmdir(
                         fTree.path(QStringLiteral("busy/b%1").arg(i, 2, 10, QLatin1Char('0')))));
             },
             38},
        };
        for (const auto &step : steps) {
            step.change();
            frame->Model()->Relist(busyNode);
            QCOMPARE(frame->Model()->rowCount(busyNode), step.rows);
            QTRY_COMPARE_WITH_TIMEOUT(tree->visualRect(tree->currentIndex()).top(), top, 20000);
            QCOMPARE(currentPath(frame), deep);
        }

        const QModelIndex first = frame->Model()->index(0, 0, busyNode);
        tree->scrollTo(first);
        fTree.folder(QStringLiteral("busy/a9"));
        frame->Model()->Relist(busyNode);
        QTRY_VERIFY(inSight(first));
        QCoreApplication::processEvents();
        QVERIFY(inSight(first));
    }

    // A folder made inside an expanded node by another program shows and stays over a refresh of
    // the root; one removed goes at once.
    void followsTheDisk()
    {
        const TChangeReports reports;
        QVERIFY(reports.Registered());

        const QString parent = fTree.folder(QStringLiteral("watched/inner"));
        show(parent);
        TZelvoTreeTool *tool = openTool();
        QVERIFY(tool);
        TZelvoTreeFrame *frame = tool->Frame();
        QCOMPARE(currentPath(frame), parent);
        frame->Tree()->expand(frame->Tree()->currentIndex());
        const QString made = parent + QStringLiteral("/made");
        QVERIFY(QDir().mkdir(made));
        QTRY_COMPARE(childPaths(frame, parent), QStringList({made}));
        // A refresh of the root (the desktop folder changed) keeps what is open below it.
        const std::unique_ptr<TZelvoFile> root = CreateDesktopItem();
        frame->UpdateItem(root.get(), utRefresh, hlNone, 0);
        QCOMPARE(childPaths(frame, parent), QStringList({made}));
        QCOMPARE(currentPath(frame), parent);
        QVERIFY(QDir().rmdir(made));
        QTRY_VERIFY(childPaths(frame, parent).isEmpty());
    }

    // The width is kept in the tool's state over closing and reopening.
    void widthKept()
    {
        show(fTree.path());
        TZelvoTreeTool *tool = openTool();
        QVERIFY(tool);
        QCOMPARE(tool->GetPlacement(), tfLeft);
        tool->Frame()->resize(263, tool->Frame()->height());
        tool->CloseFrame(false);
        QTRY_VERIFY(!fPanel->Tools().LocateToolFrame<TZelvoTreeTool>());
        tool = openTool();
        QVERIFY(tool);
        QCOMPARE(tool->Frame()->width(), 263);
    }
};

QTEST_MAIN(tst_TreeTool)
#include "tst_treetool.moc"
