// The main window's layout of the shown pair, its panel sets with their tab strip, the order and
// the untouched foreign nodes of "Zelvo.xml", the safe modes that delete files, and the elevated
// restart through pkexec.
#include "mainwindow/tzelvomainform.h"

#include "filesystem/diskfilesmodule.h"
#include "filesystem/filemodelmodule.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofile.h"
#include "foundation/languages.h"
#include "foundation/safemodes.h"
#include "foundation/settingsfolder.h"
#include "foundation/treefilerxml.h"
#include "foundation/tzelvosettings.h"
#include "foundation/ui/twidemessageform.h"
#include "mainwindow/tmysplitter.h"
#include "mainwindow/tzelvoclientpanel.h"
#include "panel/tzelvolistview.h"
#include "panel/tzelvopanel.h"
#include "panel/tzelvopanels.h"
#include "panel/tzelvotab.h"
#include "panel/tzelvotabs.h"

#include "tests/common/temptree.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

// The input nodes that follow it end their lines with CRLF as well; stateOrderAndForeignNodes()
// compares them byte for byte after a save, so a changed line end would count as a difference.
const QByteArray kDecl = "<?xml version=\"1.0\" encoding=\"ISO8859-1\" ?>\r\n";

// A null panel, a missing list and a list without a folder all give an empty string, so a
// comparison with a real path fails cleanly instead of crashing.
QString folderOf(const TZelvoPanel *panel)
{
    const TZelvoListView *list = panel ? panel->ListView() : nullptr;
    return list && list->FolderItem() ? list->FolderItem()->GetFileSystemPath() : QString();
}

// True once a list has settled. Tests poll it with QTRY_VERIFY before they read folders or
// captions, because a panel may still be filling when the call that opened it returns.
bool listed(const TZelvoListView *list)
{
    return list && list->Activated() && !list->DelayUpdatePending() && list->Busy().isEmpty()
           && list->FolderItem();
}

// The folder item belongs to this function and is gone when it returns; the list gets a bare
// pointer for the length of the call. Callers still wait for the caption or the listing after a
// true result.
bool openIn(TZelvoPanel *panel, const QString &path)
{
    const std::unique_ptr<TZelvoDiskFile> folder = DiskFileFromPath(path);
    return panel->ListView()->OpenFolderItem(folder.get(), nullptr);
}

// The names of a tree's root children, in order.
QStringList rootNames(TTreeFilerNode &tree)
{
    QStringList names;
    for (int i = 0; i < tree.NodeCount(); ++i)
        names << tree.GetNodeByIndex(i)->Name();
    return names;
}

// The XML text of one root node, as the file keeps it.
QByteArray nodeText(const QByteArray &file, const QByteArray &name)
{
    // The result starts with the opening tag and stops before the closing one, so the expected
    // constants leave the closing tag out. The ">" in the search keeps "Viewers" and "Viewer"
    // apart. A missing tag gives an empty array, and a tag with attributes is not found.
    const qsizetype from = file.indexOf("<" + name + ">");
    const qsizetype to = file.indexOf("</" + name + ">");
    return from < 0 || to < 0 ? QByteArray() : file.mid(from, to - from);
}

} // namespace

// The tests share two temporary trees. init() empties the settings folder before each test
// function and each data row, while the folder tree keeps what earlier tests put there. Message
// boxes are answered in the background, so a test can call code that opens one and read its text
// from fMessages afterwards.
class tst_MainFormSets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(fSettings.isValid() && fTree.isValid());
        // Set before the paths are reset and before the first form is built, so that the forms
        // read and write their files in the temporary folder.
        qputenv("ZELVO_SETTINGS_DIR", fSettings.path().toUtf8());
        ResetProgramPaths();
        InitializeFileModel();
        InitializeDiskFiles();
        fTree.file(QStringLiteral("left/a.txt"));
        fTree.file(QStringLiteral("right/b.txt"));
        fTree.folder(QStringLiteral("right/sub"));
        // Message boxes are answered by their default button, their texts kept.
        connect(&fAnswerer, &QTimer::timeout, this, [this] {
            // A box that blocks the test in a nested event loop still lets this timer fire, which
            // is how the waiting call gets its answer. Other modal widgets fail the cast and are
            // left alone.
            auto *dialog = qobject_cast<TWideMessageForm *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            // The text is read before the click, as the click may close the box.
            fMessages << dialog->findChild<QLabel *>(QStringLiteral("Message"))->text();
            dialog->DefaultButton()->click();
        });
        fAnswerer.start(10);
    }
    void cleanupTestCase()
    {
        // Undoes initTestCase() from the end: the list workers go first, then the disk files, and
        // the file model they were set up after goes last.
        FreeZelvoListWorkers();
        FinalizeDiskFiles();
        FinalizeFileModel();
    }
    void init()
    {
        // The safe modes are global and safeModeFiles() leaves them set, so without this a later
        // form would start in a safe mode.
        SafeModes.clear();
        // Values held in memory, such as PinPanelStates of the row before, have to go along with
        // the files.
        FreeZelvoSettings();
        fMessages.clear();
        for (const QString &name : QDir(fSettings.path()).entryList(QDir::Files))
            QFile::remove(fSettings.path(name));
    }

    // The client area is 700 high with a margin of 4 all round, hence the height of 692. W is the
    // client width less the splitter and both side margins. Each panel gets its own share of W,
    // rounded by itself, and the right one starts where the splitter ends: 980 * 0.3 = 294, 4 +
    // 294 = 298, 298 + 12 = 310, and 310 + 686 = 996 leaves the margin of 4.
    void layoutTable_data()
    {
        QTest::addColumn<int>("clientWidth");
        QTest::addColumn<int>("splitterWidth");
        QTest::addColumn<double>("relative");
        QTest::addColumn<QRect>("left");
        QTest::addColumn<QRect>("splitter");
        QTest::addColumn<QRect>("right");
        // W = 1000 - 12 - 8 = 980.
        QTest::newRow("0.3 of 1000") << 1000 << 12 << 0.3 << QRect(4, 4, 294, 692)
                                     << QRect(298, 4, 12, 692) << QRect(310, 4, 686, 692);
        // W = 1001: 500.5 both, a half to the even neighbour.
        QTest::newRow("half to even") << 1021 << 12 << 0.5 << QRect(4, 4, 500, 692)
                                      << QRect(504, 4, 12, 692) << QRect(516, 4, 500, 692);
        // W = 987: 493.5 goes up to 494.
        QTest::newRow("half up to even") << 1007 << 12 << 0.5 << QRect(4, 4, 494, 692)
                                         << QRect(498, 4, 12, 692) << QRect(510, 4, 494, 692);
        // W = 989: 494.5 down to 494 on both sides.
        QTest::newRow("areas hidden") << 1000 << 3 << 0.5 << QRect(4, 4, 494, 692)
                                      << QRect(498, 4, 3, 692) << QRect(501, 4, 494, 692);
    }
    // As both shares are rounded separately, the pair can miss the right margin by a pixel: at
    // 1021 the right panel ends at 516 + 500 = 1016 instead of 1017, at 1007 it ends at 510 + 494
    // = 1004 instead of 1003. The rows pin this down, so a right panel computed as "the rest"
    // would fail.
    void layoutTable()
    {
        QFETCH(int, clientWidth);
        QFETCH(int, splitterWidth);
        QFETCH(double, relative);
        const TClientPanelLayout layout
            = ClientPanelLayout(QSize(clientWidth, 700), splitterWidth, relative);
        QTEST(layout.LeftPanel, "left");
        QTEST(layout.Splitter, "splitter");
        QTEST(layout.RightPanel, "right");
        // The line spans the full client width, without the side margins, and lies in the top
        // margin above the panels.
        QCOMPARE(layout.Line, QRect(0, 0, clientWidth, 1));
    }

    // The window places the shown pair by the splitter's share; a double-click evens it out.
    void windowFollowsTheSplitter()
    {
        TZelvoMainForm form;
        // Without a "Zelvo.xml" the window starts maximized, so it is put into the normal state
        // before the size is set.
        form.setWindowState(Qt::WindowNoState);
        form.resize(1000, 700);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        TMySplitter *splitter = form.Splitter();
        splitter->SetRelativePosition(0.3);
        form.ClientPanelAlignPosition();
        // The expected places come from the client panel's real size, which is not the 1000 x 700
        // asked for once other parts of the window or the window manager take their share.
        const TClientPanelLayout expected
            = ClientPanelLayout(form.ClientPanel()->size(), splitter->width(), 0.3);
        QCOMPARE(form.Panel(0)->geometry(), expected.LeftPanel);
        QCOMPARE(form.Panel(1)->geometry(), expected.RightPanel);
        QCOMPARE(splitter->geometry(), expected.Splitter);
        // The signal is emitted directly, so this checks what the window does on a double-click
        // and not how the splitter detects one.
        emit splitter->OnDblClick(splitter);
        QCOMPARE(splitter->RelativePosition(), 0.5);
        QVERIFY(qAbs(form.Panel(0)->width() - form.Panel(1)->width()) <= 1);
        form.close();
    }

    // "Zelvo.xml" is written in its order; nodes of services the program has not (yet) read go
    // back byte for byte; without a file the window starts maximized and counts as a first start,
    // as it does with a state of version 6.
    void stateOrderAndForeignNodes()
    {
        // Like the result of nodeText(), this starts with the opening tag and ends before the
        // closing one, with the last line's indentation. The "&amp;" shows whether an entity comes
        // back still escaped.
        const QByteArray viewers
            = "<Viewers>\r\n    <Viewer>\r\n      <Name>Pic &amp; co</Name>\r\n"
              "    </Viewer>\r\n  ";
        // A name the window does not know. It stands in the file like any other node and must come
        // back unchanged, after the known ones.
        const QByteArray later = "<LaterService>\r\n    <Key>1</Key>\r\n  ";
        fSettings.file(QStringLiteral("Zelvo.xml"),
                       kDecl + "<NODE>\r\n  <ZelvoVersion>6</ZelvoVersion>\r\n  " + viewers
                           + "</Viewers>\r\n  <SearchHistory>*.txt</SearchHistory>\r\n  " + later
                           + "</LaterService>\r\n</NODE>\r\n");
        {
            TZelvoMainForm form;
            QVERIFY(form.StartForFirstTime());
            QVERIFY(form.isMaximized());
            // Closing saves the state, and the block ends the form's life before the file is read
            // back below.
            form.close();
        }
        const QByteArray saved = fSettings.read(QStringLiteral("Zelvo.xml"));
        TTreeFilerNode tree;
        QVERIFY(tree.LoadFromXML(fSettings.path(QStringLiteral("Zelvo.xml"))));
        // The order is the window's own and not that of the input: ZelvoVersion came first in the
        // file and now follows SearchHistory, Viewers moves between Panels and SplitDragIcons, and
        // the unknown LaterService goes to the end.
        const QStringList expected = {QStringLiteral("Maximized"),
                                      QStringLiteral("Position"),
                                      QStringLiteral("Monitor"),
                                      QStringLiteral("Panels"),
                                      QStringLiteral("Viewers"),
                                      QStringLiteral("SplitDragIcons"),
                                      QStringLiteral("DragOperationTypes"),
                                      QStringLiteral("StateTabs"),
                                      QStringLiteral("PanelState"),
                                      QStringLiteral("SearchHistory"),
                                      QStringLiteral("ZelvoVersion"),
                                      QStringLiteral("Filters"),
                                      QStringLiteral("Hints"),
                                      QStringLiteral("LaterService")};
        QCOMPARE(rootNames(tree), expected);
        QCOMPARE(nodeText(saved, "Viewers"), viewers);
        QCOMPARE(nodeText(saved, "LaterService"), later);
        QCOMPARE(tree.ReadString(QStringLiteral("SearchHistory"), QString()),
                 QStringLiteral("*.txt"));
        // The save raised the version from 6 to 7, which is why the next window does not count as
        // a first start.
        QCOMPARE(tree.ReadInteger(QStringLiteral("ZelvoVersion"), 0), 7);

        // A second round leaves the file as it is.
        {
            TZelvoMainForm form;
            QVERIFY(!form.StartForFirstTime());
            form.close();
        }
        TTreeFilerNode again;
        QVERIFY(again.LoadFromXML(fSettings.path(QStringLiteral("Zelvo.xml"))));
        QCOMPARE(rootNames(again), expected);
        // Compared again after the second save, because an entity escaped once more in each round,
        // "&amp;" to "&amp;amp;", would show here.
        QCOMPARE(nodeText(fSettings.read(QStringLiteral("Zelvo.xml")), "Viewers"), viewers);
    }

    // smResetScreen skips only the position; smClearToolbar deletes the three toolbar files;
    // smClearConfig reads no state and leaves the configuration backups alone.
    void safeModeFiles()
    {
        // A state of the current version with a size and one extra tab, so that each safe mode has
        // something to skip or to keep.
        fSettings.file(QStringLiteral("Zelvo.xml"),
                       kDecl
                           + "<NODE>\r\n  <ZelvoVersion>7</ZelvoVersion>\r\n  "
                             "<Maximized>False</Maximized>\r\n  <Position>\r\n"
                             "    <Width>700</Width>\r\n    <Height>500</Height>\r\n  "
                             "</Position>\r\n  <StateTabs>\r\n    <NODE Name=\"Tab[0]\">\r\n"
                             "      <Caption>kept</Caption>\r\n      <Group>TabSet5</Group>\r\n"
                             "    </NODE>\r\n  </StateTabs>\r\n</NODE>\r\n");
        // The content does not matter, only whether the files survive. The fourth one stands for a
        // configuration backup.
        for (const char *name : {"Zelvo.tb", "Toolbar.xml", "ZelvoTB.ini", "1.config.zip"})
            fSettings.file(QString::fromLatin1(name), "x");
        {
            // The modes must be set before the form is built, as the checks look at what its
            // construction did.
            SafeModes = TZelvoSafeModes{smResetScreen};
            TZelvoMainForm form;
            QVERIFY(form.size() != QSize(700, 500));
            // The default set's tab comes first and the one from the file second, so the tabs are
            // restored although the position is not.
            QCOMPARE(form.StateTabs()->Count(), 2);
            QCOMPARE(form.StateTabs()->GetZelvoTab(1)->Caption(), QStringLiteral("kept"));
            // Shows that the toolbar files outlive smResetScreen, so their absence further down is
            // the work of the second form.
            QVERIFY(fSettings.exists(QStringLiteral("ZelvoTB.ini")));
        }
        {
            SafeModes = TZelvoSafeModes{smClearToolbar, smClearConfig};
            TZelvoMainForm form;
            // Only the default tab is left, and the window counts as a first start although a
            // "Zelvo.xml" of version 7 lies in the folder.
            QCOMPARE(form.StateTabs()->Count(), 1);
            QVERIFY(form.StartForFirstTime());
        }
        for (const char *name : {"Zelvo.tb", "Toolbar.xml", "ZelvoTB.ini"})
            QVERIFY2(!fSettings.exists(QString::fromLatin1(name)), name);
        QVERIFY(fSettings.exists(QStringLiteral("1.config.zip")));
        // smClearConfig passes over the state file when reading but does not delete it.
        QVERIFY(fSettings.exists(QStringLiteral("Zelvo.xml")));
    }

    // The plus button makes a set that takes the shown pair's bounds, folders and active side;
    // its tab follows the active folder until the user names it; the shown set's tab is not
    // deleted behind its back; pinned sets come back after a restart, unpinned ones do not.
    void panelSets_data()
    {
        QTest::addColumn<bool>("pin");
        QTest::newRow("pinned") << true;
        QTest::newRow("not pinned") << false;
    }
    void panelSets()
    {
        QFETCH(bool, pin);
        ZelvoSettings().WriteBool(QStringLiteral("PinPanelStates"), pin);
        // The form reads the settings file as it is built, so the value has to be on disk and not
        // only in the tree in memory.
        fSettings.file(QStringLiteral("Settings.xml"), TTreeFilerXML::Save(ZelvoSettings()));
        {
            TZelvoStartFolders start;
            start.Left = QFile::encodeName(fTree.path(QStringLiteral("left")));
            start.Right = QFile::encodeName(fTree.path(QStringLiteral("right")));
            TZelvoMainForm form(start);
            form.setWindowState(Qt::WindowNoState);
            form.resize(1000, 700);
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            QTRY_VERIFY(listed(form.List(0)) && listed(form.List(1)));
            TZelvoPanels *panels = form.Panels();
            TZelvoTabs *tabs = form.StateTabs();
            // The right side is made active so that a new set which simply activated its left
            // panel would fail the checks below.
            form.Panel(1)->SetActive(true);
            QTRY_COMPARE(tabs->GetZelvoTab(0)->Caption(), QStringLiteral("right"));
            // Kept to tell the pairs apart by identity: the new set must bring other panel
            // objects, while the old ones are hidden and not destroyed.
            TZelvoPanel *oldLeft = form.Panel(0);
            const QRect leftBounds = form.Panel(0)->geometry();
            const QRect rightBounds = form.Panel(1)->geometry();

            tabs->AddTabClick();
            QCOMPARE(tabs->Count(), 2);
            TZelvoTab *tab = tabs->GetZelvoTab(1);
            // The collection's seed counts on over the windows of this process.
            const QString set = tab->Group();
            QVERIFY(set.startsWith(QStringLiteral("TabSet")));
            QCOMPARE(tab->Pinned(), pin);
            QCOMPARE(tab->Caption(), QStringLiteral("right"));
            QCOMPARE(panels->ActivePanelSet(), set);
            QVERIFY(form.Panel(0) != oldLeft && oldLeft->isHidden());
            QCOMPARE(form.Panel(0)->geometry(), leftBounds);
            QCOMPARE(form.Panel(1)->geometry(), rightBounds);
            QVERIFY(form.Panel(1)->Active() && !form.Panel(0)->Active());
            // The new panels list their folders on their own, so the folders are compared only
            // after both have settled.
            QTRY_VERIFY(listed(form.List(0)) && listed(form.List(1)));
            QCOMPARE(folderOf(form.Panel(0)), fTree.path(QStringLiteral("left")));
            QCOMPARE(folderOf(form.Panel(1)), fTree.path(QStringLiteral("right")));

            // The caption follows the active panel's folder, the default set's tab stays.
            QVERIFY(openIn(form.Panel(1), fTree.path(QStringLiteral("right/sub"))));
            QTRY_COMPARE(tab->Caption(), QStringLiteral("sub"));
            QCOMPARE(tabs->GetZelvoTab(0)->Caption(), QStringLiteral("right"));
            // The user's name is kept apart from Caption(). While it is set, the caption stops
            // following: after the move back to "right" it still reads "sub", neither "Mine" nor
            // "right".
            tab->SetUserCaption(QStringLiteral("Mine"));
            QVERIFY(openIn(form.Panel(1), fTree.path(QStringLiteral("right"))));
            QTRY_VERIFY(listed(form.List(1)));
            QCOMPARE(tab->Caption(), QStringLiteral("sub"));
            // An empty name takes the user's name away again.
            tab->SetUserCaption(QString());

            // The shown set's tab, not the active one: refused with the message.
            tabs->SetActiveTab(tabs->GetZelvoTab(0));
            tab->Delete();
            QCOMPARE(fMessages, QStringList{QStringLiteral("Still active: ") + set});
            QCOMPARE(tabs->Count(), 2);
            QVERIFY(panels->PanelSets().contains(set));

            // Switching by the tab shows the default pair again.
            bool canClick = true;
            // The handler is called as the strip would call it. Unlike SetActiveTab() it does
            // switch the panels. The last argument is a variable because the handler can write to
            // it.
            tabs->OnTabClick(tabs, tabs->GetZelvoTab(0), false, canClick);
            QCOMPARE(panels->ActivePanelSet(), QStringLiteral("Default"));
            // The same object as before the switch: the default pair is shown again, not built
            // anew.
            QCOMPARE(form.Panel(0), oldLeft);
            QVERIFY(oldLeft->isVisible());
            form.close();
            // Kept in a member because the set's number depends on how many sets this process has
            // made, so the second window cannot assume it.
            fSet = set;
        }
        const QByteArray saved = fSettings.read(QStringLiteral("Zelvo.xml"));
        // The set's name may appear in the saved file only if its tab was pinned.
        QCOMPARE(saved.contains(fSet.toUtf8()), pin);
        {
            TZelvoMainForm form;
            QCOMPARE(form.StateTabs()->Count(), pin ? 2 : 1);
            QCOMPARE(form.Panels()->PanelSets().contains(fSet), pin);
            // Two panels for each set: four with the restored set, two with the default one alone.
            QCOMPARE(form.Panels()->Count(), pin ? 4 : 2);
            if (pin) {
                form.show();
                QVERIFY(QTest::qWaitForWindowExposed(&form));
                TZelvoTab *tab = form.StateTabs()->GetZelvoTab(1);
                bool canClick = true;
                // The restored set is clicked before its folder is checked. The first window left
                // its right panel in "right", so that folder must come back.
                form.StateTabs()->OnTabClick(form.StateTabs(), tab, false, canClick);
                QTRY_VERIFY(listed(form.List(1)));
                QCOMPARE(folderOf(form.Panel(1)), fTree.path(QStringLiteral("right")));
                // Deleting the active tab of the shown set switches away, then removes the set.
                form.StateTabs()->SetActiveTab(tab);
                tab->Delete();
                QCOMPARE(form.Panels()->ActivePanelSet(), QStringLiteral("Default"));
                QVERIFY(!form.Panels()->PanelSets().contains(fSet));
                QCOMPARE(form.Panels()->Count(), 2);
                form.close();
            }
        }
    }

    // The restart goes through pkexec with one argument per folder, however they are named;
    // a refusal leaves this copy running with its state saved.
    void elevatedRestartArguments()
    {
        // Blanks and both kinds of quotes would split or change the argument if the command line
        // were joined into one string on its way.
        const QString left = fTree.folder(QStringLiteral("with blank \"and\" 'quotes'"));
        const QString right = fTree.folder(QStringLiteral("plain"));
        const QString bin = fTree.folder(QStringLiteral("bin"));
        const QString record = fTree.path(QStringLiteral("pkexec.args"));
        // The script writes each argument it receives on a line of its own and ends with 126, the
        // code for a dismissed password dialog, so no message box is expected.
        fTree.file(QStringLiteral("bin/pkexec"),
                   "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                       + record.toUtf8() + "'\nexit 126\n");
        QFile::setPermissions(fTree.path(QStringLiteral("bin/pkexec")),
                              QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        const QByteArray path = qgetenv("PATH");
        // The folder goes in front of the old PATH, so the script is found before an installed
        // pkexec while other programs stay reachable.
        qputenv("PATH", bin.toUtf8() + ':' + path);
        // A failing QVERIFY returns from the test at once; the guard puts PATH back on that way
        // out too.
        const auto restore = qScopeGuard([path] { qputenv("PATH", path); });

        TZelvoStartFolders start;
        start.Left = QFile::encodeName(left);
        start.Right = QFile::encodeName(right);
        TZelvoMainForm form(start);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The spy is set up before the restart so that it cannot miss the signal.
        QSignalSpy cancelled(&form, &TZelvoMainForm::ElevationCancelled);
        form.RestartElevated();
        // RestartElevated() returns while pkexec still runs. The state must already be saved at
        // this point, and Elevating() stays true until the refusal arrives.
        QVERIFY(form.Elevating());
        QVERIFY(fSettings.exists(QStringLiteral("Zelvo.xml")));
        QTRY_COMPARE(cancelled.size(), 1);
        QVERIFY(!form.Elevating());
        QVERIFY(form.isVisible());

        QFile file(record);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QStringList arguments = QString::fromUtf8(file.readAll()).split(u'\n');
        // The text ends with a line break, so the split leaves an empty last piece.
        arguments.removeLast();
        // env and the display variables first, then the program and its three parameters.
        QVERIFY(arguments.first().endsWith(QStringLiteral("/env")));
        QCOMPARE(arguments.mid(arguments.size() - 4),
                 QStringList({GetExeFileName(), QStringLiteral("/ELEVATE"), left, right}));
        // What lies between "env" and the last four arguments must be assignments. With eight
        // arguments, mid(1, 3) takes the second to the fourth.
        for (const QString &argument : arguments.mid(1, arguments.size() - 5))
            QVERIFY2(argument.contains(u'='), qPrintable(argument));
        form.close();

        // The elevated copy reads exactly that form back.
        QList<QByteArray> raw;
        // Only the last three: StartFolders() gets the parameters without the program, as bytes in
        // the file name encoding.
        for (const QString &argument : arguments.mid(arguments.size() - 3))
            raw << QFile::encodeName(argument);
        const TZelvoStartFolders back = TZelvoMainForm::StartFolders(raw, "/");
        QVERIFY(back.Elevated);
        QCOMPARE(back.Left, QFile::encodeName(left));
        QCOMPARE(back.Right, QFile::encodeName(right));
        // "/ELEVATE" counts only as the first of three parameters.
        const TZelvoStartFolders loose
            = TZelvoMainForm::StartFolders({"/ELEVATE", QFile::encodeName(left)}, "/");
        QVERIFY(!loose.Elevated);
        QCOMPARE(loose.Left, QFile::encodeName(left));
    }

    // A pkexec that ends without the elevated copy: the user hears why, unless the user
    // dismissed its password dialog (code 126) and knows.
    void elevatedRestartThatFails_data()
    {
        // The exit code the script ends with, and whether the user must see a message box for it.
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("told");
        QTest::newRow("dismissed") << 126 << false;
        QTest::newRow("not authorised") << 127 << true;
        QTest::newRow("failed") << 1 << true;
    }
    void elevatedRestartThatFails()
    {
        QFETCH(int, code);
        QFETCH(bool, told);
        const QString bin = fTree.folder(QStringLiteral("failing-bin"));
        fTree.file(QStringLiteral("failing-bin/pkexec"),
                   "#!/bin/sh\nexit " + QByteArray::number(code) + "\n");
        QFile::setPermissions(fTree.path(QStringLiteral("failing-bin/pkexec")),
                              QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", bin.toUtf8() + ':' + path);
        const auto restore = qScopeGuard([path] { qputenv("PATH", path); });
        TZelvoMainForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QSignalSpy cancelled(&form, &TZelvoMainForm::ElevationCancelled);
        form.RestartElevated();
        // The signal comes for each code, told or not. The messages are then checked without
        // further waiting, so a box has to be answered before the signal.
        QTRY_COMPARE(cancelled.size(), 1);
        if (told) {
            QCOMPARE(fMessages.size(), 1);
            // The message must name the exit code, so that the failures can be told apart.
            QVERIFY2(fMessages.first().contains(QString::number(code)),
                     qPrintable(fMessages.first()));
        } else {
            QCOMPARE(fMessages, QStringList());
        }
        QVERIFY(form.isVisible());
        form.close();
    }

    // Without pkexec nothing can elevate: the user is told so, and this copy goes on.
    void elevatedRestartWithoutPkexec()
    {
        const QByteArray path = qgetenv("PATH");
        // PATH is replaced as a whole and not extended, so an installed pkexec is not found
        // either.
        qputenv("PATH", fTree.folder(QStringLiteral("empty-bin")).toUtf8());
        const auto restore = qScopeGuard([path] { qputenv("PATH", path); });
        TZelvoMainForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QSignalSpy cancelled(&form, &TZelvoMainForm::ElevationCancelled);
        form.RestartElevated();
        // Compared without waiting: as no process starts, the signal must have come before
        // RestartElevated() returned.
        QCOMPARE(cancelled.size(), 1);
        QCOMPARE(fMessages, QStringList{GetLangText(42681)});
        // The comparison above would also hold if the lookup gave the same wrong text twice, so
        // the wording is checked as well.
        QVERIFY(fMessages.first().contains(QStringLiteral("not available")));
        QVERIFY(!form.Elevating());
        QVERIFY(form.isVisible());
        form.close();
    }

private:
    // The settings folder of every form built here; init() removes its files but not its
    // subfolders.
    TempTree fSettings;
    TempTree fTree;
    QTimer fAnswerer;
    // The texts of the boxes answered so far in the current test or data row, in order of
    // appearance.
    QStringList fMessages;
    QString fSet;
};

QTEST_MAIN(tst_MainFormSets)
#include "tst_mainformsets.moc"
