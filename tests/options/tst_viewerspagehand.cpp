// The viewers page in the real main window, on an X server of the test's own, driven by xdotool
// as a user drives it: a ".md" row typed, its program chosen with "..." (Escape closes only the
// chooser), and F3 on "a b.md" starts that program with the path as its one argument, also after
// a restart; a second ".md" is refused; deleting every row leaves no program for ".md"; the
// plug-in folder button makes the folder and shows it; an extension added to the test plug-in's
// list is claimed after the dialog closes and kept under "Plugins". With ZELVO_SHOTS_DIR set, a
// picture of the page with both tables.
#include "tests/app/handuse.h"

#include "filesystem/tzelvofile.h"
#include "foundation/ttreefilernode.h"
#include "foundation/tzelvosettings.h"
#include "grid/tfloatgrid.h"
#include "grid/tgridbutton.h"
#include "mainwindow/tzelvomaincommands.h"
#include "mainwindow/tzelvomainform.h"
#include "options/toptionpagesviewers.h"
#include "options/toptionspagesmain.h"
#include "panel/tzelvolistview.h"
#include "viewers/tpluginlist.h"
#include "viewers/tviewerform.h"
#include "viewers/tzelvoviewers.h"

#include "foundation/ui/twidemessageform.h"

#include "tests/common/fakedesktop.h"
#include "tests/common/temptree.h"
#include "tests/common/xvfb.h"
#include "tests/viewers/listertestkit.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>

#include <sys/stat.h>

#include <utility>

using namespace HandUse;

namespace {

TOptionsPagesMain *activeOptions()
{
    return static_cast<TOptionsPagesMain *>(ActiveDialog("OptionsPagesMain"));
}

// The program chooser, when it is the active window.
QFileDialog *activeChooser()
{
    auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
    return dialog && dialog->isVisible() && QApplication::activeWindow() == dialog ? dialog
                                                                                   : nullptr;
}

// xdotool for an action that opens or closes a modal window: it is not waited for, so that the
// step ends and the next one runs in that window's own loop.
bool detached(const QStringList &arguments)
{
    return QProcess::startDetached(QStringLiteral("xdotool"), arguments);
}

QStringList at(const QPoint &global)
{
    return {QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())};
}

QPoint cellPoint(TFloatGrid *grid, int col, int row)
{
    return grid->viewport()->mapToGlobal(grid->CellRect(col, row).center());
}

// Where the cell's "..." square is.
QPoint squarePoint(TFloatGrid *grid, int col, int row)
{
    const QRect r = grid->CellRect(col, row);
    return grid->viewport()->mapToGlobal(QPoint(r.right() - r.height() / 2, r.center().y()));
}

QString messageText(QWidget *box)
{
    QString text;
    for (const QLabel *label : box->findChildren<QLabel *>())
        text += label->text();
    return text;
}

TTreeFilerNode *storedNode(TTreeFilerNode &tree, const QString &name)
{
    tree.LoadFromXML(SettingsFolder() + QStringLiteral("/Settings.xml"));
    return tree.GetNodeByName(name);
}

QStringList valuesOf(TTreeFilerNode *node)
{
    QStringList values;
    for (int i = 0; i < node->NodeCount(); ++i)
        values << node->GetNodeByIndex(i)->Name() + u'=' + node->GetNodeByIndex(i)->AsString();
    return values;
}

} // namespace

class TestViewersPageHand : public QObject
{
    Q_OBJECT

    TempTree fTree;
    std::unique_ptr<TFakeDesktop> fDesktop;
    QString fRecorder;
    std::unique_ptr<TZelvoMainForm> fForm;
    QStringList fProblems;

    void open(TStart start)
    {
        fForm = OpenForm(
            fTree.path(QStringLiteral("left")), fTree.path(QStringLiteral("right")), start);
    }

    // The page shown on its tab with its tables open and in sight, laid out.
    TOptionPagesViewers *showPage(TOptionsPagesMain *dialog)
    {
        dialog->TabButton(QStringLiteral("Tools"))
            ->OnTabClick(dialog->TabButton(QStringLiteral("Tools")));
        TOptionPagesViewers *page = nullptr;
        for (TOptionsPagesCustomItem *item : dialog->Pages().Pages()) {
            if (item->objectName() == u"ViewersPage")
                page = qobject_cast<TOptionPagesViewers *>(item);
        }
        if (!page)
            return nullptr;
        if (!page->OptionsState())
            page->OptionsButton()->click();
        TOptionPagesViewersFrame *frame = page->Frame();
        WaitFor([frame] {
            return frame->isVisible() && frame->ValueListEditor2->height() > 0
                   && frame->Button1->height() > 0;
        });
        dialog->ScrollIntoView(frame->ValueListEditor1);
        Settle();
        return page;
    }

    TOptionPagesViewersFrame *frameOf(TOptionsPagesMain *dialog)
    {
        TOptionPagesViewers *page = showPage(dialog);
        return page ? page->Frame() : nullptr;
    }

    void problem(const QString &text) { fProblems << text; }

    // Runs the steps in the dialog the Options command opens; the last step closes it.
    bool runDialog(QList<TSteps::TStep> steps)
    {
        TSteps run(steps);
        const int count = int(steps.size());
        // Safety net: a step whose window never comes is told, and the modal windows closed.
        QTimer net;
        bool stuck = false;
        connect(&net, &QTimer::timeout, this, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!stuck) {
                stuck = true;
                problem(QStringLiteral("stuck before step %1 of %2, modal %3, active %4")
                            .arg(run.Done + 1)
                            .arg(count)
                            .arg(modal ? QString::fromLatin1(modal->metaObject()->className())
                                       : QStringLiteral("none"),
                                 QApplication::activeWindow() ? QString::fromLatin1(
                                     QApplication::activeWindow()->metaObject()->className())
                                                              : QStringLiteral("none")));
                net.setInterval(500);
            }
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
        });
        net.start(120000);
        fForm->Commands()->Execute(QStringLiteral("btnOptions"));
        return WaitFor([] { return !activeOptions(); }) && run.Done == count;
    }

    // The step that closes the dialog as Escape does.
    static TSteps::TStep closing()
    {
        return {[] { return activeOptions() && !QApplication::activePopupWidget(); },
                [] {
                    QTest::keyClick(activeOptions(), Qt::Key_Escape);
                }};
    }

    // The left list with the keyboard and the item focused by a click.
    bool focusItem(const QString &name)
    {
        if (!fForm->isActiveWindow()) {
            fForm->activateWindow();
            if (!QTest::qWaitForWindowActive(fForm.get(), 20000))
                return false;
        }
        TZelvoListView *list = fForm->List(0);
        const QPoint point = ItemPoint(list, name);
        return !point.isNull() && Click(point) && FocusedName(list) == name;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(fTree.isValid());
        // The recorder is all this test needs of a fake desktop: the system's shared data (the
        // MIME database the built-in viewers choose by) stays in reach.
        const QByteArray dataDirs = qgetenv("XDG_DATA_DIRS");
        fDesktop = std::make_unique<TFakeDesktop>();
        QVERIFY(fDesktop->isValid());
        if (dataDirs.isEmpty())
            qunsetenv("XDG_DATA_DIRS");
        else
            qputenv("XDG_DATA_DIRS", dataDirs);
        fRecorder = fDesktop->addRecorder(QStringLiteral("myviewer"));
        fTree.file(QStringLiteral("left/a b.md"), "# notes\n");
        fTree.file(QStringLiteral("left/x.log"), "a line\n");
        fTree.folder(QStringLiteral("right"));
        GlobalViewers().SetExternalViewers({});
        GlobalPluginList().Clear();
    }

    void cleanup()
    {
        GlobalViewers().CloseViewerForms();
        CloseForm(fForm);
        const QStringList problems = std::exchange(fProblems, {});
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    }

    void cleanupTestCase() { fDesktop.reset(); }

    // A row typed, its program chosen through "...", F3 starts it with the path as one argument.
    void chosenProgramViews()
    {
        open(TStart::First);
        QVERIFY(fForm);
        TFloatGrid *grid = nullptr;
        bool firstChooser = false;
        QList<TSteps::TStep> steps{
            {[] { return activeOptions() != nullptr; },
             [&] {
                 TOptionPagesViewersFrame *frame = frameOf(activeOptions());
                 grid = frame ? frame->ValueListEditor1 : nullptr;
                 if (!grid || grid->RowCount() != 2) {
                     problem(QStringLiteral("no blank row to type into"));
                     return;
                 }
                 if (!Click(cellPoint(grid, 0, 1)) || !Type(QStringLiteral(".md"), 30)
                     || !Keys({QStringLiteral("Return")}))
                     problem(QStringLiteral("typing failed"));
                 if (grid->Cells(0, 1) != u".md")
                     problem(QStringLiteral("typed cell holds ") + grid->Cells(0, 1));
                 if (!Xdo(at(squarePoint(grid, 1, 1))) || !grid->GridButton()
                     || !grid->GridButton()->isVisible())
                     problem(QStringLiteral("no cell button"));
                 detached({QStringLiteral("click"), QStringLiteral("1")});
             }},
            {[] { return activeChooser() != nullptr; },
             [&] {
                 firstChooser = true;
                 detached({QStringLiteral("key"), QStringLiteral("Escape")});
             }},
            {[] { return !activeChooser() && activeOptions(); },
             [&] {
                 // The pointer still rests on the square: only a move brings the button back.
                 if (!Xdo(at(cellPoint(grid, 0, 1))) || !Xdo(at(squarePoint(grid, 1, 1))))
                     problem(QStringLiteral("pointer not moved"));
                 detached({QStringLiteral("click"), QStringLiteral("1")});
             }},
            {[] { return activeChooser() != nullptr; },
             [&] {
                 // The file dialog's completion list pops up whenever the file system model
                 // catches up, on a busy machine also after the name is typed, and takes the
                 // Return meant for the dialog: it is not what this test is about.
                 for (QLineEdit *edit : activeChooser()->findChildren<QLineEdit *>())
                     edit->setCompleter(nullptr);
                 if (!Keys({QStringLiteral("ctrl+a")}) || !Type(fRecorder, 10))
                     problem(QStringLiteral("the path was not typed"));
                 detached({QStringLiteral("key"), QStringLiteral("Return")});
             }},
            {[&] { return !activeChooser() && activeOptions() && grid->Cells(1, 1) == fRecorder; },
             [] {
             }},
            closing()};
        QVERIFY(runDialog(steps));
        QVERIFY(firstChooser);
        TTreeFilerNode stored;
        QCOMPARE(valuesOf(storedNode(stored, QStringLiteral("ExternalViewers"))),
                 QStringList{QStringLiteral(".md=") + fRecorder});
        QVERIFY(focusItem(QStringLiteral("a b.md")));
        QVERIFY(Keys({QStringLiteral("F3")}));
        QVERIFY(WaitFor([this] { return fDesktop->started(QStringLiteral("myviewer")); }));
        QCOMPARE(fDesktop->arguments(QStringLiteral("myviewer")),
                 QStringList{fTree.path(QStringLiteral("left/a b.md"))});
        QVERIFY(GlobalViewers().ViewerForms().empty());
    }

    // A start reads the association back from the settings file alone.
    void restartKeepsIt()
    {
        GlobalViewers().SetExternalViewers({});
        ZelvoSettings().RemoveChilds();
        QVERIFY(ZelvoSettings().LoadFromXML(SettingsFolder() + QStringLiteral("/Settings.xml")));
        open(TStart::Restored);
        QVERIFY(fForm);
        QCOMPARE(GlobalViewers().ExternalViewer(QStringLiteral(".md")), fRecorder);
        QCOMPARE(GlobalViewers().ExternalViewers(),
                 QStringList{QStringLiteral(".md=") + fRecorder});
    }

    // A second ".md" is refused with a message naming it; deleting both rows empties the node
    // and the registry.
    void duplicateRefusedAndRowsDeleted()
    {
        open(TStart::First);
        QVERIFY(fForm);
        TFloatGrid *grid = nullptr;
        QString told;
        QList<TSteps::TStep> steps{
            {[] { return activeOptions() != nullptr; },
             [&] {
                 TOptionPagesViewersFrame *frame = frameOf(activeOptions());
                 grid = frame ? frame->ValueListEditor1 : nullptr;
                 if (!grid || grid->RowCount() != 2 || grid->Cells(0, 1) != u".md") {
                     problem(QStringLiteral("the .md row is not shown"));
                     return;
                 }
                 if (!Click(cellPoint(grid, 0, 1)) || !Keys({QStringLiteral("ctrl+KP_Add")}))
                     problem(QStringLiteral("no row inserted"));
                 if (grid->RowCount() != 3 || grid->Row() != 2)
                     problem(QStringLiteral("the new row is not the current one"));
                 if (!Type(QStringLiteral(".md"), 30))
                     problem(QStringLiteral("typing failed"));
                 detached({QStringLiteral("key"), QStringLiteral("Return")});
             }},
            {[] { return ActiveMessage() != nullptr; },
             [&] {
                 told = messageText(ActiveMessage());
                 QTest::keyClick(ActiveMessage(), Qt::Key_Return);
             }},
            {[] { return !ActiveMessage() && activeOptions(); },
             [&] {
                 if (grid->Cells(0, 2) != QString())
                     problem(QStringLiteral("the refused text stayed: ") + grid->Cells(0, 2));
                 // The refused row is the current one; a click on it would start an edit.
                 for (int i = 0; i < 2; ++i) {
                     if (!Keys({QStringLiteral("ctrl+KP_Subtract")}))
                         problem(QStringLiteral("no row deleted"));
                 }
                 if (grid->RowCount() != grid->FixedRows())
                     problem(QStringLiteral("rows left: %1").arg(grid->RowCount()));
             }},
            closing()};
        QVERIFY(runDialog(steps));
        QVERIFY2(told.contains(QStringLiteral(".md")), qPrintable(told));
        TTreeFilerNode stored;
        QCOMPARE(valuesOf(storedNode(stored, QStringLiteral("ExternalViewers"))), QStringList());
        QCOMPARE(GlobalViewers().ExternalViewers(), QStringList());
        QVERIFY(GlobalViewers().ExternalViewer(QStringLiteral(".md")).isEmpty());
        // F3 now shows the file in a built-in window (for this text the editor's), and the
        // program is not started.
        const auto otherWindowShown = [this] {
            const QWidgetList windows = QApplication::topLevelWidgets();
            return std::any_of(windows.begin(), windows.end(), [this](QWidget *window) {
                return window != fForm.get() && window->isVisible()
                       && !qobject_cast<QMenu *>(window);
            });
        };
        QVERIFY(!otherWindowShown());
        QFile::remove(fDesktop->path(QStringLiteral("log/myviewer")));
        QVERIFY(focusItem(QStringLiteral("a b.md")));
        QVERIFY(Keys({QStringLiteral("F3")}));
        QVERIFY(WaitFor(otherWindowShown));
        QVERIFY(!fDesktop->started(QStringLiteral("myviewer")));
    }

    // The button makes the missing plug-in folder (its owner's alone) and the panel shows it.
    void pluginFolderButton()
    {
        const QString folder = TPluginList::PluginFolder();
        QDir(folder).removeRecursively();
        open(TStart::First);
        QVERIFY(fForm);
        QList<TSteps::TStep> steps{
            {[] { return activeOptions() != nullptr; },
             [&] {
                 TOptionPagesViewersFrame *frame = frameOf(activeOptions());
                 if (!frame) {
                     problem(QStringLiteral("no page"));
                     return;
                 }
                 activeOptions()->ScrollIntoView(frame->Button1);
                 Settle();
                 if (!Click(frame->Button1->mapToGlobal(frame->Button1->rect().center())))
                     problem(QStringLiteral("button not clicked"));
             }},
            closing()};
        QVERIFY(runDialog(steps));
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(folder).constData(), &st), 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0700));
        QVERIFY(WaitFor([this, folder] {
            for (int side : {0, 1}) {
                TZelvoListView *list = fForm->List(side);
                if (Listed(list) && list->FolderItem()->GetFileSystemPath() == folder)
                    return true;
            }
            return false;
        }));
    }

    // The test plug-in claims ".TXT"; ".log" added to its list is claimed once the dialog
    // closes, and kept under "Plugins".
    void pluginExtensionClaimed()
    {
        QVERIFY(listertest::install({QStringLiteral("testlister")}));
        GlobalPluginList().Clear();
        GlobalPluginList().LoadPlugins();
        QCOMPARE(GlobalPluginList().Count(), 1);
        QVERIFY(!GlobalPluginList().Detect(QStringLiteral(".log")));
        open(TStart::First);
        QVERIFY(fForm);
        QList<TSteps::TStep> steps{
            {[] { return activeOptions() != nullptr; },
             [&] {
                 TOptionPagesViewersFrame *frame = frameOf(activeOptions());
                 TFloatGrid *grid = frame ? frame->ValueListEditor2 : nullptr;
                 if (!grid || grid->RowCount() != 2 || grid->Cells(0, 1) != u"testlister"
                     || grid->Cells(1, 1) != u".TXT") {
                     problem(QStringLiteral("the plug-in's row is not shown"));
                     return;
                 }
                 activeOptions()->ScrollIntoView(grid);
                 Settle();
                 if (!Click(cellPoint(grid, 1, 1)) || !Type(QStringLiteral(".TXT;.log"), 30)
                     || !Keys({QStringLiteral("Return")}))
                     problem(QStringLiteral("typing failed"));
                 if (grid->Cells(1, 1) != u".TXT;.log")
                     problem(QStringLiteral("the list holds ") + grid->Cells(1, 1));
                 const QString shots = qEnvironmentVariable("ZELVO_SHOTS_DIR");
                 if (!shots.isEmpty())
                     activeOptions()->grab().save(shots + QStringLiteral("/viewers-page.png"));
             }},
            closing()};
        QVERIFY(runDialog(steps));
        QVERIFY(
            WaitFor([] { return GlobalPluginList().Detect(QStringLiteral(".log")) != nullptr; }));
        TTreeFilerNode stored;
        QCOMPARE(valuesOf(storedNode(stored, QStringLiteral("Plugins"))),
                 QStringList{QStringLiteral("testlister=.TXT;.log")});
    }
};

ZELVO_OWN_DISPLAY_LEAKS

int main(int argc, char **argv)
{
    return HandUse::RunOnOwnDisplay(argc, argv, [argc, argv] {
        TestViewersPageHand test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_viewerspagehand.moc"
