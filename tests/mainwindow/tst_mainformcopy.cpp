// A copy between the two panels of the main window, end to end: files selected in the left panel
// go to the right panel's folder through the operation dialog, the progress bar shows under the
// right panel's list, and the undo history's dialog, opened by the window's Undo command, takes
// the copies back.
#include "mainwindow/tzelvomainform.h"

#include "filesystem/diskfilesmodule.h"
#include "filesystem/filemodelmodule.h"
#include "filesystem/tzelvofile.h"
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "foundation/tmainthreadcallqueue.h"
#include "operations/izelvoprogressbar.h"
#include "operations/tzelvofileoperation.h"
#include "operations/tzelvooperationhandler.h"
#include "operations/tzelvoundo.h"
#include "operations/ui/toperationdialog.h"
#include "operations/ui/tprogressitems.h"
#include "operations/ui/tzelvoundodialog.h"
#include "operations/ui/zelvooperationdialogs.h"
#include "operations/zelvoitemoperations.h"
#include "panel/tzelvolistview.h"
#include "panel/tzelvopanel.h"
#include "panel/tzelvopanels.h"

#include "tests/common/temptree.h"
#include "tests/mainwindow/operationmodules.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

namespace {

// Waits up to 20 seconds, running the event loop meanwhile, and returns false on a timeout instead
// of failing the test, so the caller has to wrap it in QVERIFY. The expected count is exact and
// includes the ".." item.
bool listed(TZelvoListView *list, int items)
{
    return QTest::qWaitFor(
        [list, items] {
            return list->Activated() && !list->DelayUpdatePending() && list->Busy().isEmpty()
                   && list->ItemCount() == items;
        },
        20000);
}

} // namespace

class tst_MainFormCopy : public QObject
{
    Q_OBJECT

    TempTree fTree;

private Q_SLOTS:
    void initTestCase() { StartOperationModules(fTree.folder(QStringLiteral("settings"))); }
    void cleanupTestCase() { StopOperationModules(); }

    void copyToTheOtherPanelAndUndo()
    {
        // Each file holds its own name as content, so a copy that mixed up two files would show in
        // the comparisons below.
        const QStringList copied{
            QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt")};
        for (const QString &name : copied)
            fTree.file(QStringLiteral("left/") + name, name.toUtf8());
        fTree.file(QStringLiteral("left/stays.txt"), "not selected");
        fTree.file(QStringLiteral("right/r.txt"), "there");

        TZelvoStartFolders start;
        start.Left = QFile::encodeName(fTree.path(QStringLiteral("left")));
        start.Right = QFile::encodeName(fTree.path(QStringLiteral("right")));
        TZelvoMainForm form(start);
        form.resize(900, 600);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        TZelvoPanel *left = form.Panel(0);
        TZelvoPanel *right = form.Panel(1);
        QCOMPARE(form.Panels()->Neighbour(left), right);
        QCOMPARE(form.Panels()->Neighbour(right), left);
        QVERIFY(listed(left->ListView(), 5) && listed(right->ListView(), 2)); // with ".."
        TZelvoListView *list = left->ListView();
        // Items are picked by name, not by index, so neither the sort order nor the places of ".."
        // and "stays.txt" matter.
        for (int i = 0; i < list->ItemCount(); ++i) {
            if (copied.contains(list->GetFiles(i)->GetName()))
                list->SetSelected(list->Item(i), true);
        }
        QCOMPARE(list->SelectedCount(), 3);

        // The bars made for the right panel are kept to look at.
        QList<QPointer<QWidget>> bars;
        // Fetched before the replacement is set: the wrapper below calls it to make the real bar,
        // and the guard puts it back.
        const TZelvoProgressBarFactory factory = GlobalOperationHandler()->ProgressBarFactory();
        GlobalOperationHandler()->SetProgressBarFactory(
            [&bars, factory](TZelvoProcess *process, QObject *parent) {
                IZelvoProgressBar *bar = factory(process, parent);
                // The factory returns the interface, so the widget behind it is found by a cast at
                // run time. A QPointer turns null when its widget is deleted, which lets the check
                // after the copy tell a living bar from a destroyed one.
                if (auto *widget = dynamic_cast<QWidget *>(bar))
                    bars << widget;
                return bar;
            });
        // The replacement factory refers to the local list of bars. A failing QVERIFY returns
        // early, and without the guard the global handler would then keep a reference to a dead
        // variable.
        const auto restore
            = qScopeGuard([factory] { GlobalOperationHandler()->SetProgressBarFactory(factory); });
        // Each dialog is answered once it shows: the operation dialog with OK, the undo dialog
        // with Undo, then closed.
        int dialogs = 0;
        int undos = 0;
        // The answers have to come from a timer: the calls that open the dialogs return only after
        // these are dealt with, so the code behind them cannot click anything. The timer goes on
        // firing in the event loop of the dialog.
        QTimer poll;
        poll.setInterval(5);
        connect(&poll, &QTimer::timeout, this, [&] {
            TOperationDialog *dialog = GlobalOperationDialog();
            // Clicking a disabled button does nothing, so an early tick would count a dialog that
            // was not answered.
            if (dialog->isVisible() && dialog->OkButton()->isEnabled()) {
                ++dialogs;
                dialog->OkButton()->click();
            }
            auto *undo = qobject_cast<TZelvoUndoDialog *>(QApplication::activeModalWidget());
            // The undo is started only while none is running and the button can be clicked.
            if (undo && undo->isVisible() && !GlobalUndo()->CheckRunning()
                && undo->UndoButton()->isEnabled()) {
                ++undos;
                undo->UndoButton()->click();
                undo->reject();
            }
        });
        poll.start();

        // The poll timer is already running here, as nothing else would answer the dialog this
        // call shows.
        const TStartOperationResult result
            = left->StartOperation(otCopy, right->Folder(), right, nullptr);
        QCOMPARE(result, sorOK);
        QCOMPARE(dialogs, 1);
        QCOMPARE(list->SelectedCount(), 0);
        // The copying may still go on after StartOperation has returned, so each file is waited
        // for, unlike the cleared selection above.
        for (const QString &name : copied)
            QTRY_COMPARE_WITH_TIMEOUT(
                fTree.read(QStringLiteral("right/") + name), name.toUtf8(), 20000);
        QVERIFY(!fTree.exists(QStringLiteral("right/stays.txt")));
        // The undo below starts from a finished copy, with no process left at work.
        QTRY_COMPARE_WITH_TIMEOUT(GlobalOperationHandler()->GetProcessesRunning(), 0, 60000);

        // One bar, under the right panel's list, which gave it room.
        QCOMPARE(bars.size(), 1);
        QVERIFY(bars.first());
        QCOMPARE(bars.first()->parentWidget(), right->ClientPanel());
        // The new layout may take effect only after further events, hence the retry.
        QTRY_VERIFY(right->ListView()->geometry().bottom() < bars.first()->geometry().top());
        QCOMPARE(left->ClientPanel()->contentsMargins().bottom(), 0);

        QAction *undoCommand = form.findChild<QAction *>(QStringLiteral("btnUndo"));
        QVERIFY(undoCommand);
        // Returns once the undo dialog is closed, so the counter and the files are checked
        // straight away without waiting.
        undoCommand->trigger();
        QCOMPARE(undos, 1);
        for (const QString &name : copied) {
            QVERIFY(!fTree.exists(QStringLiteral("right/") + name));
            QCOMPARE(fTree.read(QStringLiteral("left/") + name), name.toUtf8());
        }
        // This file was there before the copy, so the undo must leave it alone.
        QCOMPARE(fTree.read(QStringLiteral("right/r.txt")), QByteArray("there"));
        form.close();
    }
};

QTEST_MAIN(tst_MainFormCopy)
#include "tst_mainformcopy.moc"
