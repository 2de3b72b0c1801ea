// The quick view in a real panel: it follows the list's focus, shows "None" for folders and for
// no item, keeps its viewer when the same file is focused again, never takes the keyboard from
// the list, and keeps its height.
#include "controls/taeropanel.h"
#include "filesystem/diskfilesmodule.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/zelvoshellfiles.h"
#include "foundation/languages.h"
#include "mainwindow/tools/tzelvoquickviewtool.h"
#include "operations/tzelvooperationhandler.h"
#include "panel/tzelvolistview.h"
#include "panel/tzelvopanel.h"
#include "panel/zelvopanelthreads.h"
#include "tests/common/temptree.h"
#include "tools/ttoolframechrome.h"
#include "viewers/tsyneditframe.h"
#include "viewers/tzelvosyneditviewer.h"
#include "viewers/tzelvoviewer.h"
#include "viewers/tzelvoviewers.h"

#include <QApplication>
#include <QTest>
#include <Qsci/qsciscintilla.h>

// The tree is shared by all tests, while the panel is made anew for each. The panel is declared
// after the tree, so it would also be destroyed before it.
class tst_QuickViewTool : public QObject
{
    Q_OBJECT

    TempTree fTree;
    std::unique_ptr<TZelvoPanel> fPanel;

    TZelvoListView *list() const { return fPanel->ListView(); }
    // True once the list has settled: activated, no update waiting, not busy, and with both its
    // folder item and its folder in place.
    bool listed() const
    {
        return list()->Activated() && !list()->DelayUpdatePending() && list()->Busy().isEmpty()
               && list()->FolderItem() && list()->Folder();
    }
    // Returns once the new folder is fully listed. The path is compared as well, because listed()
    // alone may still hold for the folder shown before.
    void show(const QString &path)
    {
        const std::unique_ptr<TZelvoFile> folder = DiskFileFromPath(path);
        fPanel->SetFolderItem(folder.get());
        QTRY_VERIFY(listed() && list()->FolderItem()->GetFileSystemPath() == path);
    }
    // The focused file is compared by path, since the list may hold an object of its own for the
    // same file.
    void focus(const QString &path)
    {
        const std::unique_ptr<TZelvoFile> item = DiskFileFromPath(path);
        list()->SetFocusedFile(item.get());
        QTRY_VERIFY(list()->FocusedFile()
                    && list()->FocusedFile()->GetFileSystemPath() == item->GetFileSystemPath());
    }
    // Null while no quick view is open, which heightKept waits for. The helpers below use the
    // result unchecked, so they need an open tool.
    TZelvoQuickViewTool *tool() const
    {
        return fPanel->Tools().LocateToolFrame<TZelvoQuickViewTool>();
    }
    QString caption() const { return tool()->Frame()->Chrome()->Header()->Caption(); }
    bool focusInFrame() const
    {
        QWidget *focused = QApplication::focusWidget();
        return focused && tool()->Frame()->isAncestorOf(focused);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(fTree.isValid());
        // Set before the modules start, so that they already find the settings folder inside the
        // temporary tree.
        qputenv("ZELVO_SETTINGS_DIR", fTree.folder(QStringLiteral("settings")).toUtf8());
        LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false);
        InitializeDiskFiles();
        InitializeShellFiles();
        RegisterTextViewer();
        RegisterQuickViewTool();
    }
    void cleanupTestCase()
    {
        // Each panel is already gone, as cleanup() runs after every test. The workers are freed
        // before the file modules they may still be using are shut down.
        UnregisterQuickViewTool();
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
        fPanel->activateWindow();
        list()->SetActivated(true);
    }
    void cleanup() { fPanel.reset(); }

    // Opened on a text file it shows it at once; folders and ".." give "None"; the same file
    // again keeps its viewer; the keyboard stays in the list throughout.
    void followsTheFocus()
    {
        const QString folder = fTree.folder(QStringLiteral("view"));
        const QString a = fTree.file(QStringLiteral("view/a.txt"), "alpha text\n");
        const QString b = fTree.file(QStringLiteral("view/b.txt"), "beta text\n");
        fTree.folder(QStringLiteral("view/sub"));
        show(folder);
        focus(a);
        // Puts the keyboard in the list first, so that the later checks can show whether the quick
        // view took it away.
        list()->setFocus();
        // The file was focused before the tool opened, so no change of focus will announce it. The
        // checks below do not wait: the viewer must be there when the call returns.
        QVERIFY(fPanel->Tools().OpenToolFrame<TZelvoQuickViewTool>(false));
        QVERIFY(tool()->Frame()->Viewer());
        QCOMPARE(caption(), QStringLiteral("Quick view: a.txt"));
        auto *text = qobject_cast<TSynEditFrame *>(tool()->Frame()->Frame());
        QVERIFY(text && text->SynEdit1);
        QCOMPARE(text->SynEdit1->text(), QStringLiteral("alpha text\n"));
        QVERIFY(!focusInFrame());

        focus(b);
        QTRY_COMPARE(caption(), QStringLiteral("Quick view: b.txt"));
        // Taken only after the caption names b.txt, so it is the viewer of that file and not the
        // one of a.txt.
        TZelvoViewer *viewer = tool()->Frame()->Viewer();
        QVERIFY(!focusInFrame());
        // A new item object for the same file (as a refresh makes) keeps the viewer.
        const std::unique_ptr<TZelvoFile> again = DiskFileFromPath(b);
        // Called directly, without moving the list's focus. Since the object is a different one,
        // the tool has to recognise the file by something other than its pointer.
        tool()->ItemFocused(again.get());
        QCOMPARE(tool()->Frame()->Viewer(), viewer);

        focus(fTree.path(QStringLiteral("view/sub")));
        QTRY_COMPARE(caption(), QStringLiteral("Quick view: None"));
        QVERIFY(!tool()->Frame()->Viewer() && !tool()->Frame()->Frame());
        // Back to a file, so that there is a viewer to drop when the call below passes no item.
        focus(a);
        QTRY_VERIFY(tool()->Frame()->Viewer());
        tool()->ItemFocused(nullptr);
        QCOMPARE(caption(), QStringLiteral("Quick view: None"));
    }

    void heightKept()
    {
        show(fTree.path());
        auto *opened = fPanel->Tools().OpenToolFrame<TZelvoQuickViewTool>(false);
        QVERIFY(opened);
        // At the bottom of the panel the height is what the user can change, so that is what has
        // to be kept.
        QCOMPARE(opened->GetPlacement(), tfpBottom);
        // Only the height is changed; 177 is odd enough that a frame opened at a default size
        // would hardly match it.
        opened->Frame()->resize(opened->Frame()->width(), 177);
        opened->CloseFrame(false);
        // Waits until the closed tool can no longer be found, so that the next call opens a new
        // frame instead of meeting the old one. The old pointer is not used after this.
        QTRY_VERIFY(!tool());
        opened = fPanel->Tools().OpenToolFrame<TZelvoQuickViewTool>(false);
        QVERIFY(opened);
        QCOMPARE(opened->Frame()->height(), 177);
    }
};

QTEST_MAIN(tst_QuickViewTool)
#include "tst_quickviewtool.moc"
