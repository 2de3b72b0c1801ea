// The main window with two panel sets on a real X server: the second set shown with panels of
// its own, the first set's pair hidden behind it, and the quick-locate tool open across the top of
// the active panel with its drop-down of folders found for typed keys. The picture is kept where
// ZELVO_SHOT_PNG names (else in the temporary folder).
#include "mainwindow/tzelvomainform.h"

#include "controls/tquickhelp.h"
#include "filesystem/diskfilesmodule.h"
#include "filesystem/filemodelmodule.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/zelvoshellfiles.h"
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "foundation/tzelvocolors.h"
#include "foundation/tzelvosettings.h"
#include "operations/tzelvooperationhandler.h"
#include "panel/tfavlocatedropdownframe.h"
#include "panel/tzelvofavlocate.h"
#include "panel/tzelvofavs.h"
#include "panel/tzelvolistview.h"
#include "panel/tzelvopanel.h"
#include "panel/tzelvopanels.h"
#include "panel/tzelvotabs.h"

#include "tests/common/temptree.h"
#include "tests/common/xvfb.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QSet>
#include <QTest>

namespace {

// Gives an empty string while the panel, its list or the folder item is missing, so it can be
// polled during loading.
QString folderOf(const TZelvoPanel *panel)
{
    const TZelvoListView *list = panel ? panel->ListView() : nullptr;
    return list && list->FolderItem() ? list->FolderItem()->GetFileSystemPath() : QString();
}

// True once the list is active, has no delayed update or busy text, holds items and shows this
// path. The path matters because the listing of the previous folder can meet all the other
// conditions. The panel must not be null.
bool listed(const TZelvoPanel *panel, const QString &path)
{
    const TZelvoListView *list = panel->ListView();
    return list->Activated() && !list->DelayUpdatePending() && list->Busy().isEmpty()
           && list->ItemCount() > 0 && folderOf(panel) == path;
}

// A refused opening returns false at once; otherwise events are processed for up to 20 seconds
// until the listing is there. The folder object lives until the wait is over.
bool openIn(TZelvoPanel *panel, const QString &path)
{
    const std::unique_ptr<TZelvoDiskFile> folder = DiskFileFromPath(path);
    return panel->ListView()->OpenFolderItem(folder.get(), nullptr)
           && QTest::qWaitFor([&] { return listed(panel, path); }, 20000);
}

// How many colours the picture has inside rect: a painted control has many, an empty area one.
int coloursIn(const QImage &picture, const QRect &rect)
{
    QSet<QRgb> colours;
    // Clipping keeps pixel() inside the picture. A rectangle wholly outside leaves nothing to loop
    // over and the result is 0. bottom() and right() are inclusive, hence the <= in the loops.
    const QRect inside = rect.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            colours.insert(picture.pixel(x, y));
    return int(colours.size());
}

} // namespace

ZELVO_OWN_DISPLAY_LEAKS

class tst_PanelSetsShot : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Settings path and language come first, then the modules, and last the files and favourites
    // the test looks for.
    void initTestCase()
    {
        QVERIFY(fSettings.isValid() && fTree.isValid());
        // Set before ResetProgramPaths, so that the paths determined afterwards lead to the
        // temporary settings folder.
        qputenv("ZELVO_SETTINGS_DIR", fSettings.path().toUtf8());
        ResetProgramPaths();
        LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false);
        // The program's modules that shape what the window shows, in their order.
        InitializeFileModel();
        InitializeDiskFiles();
        InitializeShellFiles();
        QuickHelp();
        RegisterTabColors(*ZelvoColors());
        RegisterToolbarColors(*ZelvoColors());
        RegisterQuickLocateIndex();
        RegisterFavLocateTool();
        InitializePanelsModule();

        for (const char *name : {"Projects/zelvo/src/main.cpp",
                                 "Projects/zelvo/README.md",
                                 "Projects/zelvo-docs/manual.md",
                                 "Projects/website/index.html",
                                 "Music/Albums/track01.flac",
                                 "Music/playlist.m3u",
                                 "Photos/2024/holiday.jpg",
                                 "Photos/2023/garden.jpg",
                                 "Documents/letters/zelvo-letter.odt",
                                 "Documents/taxes.ods"})
            fTree.file(QString::fromLatin1(name), "x");
        // Has no file in it, so it must be made explicitly, unlike the folders that come with the
        // files above.
        fTree.folder(QStringLiteral("Documents/zelvo-notes"));
        // Only these four become favourites. The file zelvo-letter.odt matches the typed text too
        // but is not among them, so the search is expected to find 4.
        for (const char *name : {"Projects/zelvo",
                                 "Projects/zelvo/src",
                                 "Projects/zelvo-docs",
                                 "Documents/zelvo-notes"})
            GlobalFavs().Append(fTree.path(QString::fromLatin1(name)));
    }
    // Takes the modules down roughly in reverse: the panels, set up last, go first, and the file
    // model they rest on goes near the end.
    void cleanupTestCase()
    {
        FinalizePanelsModule();
        UnregisterFavLocateTool();
        FinalizeGlobalFavs();
        FreeGlobalOperationHandler();
        FreeZelvoListWorkers();
        FreeQuickHelp();
        FinalizeShellFiles();
        FinalizeDiskFiles();
        FinalizeFileModel();
        FreeZelvoSettings();
    }

    void twoSetsAndTheQuickLocateTool()
    {
        TZelvoStartFolders start;
        start.Left = QFile::encodeName(fTree.path(QStringLiteral("Documents")));
        start.Right = QFile::encodeName(fTree.path(QStringLiteral("Photos")));
        TZelvoMainForm form(start);
        form.setWindowState(Qt::WindowNoState);
        form.setGeometry(40, 30, 940, 680);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The stand-in window manager hands out no focus: the window takes it.
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QTRY_VERIFY_WITH_TIMEOUT(listed(form.Panel(0), fTree.path(QStringLiteral("Documents")))
                                     && listed(form.Panel(1), fTree.path(QStringLiteral("Photos"))),
                                 20000);
        TZelvoPanels *panels = form.Panels();
        // Panel(0) and Panel(1) stand for the active set, so the first pair must be remembered
        // before another set is added.
        TZelvoPanel *firstLeft = form.Panel(0);
        TZelvoPanel *firstRight = form.Panel(1);

        // The second set, with folders of its own.
        form.StateTabs()->AddTabClick();
        // Adding a tab both creates the set and makes it the active one.
        QCOMPARE(panels->PanelSets(), (QStringList{QStringLiteral("Default"), "TabSet0"}));
        QCOMPARE(panels->ActivePanelSet(), QStringLiteral("TabSet0"));
        TZelvoPanel *left = form.Panel(0);
        TZelvoPanel *right = form.Panel(1);
        // New panel objects, not the old ones with other folders; the first pair still exists but
        // is hidden.
        QVERIFY(left != firstLeft && right != firstRight);
        QVERIFY(firstLeft->isHidden() && firstRight->isHidden());
        QVERIFY(openIn(left, fTree.path(QStringLiteral("Projects"))));
        QVERIFY(openIn(right, fTree.path(QStringLiteral("Music"))));
        // Opening folders in the second set must leave the hidden panels where they were.
        QCOMPARE(folderOf(firstLeft), fTree.path(QStringLiteral("Documents")));
        QCOMPARE(form.StateTabs()->Count(), 2);

        left->SetActive(true);
        // The tool is created by its class name. The cast gives null if nothing or another kind of
        // tool came back, which the next check catches.
        auto *tool = dynamic_cast<TZelvoFavLocate *>(
            left->OpenToolFrame(QStringLiteral("TZelvoFavLocate"), false));
        QVERIFY(tool);
        tool->Initialize();
        TZelvoFavLocateFrame *frame = tool->Frame();
        // Focus may arrive only through the event loop, so it is waited for before the typing.
        QTRY_VERIFY(frame->edSearch()->hasFocus());
        QTest::keyClicks(frame->edSearch(), QStringLiteral("zel"));
        TZelvoFavItemList found;
        // The same search made directly, to compare with the drop-down: four favourites, four
        // rows.
        GlobalFavs().Find(QStringLiteral("zel"), found);
        QCOMPARE(int(found.size()), 4);
        QVERIFY(frame->DropDownFrameShown());
        TFavLocateDropDownFrame *dropDown = frame->DropDownFrame();
        QVERIFY(dropDown);
        QCOMPARE(dropDown->lbItems()->count(), 4);
        QTRY_VERIFY(dropDown->window()->isVisible());
        // The tool's frame belongs to the main window and lies inside the left panel, while the
        // visibility check above asks for the drop-down's own window().
        QCOMPARE(frame->window(), &form);
        QVERIFY(left->isAncestorOf(frame));
        // Being visible does not mean being painted; this gives the X server time to show the
        // contents before the screen is read.
        QTest::qWait(500);

        // The window and the drop-down below the edit, as another client reads the screen.
        QScreen *screen = form.screen();
        const QRect dropDownRect(dropDown->mapToGlobal(QPoint(0, 0)), dropDown->size());
        // Covers the drop-down even where it reaches beyond the window, and is cut to the screen
        // so that only existing pixels are asked for.
        const QRect area
            = form.frameGeometry().united(dropDownRect).intersected(screen->geometry());
        // Window 0 means the whole screen, so windows lying on top are in the picture as well and
        // the coordinates are those of the screen.
        const QImage picture
            = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
        // Pixel (0, 0) of the picture is this point of the screen, so it is subtracted from screen
        // rectangles. With an origin of (40, 30), a control at (60, 110) is found at (20, 80).
        const QPoint origin = area.topLeft();
        // The drop-down's rows and the tool's edit are painted where they are.
        QVERIFY(coloursIn(picture, dropDownRect.translated(-origin)) > 8);
        const QRect edit(frame->edSearch()->mapToGlobal(QPoint(0, 0)), frame->edSearch()->size());
        // A plain filled area would give 1 colour; more than 4 means that a frame or smoothed text
        // was drawn there.
        QVERIFY(coloursIn(picture, edit.translated(-origin)) > 4);
        QString path = qEnvironmentVariable("ZELVO_SHOT_PNG");
        if (path.isEmpty())
            path = QDir::temp().filePath(QStringLiteral("panel-sets.png"));
        // QImage takes the format from the file name's suffix, so a path given by the variable
        // needs one that Qt can write.
        QVERIFY(picture.save(path));

        frame->Close();
        form.close();
    }

private:
    // Members of the test object, so both folders outlast the main window and are still there
    // during cleanupTestCase.
    TempTree fSettings;
    TempTree fTree;
};

int main(int argc, char *argv[])
{
    // Declared before the application and so destroyed after it: the display must outlive its
    // client.
    TXvfb xvfb;
    TMiniWindowManager windowManager;
    // Has to come before QApplication, which connects to the display when it is constructed.
    if (!UseOwnDisplay(xvfb, windowManager))
        return 1;
    QApplication app(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    tst_PanelSetsShot test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_panelsetsshot.moc"
